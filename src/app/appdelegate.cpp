#include "appdelegate.h"

#include "alert.h"
#include "ghostscript.h"
#include "settinginfo.h"
#include "mainwindow.h"
#include "workingfolder.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>

namespace {

struct MenuCommand
{
    const char *actionName;
    void (AppDelegate::*slot)();
};

const MenuCommand menuCommands[] = {
    {"showHistoryListAction", &AppDelegate::showHistoryList},
    {"hideHistoryListAction", &AppDelegate::hideHistoryList},
    {"openConfigureAction", &AppDelegate::openConfigure},
    {"supportAction", &AppDelegate::supportAction},
    {"homeAction", &AppDelegate::homeAction},
    {"productAction", &AppDelegate::productAction},
    {"helpAction", &AppDelegate::helpAction},
    {"facebookAction", &AppDelegate::facebookAction},
    {"feedbackAction", &AppDelegate::feedbackAction},
};

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    WorkingFolder::claim();
    // Said once the window is up, so the message has something to stand in front of.
    if (Ghostscript::scriptPath().isEmpty()) {
        QMetaObject::invokeMethod(
            qApp, [] { Alert::show(Ghostscript::missingMessage(), Ghostscript::missingDetails()); },
            Qt::QueuedConnection);
    }
}

void AppDelegate::applicationShouldTerminate()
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

void AppDelegate::connectMenu(MainWindow *window)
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

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the main window quits, even while a dialog or the preview is still open.
    if (event->type() == QEvent::Close && watched->isWidgetType())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::showHistoryList()
{
    if (m_window)
        m_window->showHistoryList();
}

void AppDelegate::hideHistoryList()
{
    if (m_window)
        m_window->hideHistoryList();
}

void AppDelegate::openConfigure()
{
    if (m_window)
        m_window->openConfigure();
}

void AppDelegate::openLink(const QString &key)
{
    // A key without an address names no page: only a web address with a host is opened.
    const QUrl url(SettingInfo::valueOf(key), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return;
    QDesktopServices::openUrl(url);
}

void AppDelegate::supportAction()
{
    openLink(QStringLiteral("support_link"));
}

void AppDelegate::homeAction()
{
    openLink(QStringLiteral("home_link"));
}

void AppDelegate::productAction()
{
    openLink(QStringLiteral("product_link"));
}

void AppDelegate::helpAction()
{
    openLink(QStringLiteral("help_link"));
}

void AppDelegate::facebookAction()
{
    openLink(QStringLiteral("fackbook_link"));
}

void AppDelegate::feedbackAction()
{
    openLink(QStringLiteral("feedback_link"));
}
