#include "cli/passwordprompt.h"

#include "cli/passwordfile.h"
#include "cli/printedtext.h"

#include <QScopeGuard>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signals that end a prompt; each would otherwise leave the terminal without echo.
constexpr std::array<int, 4> interruptions = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the signal handler, which wakes the prompt's poll through it.
int s_wakePipe[2] = {-1, -1};

void wake(int signal)
{
    const char byte = char(signal);
    const ssize_t ignored = ::write(s_wakePipe[1], &byte, 1);
    (void)ignored;
}

// While it lives, the interruptions wake the prompt instead of doing what they did before.
class InterruptionCatcher
{
public:
    InterruptionCatcher()
    {
        if (::pipe2(s_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = &wake;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < interruptions.size(); ++i)
            sigaction(interruptions[i], &action, &m_previous[i]);
        m_valid = true;
    }
    ~InterruptionCatcher()
    {
        if (!m_valid)
            return;
        for (size_t i = 0; i < interruptions.size(); ++i)
            sigaction(interruptions[i], &m_previous[i], nullptr);
        for (int &fd : s_wakePipe) {
            ::close(fd);
            fd = -1;
        }
    }
    InterruptionCatcher(const InterruptionCatcher &) = delete;
    InterruptionCatcher &operator=(const InterruptionCatcher &) = delete;

    bool isValid() const { return m_valid; }
    int wakeFd() const { return s_wakePipe[0]; }

private:
    std::array<struct sigaction, interruptions.size()> m_previous = {};
    bool m_valid = false;
};

void printPrompt(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

} // namespace

PasswordPrompt::PasswordPrompt()
{
    if (::isatty(STDIN_FILENO) == 1) {
        m_terminal = STDIN_FILENO;
        return;
    }
    m_terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    m_ownTerminal = m_terminal >= 0;
}

PasswordPrompt::~PasswordPrompt()
{
    if (m_ownTerminal)
        ::close(m_terminal);
}

Password PasswordPrompt::ask(const QString &name)
{
    return read(tr("Password for %1: ").arg(PrintedText::escaped(name)));
}

Password PasswordPrompt::askForAll()
{
    return read(tr("Password for the protected files: "));
}

Password PasswordPrompt::read(const QString &question)
{
    m_interrupted = false;
    const InterruptionCatcher catcher;
    termios saved = {};
    if (!catcher.isValid() || ::tcgetattr(m_terminal, &saved) != 0)
        return Password();
    termios silent = saved;
    silent.c_lflag &= tcflag_t(~ECHO);
    // Flushed: what was typed before the prompt, seen by all, is no part of the password.
    ::tcsetattr(m_terminal, TCSAFLUSH, &silent);
    const auto restore = qScopeGuard([this, &saved] {
        ::tcsetattr(m_terminal, TCSANOW, &saved);
        // The Return typed was not echoed either.
        printPrompt(QStringLiteral("\n"));
    });
    printPrompt(question);

    QByteArray line;
    // Room for the longest line up front: the buffer never moves, so no copy is left unwiped.
    line.reserve(PasswordFile::longestPassword + 1);
    const auto wipeLine = qScopeGuard([&line] { Password::wipe(line); });
    pollfd watched[2] = {{m_terminal, POLLIN, 0}, {catcher.wakeFd(), POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return Password();
        }
        if (watched[1].revents != 0) {
            m_interrupted = true;
            return Password();
        }
        char byte = 0;
        const ssize_t count = ::read(m_terminal, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0 || byte == '\n')
            break;
        // Past the longest a password may be, the rest of the line is read and dropped.
        if (line.size() < PasswordFile::longestPassword)
            line.append(byte);
    }
    return Password(line);
}
