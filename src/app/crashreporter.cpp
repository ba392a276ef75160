/*
 * Turns a fatal signal into a text report with a stack trace, then lets the signal end the
 * process. start() must run before a crash can be reported: it creates the report folder, stores
 * the path prefix in a static buffer and installs the handler on its own stack. On a crash the
 * handler completes that prefix into a file name, writes the trace and prints a notice to stderr.
 */
#include "crashreporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

// Must be defined before backward.hpp is included: it selects libdw as the reader of debug
// information.
#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared up front: it must not allocate through Qt.
char reportPrefix[4096];
// Symbolizing takes a deep stack; a stack overflow must still be reported, hence a stack of our own.
constexpr size_t alternateStackSize = 8 * 1024 * 1024;

const int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE, SIGSYS, SIGTRAP};

void writeText(int fd, const char *text)
{
    const ssize_t ignored = ::write(fd, text, std::strlen(text));
    (void)ignored;
}

void handleFatalSignal(int signal, siginfo_t *info, void *context)
{
    // The 64 extra bytes hold the longest time, process id and ending; a name ends like
    // "crash-1700000000-4321.txt".
    char path[sizeof reportPrefix + 64];
    std::snprintf(path, sizeof path, "%s%lld-%d.txt", reportPrefix,
                  static_cast<long long>(std::time(nullptr)), static_cast<int>(::getpid()));

    FILE *report = std::fopen(path, "w");
    if (report) {
        std::fprintf(report, "Brimlow PDF Compressor crashed: signal %d (%s)\n\n", signal,
                     strsignal(signal));
        auto *ucontext = static_cast<ucontext_t *>(context);
        backward::StackTrace trace;
#if defined(__x86_64__)
        // The instruction that was running when the signal arrived; starting the trace there
        // leaves out the handler's own frames.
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
        printer.print(trace, report);
        std::fclose(report);
        writeText(STDERR_FILENO, "Brimlow PDF Compressor crashed. A report was written to ");
        writeText(STDERR_FILENO, path);
        writeText(STDERR_FILENO, "\n");
    } else {
        writeText(STDERR_FILENO, "Brimlow PDF Compressor crashed; the crash report could not be written.\n");
    }

    // Let the signal end the process as it would have without us (core dump, exit status).
    std::signal(signal, SIG_DFL);
    // The full mask set in start() blocks this signal during the handler, so it is delivered when
    // the handler returns.
    std::raise(signal);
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
    // mkpath also succeeds for an existing folder, so owner-only access is applied again at each
    // start.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    const QByteArray prefix = QFile::encodeName(folder + QStringLiteral("/crash-"));
    std::snprintf(reportPrefix, sizeof reportPrefix, "%s", prefix.constData());

    stack_t stack = {};
    // Never freed, because the handler may need it until the process ends.
    stack.ss_sp = std::malloc(alternateStackSize);
    stack.ss_size = alternateStackSize;
    sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = handleFatalSignal;
    // SA_RESETHAND drops the handler on entry, so a second crash with the same signal inside it
    // ends the process instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace CrashReporter
