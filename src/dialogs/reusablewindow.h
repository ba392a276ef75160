#pragma once

#include <QPointer>

class QDialog;
class QWidget;

// The main window's small dialogs are made once and reused. Each is a window of the main window,
// so the window manager keeps it above that window; it is not modal, and closing it only hides it.

// The dialog held in `slot`, made on first use as a window of `mainWindow`.
template <class Dialog>
Dialog *reusedDialog(QPointer<Dialog> &slot, QWidget *mainWindow)
{
    if (!slot) {
        slot = new Dialog(mainWindow);
        slot->setModal(false);
    }
    return slot;
}

// Shows the dialog centred on its main window's screen, in front and active.
void raiseDialog(QDialog *dialog);
