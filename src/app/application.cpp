#include "app/application.h"

#include "dialogs/alert.h"
#include "engine/ghostscript.h"
#include "base/settinginfo.h"
#include "mainwindow/mainwindow.h"
#include "base/workingfolder.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>

namespace {

struct MenuCommand
{
    const char *actionName;
    void (Application::*slot)();
};

const MenuCommand menuCommands[] = {
    {"showHistoryListAction", &Application::showHistoryList},
    {"hideHistoryListAction", &Application::hideHistoryList},
    {"openConfigureAction", &Application::openConfigure},
    {"supportAction", &Application::supportAction},
    {"homeAction", &Application::homeAction},
    {"productAction", &Application::productAction},
    {"helpAction", &Application::helpAction},
    {"facebookAction", &Application::facebookAction},
    {"feedbackAction", &Application::feedbackAction},
};

} // namespace

Application::Application(QObject *parent)
    : QObject(parent)
{
}

void Application::applicationDidFinishLaunching()
{
    WorkingFolder::claim();
    // Said once the window is up, so the message has something to stand in front of.
    if (Ghostscript::scriptPath().isEmpty()) {
        QMetaObject::invokeMethod(
            qApp, [] { Alert::show(Ghostscript::missingMessage(), Ghostscript::missingDetails()); },
            Qt::QueuedConnection);
    }
}

void Application::applicationShouldTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The job is stopped first, so nothing is written after the clean-up and the quit never waits
    // for Ghostscript; the worker then returns at once.
    if (m_window)
        m_window->stopCompression();
    WorkingFolder::release();
}

void Application::connectMenu(MainWindow *window)
{
    m_window = window;
    for (const MenuCommand &command : menuCommands) {
        if (auto *action = window->findChild<QAction *>(QLatin1String(command.actionName)))
            connect(action, &QAction::triggered, this, command.slot);
    }
    if (auto *quit = window->findChild<QAction *>(QStringLiteral("quitAction")))
        connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    window->installEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the main window quits, even while a dialog or the preview is still open.
    if (event->type() == QEvent::Close && watched->isWidgetType())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void Application::showHistoryList()
{
    if (m_window)
        m_window->showHistoryList();
}

void Application::hideHistoryList()
{
    if (m_window)
        m_window->hideHistoryList();
}

void Application::openConfigure()
{
    if (m_window)
        m_window->openConfigure();
}

void Application::openLink(const QString &key)
{
    // A key without an address names no page: only a web address with a host is opened.
    const QUrl url(SettingInfo::valueOf(key), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}

void Application::supportAction()
{
    openLink(QStringLiteral("support_link"));
}

void Application::homeAction()
{
    openLink(QStringLiteral("home_link"));
}

void Application::productAction()
{
    openLink(QStringLiteral("product_link"));
}

void Application::helpAction()
{
    openLink(QStringLiteral("help_link"));
}

void Application::facebookAction()
{
    openLink(QStringLiteral("fackbook_link"));
}

void Application::feedbackAction()
{
    openLink(QStringLiteral("feedback_link"));
}
