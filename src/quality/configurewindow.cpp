/*
 * Keeps a single fixed-size dialog: the constructor records the new window in a static QPointer,
 * which open() looks at first, bringing that window back if it is still there and building another
 * once its deletion has turned the pointer null.
 */
#include "configurewindow.h"

#include "configureviewcontroller.h"

#include <QScreen>
#include <QVBoxLayout>

QPointer<ConfigureWindow> ConfigureWindow::windowController;

namespace {

void centre(QWidget *window)
{
    const QWidget *mainWindow = window->parentWidget();
    // Without a parent, the window's own screen is used.
    const QScreen *screen = mainWindow ? mainWindow->screen() : window->screen();
    if (!screen)
        return;
    // The frame's rectangle is centred, title bar included, because move() places a top-level
    // window by its frame.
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

ConfigureWindow::ConfigureWindow(QWidget *parent)
    : QDialog(parent)
    , m_content(new ConfigureViewController(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    windowDidLoad();
}

void ConfigureWindow::windowDidLoad()
{
    windowController = this;
    setWindow();
}

void ConfigureWindow::setWindow()
{
    setWindowTitle(QStringLiteral("Configure"));
    setModal(false);
    setFixedSize(420, 220);
}

void ConfigureWindow::open(QWidget *mainWindow)
{
    if (windowController) {
        bringToFront(windowController);
        centre(windowController);
        return;
    }
    auto *window = new ConfigureWindow(mainWindow);
    centre(window);
    bringToFront(window);
}
