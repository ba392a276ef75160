#include "base/crashreporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <pthread.h>
#include <streambuf>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared up front: it must not allocate through Qt.
char reportPrefix[4096];
// Symbolizing takes a deep stack; a stack overflow must still be reported, hence a stack of our own.
constexpr size_t alternateStackSize = 8 * 1024 * 1024;
// Symbolizing allocates. A crash inside the allocator leaves its lock taken, so the trace may
// never come: after this long the handler gives up and lets the signal end the process.
constexpr unsigned traceSeconds = 10;

struct SignalName
{
    int signal;
    const char *text;
};
// strsignal() may translate and allocate, so the handler names the signals from this table.
const SignalName fatalSignals[] = {
    {SIGSEGV, "SIGSEGV, segmentation fault"},
    {SIGABRT, "SIGABRT, aborted"},
    {SIGBUS, "SIGBUS, bus error"},
    {SIGILL, "SIGILL, illegal instruction"},
    {SIGFPE, "SIGFPE, arithmetic error"},
    {SIGSYS, "SIGSYS, bad system call"},
    {SIGTRAP, "SIGTRAP, trace or breakpoint trap"},
};

// Shared with the watchdog, which runs inside the handler.
volatile sig_atomic_t crashSignal = 0;
volatile sig_atomic_t reportDescriptor = -1;

void writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text)
{
    writeAll(fd, text, std::strlen(text));
}

// Appends the decimal digits of `value` at `out`, never past `end`; returns the new end.
char *appendNumber(char *out, const char *end, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0 && out < end)
        *out++ = digits[--count];
    return out;
}

char *appendText(char *out, const char *end, const char *text)
{
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

// Backward prints to a stream; this one writes straight to the report's descriptor.
class DescriptorBuffer : public std::streambuf
{
public:
    explicit DescriptorBuffer(int fd)
        : m_fd(fd)
    {
        setp(m_buffer, m_buffer + sizeof m_buffer);
    }
    ~DescriptorBuffer() override { sync(); }

protected:
    int_type overflow(int_type c) override
    {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        writeAll(m_fd, pbase(), size_t(pptr() - pbase()));
        setp(m_buffer, m_buffer + sizeof m_buffer);
        return 0;
    }

private:
    int m_fd;
    char m_buffer[4096];
};

// Installs `handler` for `signal` and lets the signal through to this thread.
void handleAndUnblock(int signal, void (*handler)(int), bool blockOthers)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    if (blockOthers)
        sigfillset(&action.sa_mask);
    else
        sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

// The signal ends the process as it would have without us (core dump, exit status).
[[noreturn]] void endWith(int signal)
{
    handleAndUnblock(signal, SIG_DFL, false);
    raise(signal);
    _exit(128 + signal);
}

void giveUpOnTrace(int)
{
    if (reportDescriptor >= 0)
        writeText(reportDescriptor, "\n(The stack trace could not be completed.)\n");
    endWith(crashSignal);
}

void armWatchdog()
{
    handleAndUnblock(SIGALRM, giveUpOnTrace, true);
    alarm(traceSeconds);
}

void writeTrace(int fd, siginfo_t *info, void *context)
{
    auto *ucontext = static_cast<ucontext_t *>(context);
    backward::StackTrace trace;
#if defined(__x86_64__)
    void *faultAddress = reinterpret_cast<void *>(ucontext->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    void *faultAddress = reinterpret_cast<void *>(ucontext->uc_mcontext.pc);
#else
    void *faultAddress = nullptr;
#endif
    if (faultAddress)
        trace.load_from(faultAddress, 64, context, info ? info->si_addr : nullptr);
    else
        trace.load_here(64, context, info ? info->si_addr : nullptr);
    backward::Printer printer;
    printer.address = true;
    printer.snippet = true;
    DescriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    printer.print(trace, stream);
    stream.flush();
}

// Only async-signal-safe calls until the header is out and the report named on standard error;
// the symbolized trace comes last, under the watchdog.
void handleFatalSignal(int signal, siginfo_t *info, void *context)
{
    crashSignal = signal;

    char path[sizeof reportPrefix + 64];
    const char *pathEnd = path + sizeof path - 1;
    char *out = appendText(path, pathEnd, reportPrefix);
    out = appendNumber(out, pathEnd, static_cast<unsigned long long>(::time(nullptr)));
    out = appendText(out, pathEnd, "-");
    out = appendNumber(out, pathEnd, static_cast<unsigned long long>(::getpid()));
    out = appendText(out, pathEnd, ".txt");
    *out = '\0';

    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        writeText(STDERR_FILENO, "Brimlow PDF Compressor crashed; the crash report could not be written.\n");
        endWith(signal);
    }
    reportDescriptor = fd;

    char header[160];
    const char *headerEnd = header + sizeof header - 1;
    out = appendText(header, headerEnd, "Brimlow PDF Compressor crashed: signal ");
    out = appendNumber(out, headerEnd, static_cast<unsigned long long>(signal));
    const char *name = "unexpected signal";
    for (const SignalName &known : fatalSignals) {
        if (known.signal == signal)
            name = known.text;
    }
    out = appendText(out, headerEnd, " (");
    out = appendText(out, headerEnd, name);
    out = appendText(out, headerEnd, ")\n\n");
    *out = '\0';
    writeText(fd, header);

    writeText(STDERR_FILENO, "Brimlow PDF Compressor crashed. A report was written to ");
    writeText(STDERR_FILENO, path);
    writeText(STDERR_FILENO, "\n");

    armWatchdog();
    writeTrace(fd, info, context);
    alarm(0);
    reportDescriptor = -1;
    ::close(fd);
    endWith(signal);
}

} // namespace

namespace CrashReporter {

QString reportFolder()
{
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || !QDir::isAbsolutePath(stateHome))
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    return stateHome + QStringLiteral("/brimlow-pdf-compressor/crashes");
}

void start()
{
    const QString folder = reportFolder();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/crash-"));
    std::snprintf(reportPrefix, sizeof reportPrefix, "%s", prefix.constData());

    stack_t stack = {};
    stack.ss_sp = std::malloc(alternateStackSize);
    stack.ss_size = alternateStackSize;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (const SignalName &fatal : fatalSignals)
        sigaction(fatal.signal, &action, nullptr);
}

} // namespace CrashReporter
