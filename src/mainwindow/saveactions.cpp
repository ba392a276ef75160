#include "mainwindow/saveactions.h"

#include "dialogs/alert.h"
#include "base/appstate.h"
#include "dialogs/saveasdialog.h"
#include "ui/filechooser.h"
#include "dialogs/filereveal.h"
#include "base/fileurl.h"
#include "dialogs/reusablewindow.h"
#include "base/savedcopy.h"


namespace {

const QString cannotSave = QStringLiteral("Cann't save compress pdf");
const QString cannotOpen = QStringLiteral("Cann't open compress pdf");

} // namespace

SaveActions::SaveActions(QWidget *window, std::function<HistoryRecordPtr()> currentRecord)
    : QObject(window)
    , m_window(window)
    , m_currentRecord(std::move(currentRecord))
{
}

void SaveActions::save()
{
    if (AppState::isScanning)
        return;
    const HistoryRecordPtr record = m_currentRecord();
    if (!record)
        return;
    if (!record->afterURL) {
        Alert::show(cannotSave, record->failureReason);
        return;
    }
    const QUrl folder = record->url.adjusted(QUrl::RemoveFilename);
    const QString target = FileUrl::toPath(SavedCopy::chooseTarget(folder, record->url));
    if (!SavedCopy::copyExclusive(FileUrl::toPath(*record->afterURL), target)) {
        Alert::show(cannotSave);
        return;
    }
    FileReveal::reveal(target, this, [](bool revealed) {
        if (!revealed)
            Alert::show(cannotOpen);
    });
}

void SaveActions::saveAs()
{
    // The output may still be half written while a compression runs.
    if (AppState::isScanning)
        return;
    // A record whose compression kept nothing has nothing to save: say why before any folder.
    if (const HistoryRecordPtr record = m_currentRecord();
        record && !record->afterURL && !record->failureReason.isEmpty()) {
        Alert::show(cannotSave, record->failureReason);
        return;
    }
    FileChooser::Request request;
    request.objectName = QStringLiteral("saveAsFolderChooser");
    request.title = QStringLiteral("Choose a Folder");
    request.mode = QFileDialog::Directory;
    FileChooser::open(m_window, request, [this](const QList<QUrl> &urls) {
        const QUrl folder = urls.first();
        // The rest waits for the chooser to be gone.
        QMetaObject::invokeMethod(
            this,
            [this, folder] {
                const HistoryRecordPtr record = m_currentRecord();
                if (AppState::isScanning || !record)
                    return;
                SaveAsDialog *dialog = reusedDialog(m_saveAs, m_window);
                dialog->setRecord(record);
                dialog->setFolder(folder);
                raiseDialog(dialog);
            },
            Qt::QueuedConnection);
    });
}
