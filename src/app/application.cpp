#include "app/application.h"

#include "base/workingfolder.h"
#include "engine/ghostscript/ghostscript.h"
#include "mainwindow/mainwindow.h"

#include <QCoreApplication>
#include <QEvent>

Application::Application(const UserOutlets &outlets, QObject *parent)
    : QObject(parent)
    , m_outlets(outlets)
{
}

void Application::start()
{
    WorkingFolder::claim();
    // Said once the window is up, so the message has something to stand in front of.
    if (Ghostscript::scriptPath().isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this] { m_outlets.alert(Ghostscript::missingMessage(), Ghostscript::missingDetails()); },
            Qt::QueuedConnection);
    }
}

void Application::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The job is stopped first, so nothing is written after the clean-up and the quit never waits
    // for Ghostscript; the worker then returns at once.
    if (m_window)
        m_window->stopAll();
    WorkingFolder::release();
}

void Application::watchWindow(MainWindow *window)
{
    m_window = window;
    window->installEventFilter(this);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched->isWidgetType())
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
