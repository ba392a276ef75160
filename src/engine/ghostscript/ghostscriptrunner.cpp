#include "engine/ghostscript/ghostscriptrunner.h"

#include "base/fileurl.h"
#include "base/workingfolder.h"
#include "base/writefailure.h"
#include "engine/enginelog.h"
#include "engine/ghostscript/ghostscript.h"
#include "engine/job/stoprequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QtNumeric>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The job folder of one run, removed with everything in it when the run ends, whichever way.
class JobFolder
{
public:
    explicit JobFolder(const QString &parent) : m_path(WorkingFolder::makeJobFolder(parent, &m_error)) {}
    ~JobFolder()
    {
        if (!m_path.isEmpty())
            WorkingFolder::removeJobFolder(m_path);
    }
    JobFolder(const JobFolder &) = delete;
    JobFolder &operator=(const JobFolder &) = delete;

    const QString &path() const { return m_path; }
    const QString &error() const { return m_error; }

private:
    QString m_error;
    QString m_path;
};

// Why a new file cannot be written in `folder`, in the system's words, or nothing when it can.
// The probe is an unnamed file (O_TMPFILE): it can never be left behind.
QString writeProblemIn(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files says nothing either way.
        if (errno == EOPNOTSUPP || errno == EISDIR)
            return QString();
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const char probe[4096] = {};
    const ssize_t written = ::write(fd, probe, sizeof probe);
    const int writeError = errno;
    ::close(fd);
    return written == ssize_t(sizeof probe) ? QString() : QString::fromLocal8Bit(std::strerror(writeError));
}

// The system's words for a full disk when `folder` has less room than `bytes`. Ghostscript only
// reports an I/O error when its files do not fit, and once the failed output is removed a probe
// fits again: a folder that cannot hold a copy the size of the input is what stopped it.
QString spaceProblemIn(const QString &folder, qint64 bytes)
{
    struct statvfs space;
    if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &space) != 0)
        return QString();
    const unsigned long long available = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    return available < static_cast<unsigned long long>(std::max<qint64>(bytes, 0))
        ? QString::fromLocal8Bit(std::strerror(ENOSPC))
        : QString();
}

// Why a failed run could not write its files: its output's folder or its temporary folder refuses
// new files or has no room for them, or Ghostscript says one of them could not be opened or
// written. Empty otherwise.
QString writeProblemOf(const QString &outputFolder, const QString &temporaryFolder, const QByteArray &log,
                       qint64 inputBytes)
{
    for (const QString &folder : {outputFolder, temporaryFolder}) {
        QString reason = folder.isEmpty() ? QString() : writeProblemIn(folder);
        if (reason.isEmpty())
            reason = spaceProblemIn(folder, inputBytes);
        if (!reason.isEmpty())
            return WriteFailure::text(folder, reason);
    }
    if (log.contains("Could not open temporary file")) {
        const QString reason = temporaryFolder.isEmpty() ? QString() : writeProblemIn(temporaryFolder);
        return WriteFailure::text(temporaryFolder,
                                  reason.isEmpty() ? QCoreApplication::translate(
                                                         "GhostscriptRunner", "Ghostscript could not open its files")
                                                   : reason);
    }
    // The folder took a probe but a larger file may not fit; Ghostscript's words tell.
    for (const int error : {ENOSPC, EDQUOT, EROFS, EACCES, EIO}) {
        const QByteArray words = std::strerror(error);
        if (log.contains(words))
            return WriteFailure::text(outputFolder, QString::fromLocal8Bit(words));
    }
    if (log.contains("Could not open the file"))
        return WriteFailure::text(outputFolder, QCoreApplication::translate(
                                                    "GhostscriptRunner", "Ghostscript could not open its output"));
    return QString();
}

// The last lines of what the child printed, for the log.
QByteArray lastLines(const QByteArray &output, int count)
{
    QByteArray tail = output.trimmed();
    qsizetype from = tail.size();
    for (int line = 0; line < count && from > 0; ++line)
        from = tail.lastIndexOf('\n', from - 1);
    return from <= 0 ? tail : tail.mid(from + 1);
}

// One side of the -g size: the points times ten (pdfwrite's 720 dpi), scaled and truncated toward zero.
std::optional<qint64> scaledDimension(qint64 points, double percent)
{
    qint64 tenfold = 0;
    if (qMulOverflow(points, qint64(10), &tenfold))
        return std::nullopt;
    const double scaled = double(tenfold) * percent;
    // Truncation fits 64 bits exactly when the value lies in [-2^63, 2^63).
    if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(scaled);
}

