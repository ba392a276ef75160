#include "mainwindow/saveactions.h"

#include "base/fileurl.h"
#include "base/savedcopy.h"
#include "base/writefailure.h"
#include "dialogs/reusablewindow.h"
#include "dialogs/saveasdialog.h"
#include "dialogs/savefailure.h"
#include "mainwindow/mainwindowlog.h"
#include "ui/filechooser.h"

#include <QDir>

SaveActions::SaveActions(QWidget *window, std::function<HistoryRecordPtr()> currentRecord,
                         std::function<bool()> busy)
    : QObject(window)
    , m_window(window)
    , m_currentRecord(std::move(currentRecord))
    , m_busy(std::move(busy))
{
}

void SaveActions::setOutlets(const UserOutlets &outlets)
{
    m_outlets = outlets;
    if (m_saveAs)
        m_saveAs->setOutlets(outlets);
}

void SaveActions::save()
{
    if (m_busy())
        return;
    const HistoryRecordPtr record = m_currentRecord();
    if (!record)
        return;
    if (!record->afterURL) {
        qCInfo(lcMainWindow).noquote() << "Nothing to save for" << FileUrl::displayPath(record->url)
                                       << "-" << record->failureReason;
        m_outlets.alert(SaveFailure::title(), record->failureReason);
        return;
    }
    const QUrl folder = record->url.adjusted(QUrl::RemoveFilename);
    QString error;
    const QString target =
        SavedCopy::saveCopy(FileUrl::toPath(*record->afterURL), folder, record->url, &error);
    if (target.isEmpty()) {
        const QString path = QDir::cleanPath(FileUrl::toPath(folder));
        qCWarning(lcMainWindow).noquote() << "Could not save a copy in" << path << ":" << error;
        m_outlets.alert(SaveFailure::title(), WriteFailure::text(path, error));
        return;
    }
    revealSaved(target);
}

void SaveActions::revealSaved(const QString &path)
{
    // The copy is written whatever the file manager does: that is never an error.
    m_outlets.reveal(path, this, [this, path](bool revealed) {
        if (!revealed)
            qCInfo(lcMainWindow).noquote() << "No file manager could show" << path;
        emit saved(revealed ? tr("Saved as %1.").arg(path)
                            : tr("Saved as %1. No file manager could show it.").arg(path));
    });
}

void SaveActions::saveAs()
{
    if (m_busy())
        return;
    // A record whose compression kept nothing has nothing to save: say why before any folder.
    if (const HistoryRecordPtr record = m_currentRecord();
        record && !record->afterURL && !record->failureReason.isEmpty()) {
        m_outlets.alert(SaveFailure::title(), record->failureReason);
        return;
    }
    FileChooser::Request request;
    request.objectName = QStringLiteral("saveAsFolderChooser");
    request.title = tr("Choose a Folder");
    request.mode = QFileDialog::Directory;
    FileChooser::open(m_window, request, [this](const QList<QUrl> &urls) {
        const QUrl folder = urls.first();
        // The rest waits for the chooser to be gone.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                const HistoryRecordPtr record = m_currentRecord();
                if (m_busy() || !record)
                    return;
                const bool made = !m_saveAs;
                SaveAsDialog *dialog = reusedDialog(m_saveAs, m_window);
                if (made) {
                    dialog->setOutlets(m_outlets);
                    dialog->setBusyCheck(m_busy);
                    connect(dialog, &SaveAsDialog::saved, this, &SaveActions::revealSaved);
                }
                dialog->setRecord(record);
                dialog->setFolder(folder);
                raiseDialog(dialog);
            },
            Qt::QueuedConnection);
    });
}
