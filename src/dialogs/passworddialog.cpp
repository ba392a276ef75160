/*
 * Runs a password prompt that stays open while a password is tried. ask() resets it for a file,
 * accept() locks the field and emits the password, and the receiver answers with
 * showWrongPassword(), which unlocks it, or confirm(), which closes it. The flag m_trying carries
 * that state and decides, with the field's text, whether OK is enabled. Each way of closing passes
 * through done(), which empties the field.
 */
#include "dialogs/passworddialog.h"
#include "ui_passworddialog.h"

#include "dialogs/dialogstyle.h"
#include "ui/buttontitles.h"
#include "ui/theme.h"
#include "ui/themestyle.h"

#include <QAccessible>
#include <QShowEvent>

PasswordDialog::PasswordDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PasswordDialog>())
{
    ui->setupUi(this);
    ui->passwordField->setEchoMode(QLineEdit::Password);
    // The form's own description serves until ask() sets one that names the file.
    m_fieldDescription = ui->passwordField->accessibleDescription();
    connect(ui->passwordField, &QLineEdit::textChanged, this, &PasswordDialog::updateAcceptButton);
    // This reaches the override below, which does not close the dialog; only confirm() closes it
    // as accepted.
    connect(ui->saveButton, &QAbstractButton::clicked, this, &PasswordDialog::accept);
    connect(ui->cancelButton, &QAbstractButton::clicked, this, &PasswordDialog::reject);
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::ask(const QString &fileName)
{
    m_fileName = fileName;
    showPrompt();
    // Set before setMessage() below, which puts this description on the field when the message is
    // empty.
    m_fieldDescription = tr("The password that opens “%1”.").arg(fileName);
    ui->passwordField->clear();
    setTrying(false);
    setMessage(QString());
}

// The shortening is measured with the label's current font, so applyTheme() calls this again once
// it has set the theme's font.
void PasswordDialog::showPrompt()
{
    // A long name is shortened in its middle to half a line, so that the prompt stays a few lines
    // long. Its tooltip and the field's description say it whole.
    const QString name = ui->promptLabel->fontMetrics().elidedText(m_fileName, Qt::ElideMiddle,
                                                                   ui->promptLabel->maximumWidth() / 2);
    ui->promptLabel->setText(tr("“%1” is protected. Enter its password to compress it.").arg(name));
    ui->promptLabel->setToolTip(name == m_fileName ? QString() : m_fileName);
    // As tall as the prompt's lines, which a language's words may make three.
    adjustSize();
}

void PasswordDialog::showWrongPassword()
{
    // Unlocked first, so that the field can be edited when it gets the focus and its text is
    // selected for overtyping.
    setTrying(false);
    setMessage(tr("Wrong password — try again."));
    ui->passwordField->setFocus();
    ui->passwordField->selectAll();
}

void PasswordDialog::confirm()
{
    // The base class's version is named on purpose: this class's accept() would return at once
    // while m_trying is set. It ends in done(), which clears the field.
    QDialog::accept();
}

QString PasswordDialog::message() const
{
    return ui->messageLabel->text();
}

void PasswordDialog::accept()
{
    // The slot is public and can be called without the button, so the button's disabled state is
    // not enough.
    if (m_trying || ui->passwordField->text().isEmpty())
        return;
    QByteArray typed = ui->passwordField->text().toUtf8();
    const Password password(typed);
    // Wiped only after `password` has been built from these bytes, and before any receiver runs.
    Password::wipe(typed);
    // The state must be set before the signal: a directly connected receiver may call
    // showWrongPassword() or confirm() during the emit, and locking afterwards would undo its
    // answer.
    setTrying(true);
    setMessage(QString());
    emit passwordGiven(password);
}

void PasswordDialog::done(int result)
{
    // The typed text stays in no widget once the dialog is gone.
    ui->passwordField->clear();
    setTrying(false);
    QDialog::done(result);
}

void PasswordDialog::setMessage(const QString &text)
{
    ui->messageLabel->setText(text);
    ui->messageLabel->setAccessibleName(text);
    // The field the reader is in says it too: a screen reader speaks a changed description.
    ui->passwordField->setAccessibleDescription(text.isEmpty() ? m_fieldDescription : text);
    // Changing the label's accessible name does not rely on the widget to announce it; the event
    // is sent explicitly.
    QAccessibleEvent changed(ui->messageLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void PasswordDialog::setTrying(bool trying)
{
    m_trying = trying;
    ui->passwordField->setReadOnly(trying);
    // The text has not changed, so textChanged will not refresh the button.
    updateAcceptButton();
}

void PasswordDialog::updateAcceptButton()
{
    ui->saveButton->setEnabled(!m_trying && !ui->passwordField->text().isEmpty());
}

void PasswordDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored;
    // styling and focus are left as they are.
    if (event->spontaneous())
        return;
    applyTheme();
    ui->passwordField->setFocus();
}

void PasswordDialog::applyTheme()
{
    DialogStyle::apply(*ui, tr("Password needed:"));
    const ThemeEntry buttonFont = Theme::entry(QStringLiteral("configure_info_ok_font"));
    const QColor border = Theme::color(QStringLiteral("configure_save_btn_border_color"));
    ThemeStyle::setBtnAttribute(ui->saveButton, ButtonTitles::ok(), buttonFont, false);
    ui->saveButton->setAccessibleName(ButtonTitles::ok());
    ThemeStyle::setBtnAttribute(ui->cancelButton, ButtonTitles::cancel(), buttonFont, false);
    ThemeStyle::setBtnBorder(ui->cancelButton, 1, border, 3);
    const ThemeEntry text = Theme::entry(QStringLiteral("configure_info_font"));
    ThemeStyle::setTextAttribute(ui->promptLabel, text, ThemeStyle::Center);
    showPrompt();
    ThemeStyle::setTextAttribute(ui->passwordLabel, text, ThemeStyle::Right);
    ThemeStyle::setTextAttribute(ui->messageLabel, text, ThemeStyle::Center);
    DialogStyle::styleField(ui->passwordField, QStringLiteral("configure_info_font"));
}