// An optional sign and ASCII digits, nothing else, within 64 bits; anything else counts as 0.
qint64 strictInteger(const QString &text)
{
    qsizetype digitsFrom = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    if (digitsFrom == text.size())
        return 0;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// Appends `more` to `kept`, keeping only the last 64 KiB: enough to tell why a run failed.
void keepTail(QByteArray &kept, const QByteArray &more)
{
    constexpr qsizetype limit = 64 * 1024;
    kept += more.right(limit);
    if (kept.size() > limit)
        kept.remove(0, kept.size() - limit);
}

// A run that started nothing, or whose child failed without a problem with its files.
GhostscriptRunner::Outcome failed(FailureReason reason, const QString &text)
{
    GhostscriptRunner::Outcome outcome;
    outcome.reason = reason;
    outcome.text = text;
    return outcome;
}

// The environment of the child: its temporary files go into `temporaryFolder`.
QProcessEnvironment environmentWithTemporaryFolder(const QString &temporaryFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {QStringLiteral("TMPDIR"), QStringLiteral("TEMP"), QStringLiteral("TMP")})
        environment.insert(name, temporaryFolder);
    return environment;
}

void setUpChild(QProcess &process, const QString &script, const QStringList &arguments,
                const QString &temporaryFolder, int inputDescriptor)
{
    process.setProgram(script);
    process.setArguments(arguments);
    process.setProcessEnvironment(environmentWithTemporaryFolder(temporaryFolder));
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, inputDescriptor] {
        // The caller's descriptor of the input stays open across exec in the child only.
        if (inputDescriptor >= 0)
            ::fcntl(inputDescriptor, F_SETFD, 0);
        // Its own process group, so that stopping reaches Ghostscript and anything it starts.
        ::setpgid(0, 0);
        // Killed with us when we are killed or crash, instead of writing on into the working folder.
        // The kernel watches the forking thread, which stays blocked in run() until the child has
        // exited (a pool thread only expires when idle). It survives the script's exec of Ghostscript.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // We may have died before the line above.
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Starts the child; its process id, or 0 when it could not be started.
qint64 startChild(QProcess &process)
{
    process.start(QIODevice::ReadOnly);
    const qint64 pid = process.processId();
    // Also set from here: the group must exist before a stop may signal it.
    if (pid > 0)
        ::setpgid(pid_t(pid), pid_t(pid));
    return pid;
}

// How the pump loop ended: the child exited by itself, or was killed on a stop, or once its
// output passed the watch's limit (at that size).
struct Ending
{
    bool killed = false;
    qint64 outgrownAt = -1;
    bool timedOut = false;
};

// Whether the run must end now: nothing while it may go on, -1 for a stop or a halt, else the
// size at which its output passed the watch's limit.
std::optional<qint64> endingAsked(const std::atomic<bool> *stopRequested, const GhostscriptRunner::Watch *watch,
                                  const QString &output)
{
    if (stopRaised(stopRequested) || (watch && watch->halt.load()))
        return -1;
    const qint64 limit = watch ? watch->outputLimit.load() : 0;
    if (limit <= 0)
        return std::nullopt;
    const qint64 written = QFileInfo(output).size();
    return written > limit ? std::optional<qint64>(written) : std::nullopt;
}

// Reads the child's output until it has exited, killing its process group once a stop is asked
// or the watch's limit is passed.
Ending pumpUntilExit(QProcess &process, qint64 pid, const std::atomic<bool> *stopRequested,
                     const GhostscriptRunner::Watch *watch, const QString &output, qint64 totalPage,
                     const GhostscriptRunner::Progress &progress, QByteArray &errorOutput)
{
    Ending ending;
    QElapsedTimer clock;
    clock.start();
    // Stops this run's child and whatever it started, once.
    const auto stopIfAsked = [&] {
        if (ending.killed || pid <= 0)
            return;
        const std::optional<qint64> asked = endingAsked(stopRequested, watch, output);
        ending.timedOut = !asked && watch && watch->timeLimitMs > 0 && clock.elapsed() > watch->timeLimitMs;
        if (!asked && !ending.timedOut)
            return;
        ::kill(-pid_t(pid), SIGKILL);
        ending.killed = true;
        ending.outgrownAt = asked.value_or(-1);
    };
    // Both pipes are kept empty so that a talkative child never blocks; standard error is only
    // seen between waits, hence the short ones.
    bool firstChunkSeen = false;
    for (;;) {
        stopIfAsked();
        const bool readable = process.waitForReadyRead(25);
        keepTail(errorOutput, process.readAllStandardError());
        const QByteArray chunk = process.readAllStandardOutput();
        if (!chunk.isEmpty() && !firstChunkSeen) {
            firstChunkSeen = true;
            const std::optional<double> fraction = GhostscriptRunner::progressFraction(chunk, totalPage);
            if (fraction && progress)
                progress(*fraction);
        }
        if (!readable && process.state() == QProcess::NotRunning)
            break;
    }
    process.waitForFinished(-1);
    keepTail(errorOutput, process.readAllStandardError());
    return ending;
}

// The limit as the reason gives it: whole minutes, rounded up.
qint64 limitMinutes(qint64 limitMs)
{
    return std::max<qint64>(1, (limitMs + 59999) / 60000);
}

QString exitText(const QProcess &process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("Ghostscript was stopped by a signal");
    return QStringLiteral("Ghostscript exited with status %1").arg(process.exitCode());
}

// What the exited child amounts to. A failed or killed run's output is removed.
void judge(GhostscriptRunner::Outcome &outcome, const QProcess &process, const Ending &ending,
           const QString &input, const QString &output, const QString &temporaryFolder,
           const GhostscriptRunner::Watch *watch)
{
    const bool exitedWell = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (exitedWell && !ending.killed && QFileInfo(output).isFile()) {
        outcome.reason = FailureReason::None;
        // What it says on success (warnings it worked around, fonts substituted) only on request.
        if (!outcome.errorOutput.isEmpty())
            qCDebug(lcEngine).noquote() << QStringLiteral("Ghostscript's output:\n")
                    + QString::fromLocal8Bit(outcome.errorOutput.trimmed());
        return;
    }
    // A failed or killed run leaves a blank or damaged file; never offer it. Never remove the source.
    if (QFileInfo(output) != QFileInfo(input))
        QFile::remove(output);
    if (ending.timedOut) {
        outcome.reason = FailureReason::GhostscriptTimedOut;
        outcome.reasonDetail = QString::number(limitMinutes(watch->timeLimitMs));
        outcome.text = QStringLiteral("Ghostscript did not finish within %1 ms").arg(watch->timeLimitMs);
        qCWarning(lcEngine).noquote() << outcome.text + QStringLiteral("; its last words:\n")
                + QString::fromLocal8Bit(lastLines(outcome.errorOutput, 10));
        return;
    }
    if (ending.killed && ending.outgrownAt >= 0) {
        outcome.reason = FailureReason::NotSmaller;
        outcome.outgrown = true;
        outcome.outgrownAt = ending.outgrownAt;
        outcome.text = QStringLiteral("Ghostscript's output passed %1 bytes").arg(ending.outgrownAt);
        return;
    }
    if (ending.killed) {
        outcome.reason = FailureReason::Stopped;
        outcome.text = QStringLiteral("The compression was stopped");
        return;
    }
    if (exitedWell) {
        outcome.text = QStringLiteral("Ghostscript wrote no output");
    } else {
        outcome.text = exitText(process);
        outcome.reasonDetail = writeProblemOf(QFileInfo(output).absolutePath(), temporaryFolder, outcome.errorOutput,
                                              QFileInfo(input).size());
    }
    outcome.reason = outcome.reasonDetail.isEmpty() ? FailureReason::GhostscriptFailed : FailureReason::CannotWrite;
    qCWarning(lcEngine).noquote() << outcome.text + QStringLiteral("; its last words:\n")
            + QString::fromLocal8Bit(lastLines(outcome.errorOutput, 10));
}

} // namespace

