/*
 * Centres a dialog in the available area of its parent's screen, or of its own without a parent,
 * and brings it forward.
 */
#include "dialogs/reusablewindow.h"

#include <QDialog>
#include <QScreen>

void raiseDialog(QDialog *dialog)
{
    const QWidget *mainWindow = dialog->parentWidget();
    if (const QScreen *screen = mainWindow ? mainWindow->screen() : dialog->screen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    dialog->show();
    // show() alone does not bring forward a dialog that is already open.
    dialog->raise();
    dialog->activateWindow();
}
