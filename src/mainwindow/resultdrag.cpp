/*
 * Turns a left press and a long enough move on the source widget into a file drag. setRecord()
 * chooses the record and sets the cursor and tool tip, eventFilter() follows the mouse, and
 * fileFor() makes the named file only when a drag really starts. The files sit in one temporary
 * folder, made on first need and removed with this object.
 */
#include "mainwindow/resultdrag.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "base/temporarynames.h"
#include "base/workingfolder.h"
#include "mainwindow/mainwindowlog.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include <unistd.h>

// The source is parent and watched widget in one, so it deletes this filter when it is destroyed.
ResultDrag::ResultDrag(QWidget *source)
    : QObject(source)
    , m_source(source)
{
    source->installEventFilter(this);
}

ResultDrag::~ResultDrag() = default;

void ResultDrag::setRecord(const HistoryRecordPtr &record)
{
    m_record = record;
    // Worked out at the time of the call, so a record whose state changes later has to be set
    // again. fileFor() repeats the test when the drag starts.
    const bool draggable = record && record->state == HistoryRecord::State::Done && record->afterURL;
    m_source->setCursor(draggable ? Qt::OpenHandCursor : Qt::ArrowCursor);
    m_source->setToolTip(draggable ? tr("Drag the compressed copy to a folder")
                                   : QString());
}

QString ResultDrag::fileFor(const HistoryRecordPtr &record)
{
    if (!record || record->state != HistoryRecord::State::Done || !record->afterURL)
        return QString();
    const QString output = FileUrl::toPath(*record->afterURL);
    if (!m_folder) {
        // Beside the outputs, so that a link can always be made.
        m_folder = std::make_unique<QTemporaryDir>(WorkingFolder::path() + QLatin1Char('/')
                                                   + TemporaryNames::dragFolderTemplate());
        if (!m_folder->isValid()) {
            qCWarning(lcMainWindow).noquote() << "No folder for dragging:" << m_folder->errorString();
            // Dropping the failed folder lets the next drag try again.
            m_folder.reset();
            return QString();
        }
    }
    // A folder per file, so every one gets its own name even when two sources share one.
    const QString folder = m_folder->filePath(QString::number(m_made++));
    if (!QDir().mkpath(folder))
        return QString();
    const QString target =
        FileUrl::toPath(SavedCopy::chooseTarget(QUrl::fromLocalFile(folder + QLatin1Char('/')), record->url));
    // A hard link needs no second copy of the data, so it is tried first; the copy runs only if
    // link() fails.
    if (::link(QFile::encodeName(output).constData(), QFile::encodeName(target).constData()) == 0
        || SavedCopy::copyExclusive(output, target, FileUrl::toPath(record->url)))
        return target;
    qCWarning(lcMainWindow).noquote() << "Could not make" << target << "to drag";
    return QString();
}

bool ResultDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_source)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        m_pressed = press->button() == Qt::LeftButton;
        m_pressedAt = press->position().toPoint();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        // Qt's distance tells a drag from a shaky click. With a distance of 10, moving 6 across
        // and 4 down starts a drag, 5 and 4 does not.
        if (!m_pressed || (move->position().toPoint() - m_pressedAt).manhattanLength()
                              < QApplication::startDragDistance())
            break;
        // Cleared before exec(), which runs its own event loop and may swallow the release. It
        // also means that a failed fileFor() is not repeated on every further move.
        m_pressed = false;
        const QString file = fileFor(m_record);
        if (file.isEmpty())
            break;
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file)});
        auto *drag = new QDrag(m_source);
        drag->setMimeData(data);
        // A file name that is not empty proves that m_record is set, so it needs no check here.
        if (!m_record->images.isNull())
            drag->setPixmap(QPixmap::fromImage(m_record->images));
        // Only copying is offered, so the receiver is not invited to move the file away.
        drag->exec(Qt::CopyAction);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
