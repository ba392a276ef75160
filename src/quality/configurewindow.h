#pragma once

#include <QDialog>
#include <QPointer>

class ConfigureViewController;

// The Configure dialog's window: not modal, kept over the main window, made once and reused.
// Closing it only hides it.
class ConfigureWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigureWindow(QWidget *parent = nullptr);

    // The one Configure window, recorded when it is made.
    static QPointer<ConfigureWindow> windowController;

    // Brings the dialog up centred on the main window's screen, making it on first use.
    static void open(QWidget *mainWindow);

    ConfigureViewController *contentViewController() const { return m_content; }

    void windowDidLoad();
    void setWindow();

private:
    ConfigureViewController *m_content;
};
