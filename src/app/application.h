#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

class MainWindow;

// Start-up and quit of the application, and the commands of the main menu.
class Application : public QObject
{
    Q_OBJECT

public:
    explicit Application(QObject *parent = nullptr);

    // Takes a working folder for this program and clears what dead runs left there (a failure is
    // left to the compression to report).
    void applicationDidFinishLaunching();
    // Stops a running job, then removes this program's temporary outputs (and its own subfolder).
    // Runs once, however the program quits.
    void applicationShouldTerminate();


    // Wires the window's menu actions to the commands below, and its closing to the quit.
    void connectMenu(MainWindow *window);

public slots:
    void showHistoryList();
    void hideHistoryList();
    void openConfigure();
    void supportAction();
    void homeAction();
    void productAction();
    void helpAction();
    void facebookAction();
    void feedbackAction();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void openLink(const QString &key);

    bool m_terminated = false;
    // The window the menu commands act on; gone with it.
    QPointer<MainWindow> m_window;
};
