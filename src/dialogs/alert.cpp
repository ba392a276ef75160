/*
 * Builds a message box on the stack and runs its own event loop, so show() returns only once the
 * user has closed the box.
 */
#include "dialogs/alert.h"

#include "ui/appimages.h"
#include "ui/buttontitles.h"

#include <QMessageBox>

namespace {

void runMessageBox(const QString &messageText, const QString &informativeText)
{
    // The box has no parent window, so its modality is set for the whole application.
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowIcon(AppImages::icon(QStringLiteral("AppIcon")));
    box.setIconPixmap(
        AppImages::pixmap(QStringLiteral("AppIcon"), QSize(64, 64), box.devicePixelRatio()));
    box.setText(messageText);
    box.setInformativeText(informativeText);
    box.addButton(ButtonTitles::ok(), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

namespace Alert {

void show(const QString &messageText, const QString &informativeText)
{
    runMessageBox(messageText, informativeText);
}

} // namespace Alert
