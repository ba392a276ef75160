/*
 * Writes copies of finished compressions beside their sources or into a chosen folder, and tells
 * the user how it went. Failures go to the outlets' alert, while notices leave through the saved
 * signal. A single copy, whether from save() or the Save As dialog, passes through revealSaved(),
 * which emits the signal only when the file manager request has been answered. Saving many records
 * skips that step and sends one summary. The current record is fetched through a callback at each
 * use, so nothing here holds on to a choice that may change.
 */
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

namespace {

// Save and Save As drop a request for such a record without an alert. The pointer is dereferenced,
// so callers test it for null first.
bool isBeingMade(const HistoryRecordPtr &record)
{
    return record->state == HistoryRecord::State::Waiting
        || record->state == HistoryRecord::State::Compressing;
}

// Writes the record's copy beside its source: the copy's path, or empty with `folder` and
// `error` saying where and why it failed.
QString saveBesideSource(const HistoryRecord &record, QString *folder, QString *error)
{
    // Removing the file name leaves a trailing slash, which cleanPath() drops: a source
    // /home/ann/a.pdf gives /home/ann. The folder is set before the write, so callers can name it
    // when the write fails.
    const QUrl folderUrl = record.url.adjusted(QUrl::RemoveFilename);
    *folder = QDir::cleanPath(FileUrl::toPath(folderUrl));
    // The output address is dereferenced unchecked: callers must have made sure that the record
    // has one.
    return SavedCopy::saveCopy(FileUrl::toPath(*record.afterURL), folderUrl, record.url, error);
}

// "Saved 3 copies in /home/ann/Documents.", or how many folders when they are several.
QString savedAllText(int saved, const QStringList &folders)
{
    // Callers list a folder only after a copy went into it, so several folders mean at least two
    // copies and the last text needs no singular. The path is inserted after the count, so a %1
    // inside a folder name is not taken for a placeholder.
    if (folders.size() == 1) {
        return saved == 1 ? SaveActions::tr("Saved 1 copy in %1.").arg(folders.first())
                          : SaveActions::tr("Saved %1 copies in %2.").arg(saved).arg(folders.first());
    }
    return SaveActions::tr("Saved %1 copies next to their sources, in %2 folders.")
        .arg(saved)
        .arg(folders.size());
}

} // namespace

SaveActions::SaveActions(QWidget *window, std::function<HistoryRecordPtr()> currentRecord)
    : QObject(window)
    , m_window(window)
    , m_currentRecord(std::move(currentRecord))
{
}

void SaveActions::setOutlets(const UserOutlets &outlets)
{
    // Kept for a Save As dialog made later; one that already exists gets them at once.
    m_outlets = outlets;
    if (m_saveAs)
        m_saveAs->setOutlets(outlets);
}

void SaveActions::save()
{
    const HistoryRecordPtr record = m_currentRecord();
    if (!record || isBeingMade(record))
        return;
    // The record is past compressing here, so a missing output means that nothing was kept, and
    // its own reason is the message.
    if (!record->afterURL) {
        qCInfo(lcMainWindow).noquote() << "Nothing to save for" << FileUrl::displayPath(record->url)
                                       << "-" << record->failureReason;
        m_outlets.alert(SaveFailure::title(), record->failureReason);
        return;
    }
    QString path;
    QString error;
    const QString target = saveBesideSource(*record, &path, &error);
    if (target.isEmpty()) {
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
    const HistoryRecordPtr chosen = m_currentRecord();
    if (chosen && isBeingMade(chosen))
        return;
    // A record whose compression kept nothing has nothing to save: say why before any folder.
    if (chosen && !chosen->afterURL && !chosen->failureReason.isEmpty()) {
        m_outlets.alert(SaveFailure::title(), chosen->failureReason);
        return;
    }
    FileChooser::Request request;
    request.objectName = QStringLiteral("saveAsFolderChooser");
    request.title = tr("Choose a Folder");
    request.mode = QFileDialog::Directory;
    FileChooser::open(m_window, request, [this](const QList<QUrl> &urls) {
        // Relies on the chooser calling back with at least one folder, as first() needs a list
        // that is not empty.
        const QUrl folder = urls.first();
        // The rest waits for the chooser to be gone.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                const HistoryRecordPtr record = m_currentRecord();
                // The checks made before the chooser opened do not cover this record, which may be
                // another one or may have started compressing since.
                if (!record || isBeingMade(record))
                    return;
                // Must be read before the call that is handed m_saveAs. A reused dialog is already
                // connected, and connecting it again would run revealSaved() twice for each copy.
                const bool made = !m_saveAs;
                SaveAsDialog *dialog = reusedDialog(m_saveAs, m_window);
                if (made) {
                    dialog->setOutlets(m_outlets);
                    connect(dialog, &SaveAsDialog::saved, this, &SaveActions::revealSaved);
                }
                dialog->setRecord(record);
                dialog->setFolder(folder);
                raiseDialog(dialog);
            },
            Qt::QueuedConnection);
    });
}

void SaveActions::saveAll(const QList<HistoryRecordPtr> &records)
{
    QStringList folders;
    QStringList failures;
    int savedCount = 0;
    for (const HistoryRecordPtr &record : records) {
        if (record->state != HistoryRecord::State::Done || !record->afterURL)
            continue;
        QString folder;
        QString error;
        if (saveBesideSource(*record, &folder, &error).isEmpty()) {
            qCWarning(lcMainWindow).noquote() << "Could not save a copy in" << folder << ":" << error;
            // One failure does not stop the rest: the remaining records are still tried and the
            // messages are gathered for a single alert.
            failures.append(WriteFailure::text(folder, error));
            continue;
        }
        ++savedCount;
        if (!folders.contains(folder))
            folders.append(folder);
    }
    if (!failures.isEmpty()) {
        // Several records failing in one folder for the same reason give identical texts, which
        // are shown once.
        failures.removeDuplicates();
        m_outlets.alert(SaveFailure::title(), failures.join(QLatin1Char('\n')));
    }
    // With 3 copies saved and 2 failed, both the alert and the notice appear. With none saved and
    // 2 failed, the alert stands alone, and the first text is kept for a list without anything to
    // copy.
    if (savedCount == 0 && failures.isEmpty())
        emit saved(tr("There is no compressed copy to save."));
    else if (savedCount > 0)
        emit saved(savedAllText(savedCount, folders));
}
