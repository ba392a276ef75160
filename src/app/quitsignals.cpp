/*
 * Carries a signal from the handler to the event loop: the handler writes a byte into a socket
 * pair, and the notifier at the other end leads to quitRequested().
 */
#include "app/quitsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

// Static because a signal handler receives no object; -1 marks a closed end.
int QuitSignals::s_pipe[2] = {-1, -1};

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    ::fcntl(s_pipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = &QuitSignals::handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Default handling returns before the sockets close, so no handler writes to a closed
    // descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    for (int &fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void QuitSignals::handleSignal(int signal)
{
    // Only async-signal-safe work here: wake the main thread.
    const char byte = char(signal);
    const ssize_t ignored = ::write(s_pipe[0], &byte, 1);
    (void)ignored;
}

void QuitSignals::readSignal()
{
    char bytes[16];
    // Empties the socket, so signals that pile up cause one quit request; being non-blocking, the
    // last read fails instead of waiting.
    while (::read(s_pipe[1], bytes, sizeof bytes) > 0) {
    }
    emit quitRequested();
}
