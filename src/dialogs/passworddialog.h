#pragma once

#include "base/password.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class PasswordDialog;
}

// Asks for the password of a protected document. OK hands the password over and keeps the dialog
// open until the document is known to open with it: a wrong one is told under the field, which
// is selected for typing again. Cancel hands none over. The field is emptied whenever the dialog
// closes.
class PasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordDialog(QWidget *parent = nullptr);
    ~PasswordDialog() override;

    // Asks afresh for the document named `fileName`: an empty field and nothing told under it.
    void ask(const QString &fileName);
    // The password handed over does not open the document.
    void showWrongPassword();
    // The password handed over opens the document: the dialog closes as accepted.
    void confirm();

    // What is told under the field, or empty.
    QString message() const;

signals:
    // OK with a password in the field; the dialog waits for showWrongPassword() or confirm().
    void passwordGiven(const Password &password);

public slots:
    // Hands the password over; does nothing while the field is empty or one is being tried.
    void accept() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Styles the dialog from the theme; runs each time it is about to be shown.
    void applyTheme();
    void showPrompt();
    void setMessage(const QString &text);
    // While a password is tried the field and OK wait.
    void setTrying(bool trying);
    void updateAcceptButton();

    std::unique_ptr<Ui::PasswordDialog> ui;
    QString m_fileName;
    QString m_fieldDescription;
    bool m_trying = false;
};
