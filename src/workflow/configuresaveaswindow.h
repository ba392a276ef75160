#pragma once

#include <QDialog>
#include <QPointer>

class ConfigureSaveAsViewController;

// The Save As dialog's window: not modal, kept over the main window, made once and reused.
// Closing it only hides it.
class ConfigureSaveAsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigureSaveAsWindow(QWidget *parent = nullptr);

    // The one Save As window, recorded when it is made.
    static QPointer<ConfigureSaveAsWindow> windowController;

    // Brings the dialog up centred on the main window's screen, making it on first use.
    // The path it proposes comes from ConfigureSaveAsViewController's hand-over.
    static void open(QWidget *mainWindow);

    ConfigureSaveAsViewController *contentViewController() const { return m_content; }

    void windowDidLoad();
    void setWindow();

private:
    ConfigureSaveAsViewController *m_content;
};
