// A protected document's password: asked for when the document's turn comes, with the queue
// waiting, and asked again while the one given is wrong.

#include "mainwindow/mainwindow.h"

#include "base/fileurl.h"
#include "dialogs/passworddialog.h"
#include "session/compressioncontroller.h"

void MainWindow::askForPassword(const HistoryRecordPtr &record, bool wrongOne)
{
    if (!m_passwordDialog) {
        m_passwordDialog = new PasswordDialog(this);
        m_passwordDialog->setObjectName(QStringLiteral("passwordDialog"));
        connect(m_passwordDialog, &PasswordDialog::passwordGiven, m_compression.get(),
                &CompressionController::unlock);
        connect(m_passwordDialog, &QDialog::rejected, m_compression.get(),
                &CompressionController::keepLocked);
    }
    if (m_passwordDialog->isVisible() && wrongOne) {
        m_passwordDialog->showWrongPassword();
        return;
    }
    m_passwordDialog->ask(FileUrl::displayName(record->url));
    // A password kept from an earlier compression may no longer open a file replaced since.
    if (wrongOne)
        m_passwordDialog->showWrongPassword();
    // Modal to this window only, and open() does not block: the window goes on being drawn.
    m_passwordDialog->open();
}

void MainWindow::endPasswordQuestion(bool opened)
{
    if (!m_passwordDialog || !m_passwordDialog->isVisible())
        return;
    if (opened)
        m_passwordDialog->confirm();
    else
        m_passwordDialog->reject();
}