GhostscriptRunner::Outcome GhostscriptRunner::run(const QString &input, const QString &output,
                                              qint64 outputL, qint64 outputW, qint64 totalPage,
                                              const CompressionSettings &settings,
                                              const Progress &progress,
                                              const std::atomic<bool> *stopRequested,
                                              int inputDescriptor, const Watch *watch)
{
    const QString script = Ghostscript::scriptPath();
    if (script.isEmpty()) {
        qCWarning(lcEngine).noquote() << Ghostscript::missingMessage();
        return failed(FailureReason::GhostscriptMissing, QStringLiteral("error 1"));
    }
    const std::optional<QStringList> scriptArguments =
        arguments(input, output, outputL, outputW, settings);
    if (!scriptArguments) {
        const Outcome outcome = failed(FailureReason::GhostscriptFailed, QStringLiteral("The target page size is out of range"));
        qCWarning(lcEngine).noquote() << outcome.text;
        return outcome;
    }

    // Ghostscript leaves its temporary files behind when it is stopped or crashes: they go into a
    // folder of this run only, which goes when the run ends.
    const QString outputFolder = QFileInfo(output).absolutePath();
    const JobFolder temporary(outputFolder);
    if (temporary.path().isEmpty()) {
        Outcome outcome = failed(FailureReason::CannotWrite,
                                 QStringLiteral("Cannot make a temporary folder in %1: %2").arg(outputFolder, temporary.error()));
        outcome.reasonDetail = WriteFailure::text(outputFolder, temporary.error());
        qCWarning(lcEngine).noquote() << outcome.text;
        return outcome;
    }
    if (stopRaised(stopRequested) || (watch && watch->halt.load()))
        return failed(FailureReason::Stopped, QStringLiteral("The compression was stopped"));

    QProcess process;
    setUpChild(process, script, *scriptArguments, temporary.path(), inputDescriptor);
    const qint64 pid = startChild(process);
    if (!process.waitForStarted(-1)) {
        const Outcome outcome = failed(FailureReason::GhostscriptFailed,
                                       QStringLiteral("Cannot start %1: %2").arg(script, process.errorString()));
        qCWarning(lcEngine).noquote() << outcome.text;
        return outcome;
    }
    Outcome outcome;
    outcome.childRan = true;
    const Ending ending = pumpUntilExit(process, pid, stopRequested, watch, output, totalPage, progress,
                                        outcome.errorOutput);
    judge(outcome, process, ending, input, output, temporary.path(), watch);
    return outcome;
}

