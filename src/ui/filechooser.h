#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// The window-modal file and folder choosers of the main window. They never block: the choice
// arrives later, and a cancelled chooser gives nothing.
namespace FileChooser {

// Documents when it exists, else the home folder: where a chooser starts by default.
QString defaultFolder();

struct Request
{
    QString objectName;
    QString title;
    QString folder;
    QFileDialog::FileMode mode = QFileDialog::ExistingFile;
    QString nameFilter; // files only
};

// `chosen` runs with the chosen URLs (never empty), as long as `window` exists.
void open(QWidget *window, const Request &request,
          const std::function<void(const QList<QUrl> &)> &chosen);

} // namespace FileChooser
