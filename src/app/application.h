#pragma once

#include "dialogs/useroutlets.h"

#include <QObject>
#include <QPointer>

class MainWindow;

// Start-up and quit of the application.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(const UserOutlets &outlets = {}, QObject *parent = nullptr);

    // Takes a working folder for this program and clears what dead runs left there (a failure is
    // left to the compression to report); says so when Ghostscript is missing.
    void start();
    // Stops a running job, then removes this program's temporary outputs (and its own subfolder).
    // Runs once, however the program quits.
    void shutDown();

    // The window whose job the quit stops; closing it quits, even while a dialog or the preview
    // is still open.
    void watchWindow(MainWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserOutlets m_outlets;
    bool m_shutDown = false;
    // Gone with the window.
    QPointer<MainWindow> m_window;
};
