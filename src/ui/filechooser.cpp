/*
 * Opens a window-modal file dialog and returns at once; the choice comes later through the
 * dialog's accepted signal.
 */
#include "ui/filechooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FileChooser::defaultFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void FileChooser::open(QWidget *window, const Request &request,
                       const std::function<void(const QList<QUrl> &)> &chosen)
{
    // A requested folder that no longer exists, or is a file, gives way to the default.
    const QString folder = !request.folder.isEmpty() && QFileInfo(request.folder).isDir()
        ? request.folder
        : defaultFolder();
    auto *chooser = new QFileDialog(window, request.title, folder);
    chooser->setObjectName(request.objectName);
    chooser->setFileMode(request.mode);
    if (request.mode == QFileDialog::Directory)
        chooser->setOption(QFileDialog::ShowDirsOnly, true);
    else if (!request.nameFilter.isEmpty())
        chooser->setNameFilter(request.nameFilter);
    // The dialog deletes itself once closed, so nobody has to keep its pointer.
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setWindowModality(Qt::WindowModal);
    // With `window` as context the connection ends when it is destroyed; `chosen` is captured by
    // copy because open() has returned by then.
    QObject::connect(chooser, &QDialog::accepted, window, [chooser, chosen] {
        const QList<QUrl> urls = chooser->selectedUrls();
        if (!urls.isEmpty())
            chosen(urls);
    });
    chooser->open();
}
