/*
 * Keeps one Save As window, placing it in the middle of a screen and bringing it to the front on
 * request. The constructor lays out the content and registers the window in the static
 * windowController, which open() checks before asking Storyboard for a new one.
 */
#include "configuresaveaswindow.h"

#include "configuresaveasviewcontroller.h"
#include "storyboard.h"

#include <QScreen>
#include <QVBoxLayout>

QPointer<ConfigureSaveAsWindow> ConfigureSaveAsWindow::windowController;

namespace {

void centre(QWidget *window)
{
    // With no parent the window's own screen is used. On a free area of 1920 by 1080 starting at
    // 0,0, a frame of 460 by 220 gets its top left corner at 730,430.
    const QWidget *mainWindow = window->parentWidget();
    const QScreen *screen = mainWindow ? mainWindow->screen() : window->screen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

ConfigureSaveAsWindow::ConfigureSaveAsWindow(QWidget *parent)
    : QDialog(parent)
    , m_content(new ConfigureSaveAsViewController(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    windowDidLoad();
}

void ConfigureSaveAsWindow::windowDidLoad()
{
    // Registering during construction means open() need not store the pointer. The QPointer turns
    // null if the window is destroyed, for instance along with its parent, and the next open()
    // then makes a new one.
    windowController = this;
    setWindow();
}

void ConfigureSaveAsWindow::setWindow()
{
    setWindowTitle(QStringLiteral("Save As"));
    setModal(false);
    // Wider is allowed, for long paths; the height is the layout's.
    resize(460, 220);
    setMinimumSize(460, 220);
    setMaximumHeight(220);
}

void ConfigureSaveAsWindow::open(QWidget *mainWindow)
{
    if (windowController) {
        bringToFront(windowController);
        centre(windowController);
        return;
    }
    QWidget *window = Storyboard::instantiateControllerWithIdentifier(
        QStringLiteral("ConfigureSaveAsWindow"), mainWindow);
    centre(window);
    bringToFront(window);
}