qint64 GhostscriptRunner::timeLimitMs(qint64 pageCount, qint64 bytes)
{
    // Ghostscript takes about 12 ms a page on text manuals (2 minutes for 10,000 pages) and about
    // a second for 20 MB of scanned pages; ten times that, and never less than two minutes.
    const qint64 scaled = 10 * (12 * std::max<qint64>(pageCount, 0) + std::max<qint64>(bytes, 0) / 20000);
    return std::max<qint64>(120000, scaled);
}

QString GhostscriptRunner::scriptPath(const QUrl &bundleFolder)
{
    QUrl url = bundleFolder;
    QString path = url.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("Contents/Resources/ps2pdfwr"), QUrl::DecodedMode);
    return FileUrl::toPath(url);
}

std::optional<QStringList> GhostscriptRunner::arguments(const QString &input, const QString &output,
                                                      qint64 outputL, qint64 outputW,
                                                      const CompressionSettings &settings)
{
    const QString compatibility = QStringLiteral("-dCompatibilityLevel=1.4");
    const QString pdfSettings = QStringLiteral("-dPDFSETTINGS=");
    if (settings.isAutomatic()) {
        return QStringList{compatibility, pdfSettings + ghostscriptPreset(Quality::Automatic), QStringLiteral("-dNOPAUSE"),
                           QStringLiteral("-dBATCH"), input, output};
    }

    const std::optional<qint64> width = scaledDimension(outputL, settings.pageScale);
    const std::optional<qint64> height = scaledDimension(outputW, settings.pageScale);
    if (!width || !height)
        return std::nullopt;
    return QStringList{compatibility,
                       pdfSettings + ghostscriptPreset(settings.quality),
                       QStringLiteral("-g%1x%2").arg(*width).arg(*height),
                       QStringLiteral("-dPDFFitPage"),
                       QStringLiteral("-dNOPAUSE"),
                       QStringLiteral("-dBATCH"),
                       input,
                       output};
}

std::optional<double> GhostscriptRunner::progressFraction(const QByteArray &firstChunk,
                                                        qint64 totalPage)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(firstChunk);
    if (decoder.hasError() || !text.contains(QStringLiteral("Page")))
        return std::nullopt;
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    return double(strictInteger(pieces.at(1))) / double(totalPage);
}
