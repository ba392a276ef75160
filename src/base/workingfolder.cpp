#include "base/workingfolder.h"

#include "base/baselog.h"
#include "base/leftovers.h"
#include "base/settinginfo.h"
#include "base/temporarynames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WorkingFolder {

namespace {

struct Claim
{
    QMutex lock;
    bool claimed = false;
    // Open on the shared folder while this program holds its lock; -1 otherwise.
    int sharedLock = -1;
    // This program's own subfolder when another one holds the shared folder.
    QString subfolder;
};

Claim &claimState()
{
    static Claim state;
    return state;
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Makes `folder` (and its parent when missing) with mode 0700, and gives an existing one that mode.
bool makePrivateFolder(const QString &folder)
{
    const QByteArray name = native(folder);
    // Made 0700 from the start: never open to others, not even for a moment.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (errno != ENOENT || !QDir().mkpath(QFileInfo(folder).absolutePath()))
            return false;
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    if (!QFileInfo(folder).isDir())
        return false;
    // Outputs are copies of the user's documents: nobody else may read them.
    return ::chmod(name.constData(), 0700) == 0;
}

// A descriptor for the folder at `path`, or -1.
int openFolder(const QString &path)
{
    return ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A descriptor holding the exclusive lock of `folder`, or -1 when another program holds it.
int lockFolder(const QString &folder)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return -1;
    // The lock goes with the descriptor: a killed or crashed program gives it up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `fd` still refers to the folder at `folder`, not to one deleted since.
bool refersTo(int fd, const QString &folder)
{
    struct stat held = {};
    struct stat current = {};
    return ::fstat(fd, &held) == 0 && ::stat(native(folder).constData(), &current) == 0
        && held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

// The executable's file name of /proc/<process>, or, when that link cannot be read, the kernel's
// short name (at most 15 bytes), flagged by `shortName`.
QByteArray executableName(const QByteArray &process, bool *shortName)
{
    *shortName = false;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + process + "/exe").constData(), buffer, sizeof buffer);
    if (length > 0 && length < ssize_t(sizeof buffer)) {
        QByteArray target(buffer, length);
        // A program rebuilt or updated while it runs.
        if (target.endsWith(" (deleted)"))
            target.chop(10);
        return target.mid(target.lastIndexOf('/') + 1);
    }
    QFile comm(QString::fromLatin1("/proc/" + process + "/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QByteArray();
    *shortName = true;
    return comm.readAll().trimmed();
}

// Whether `pid` is a live process running this program.
bool isRunningInstance(pid_t pid)
{
    if (pid == ::getpid())
        return true;
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    bool ownShort = false;
    bool theirShort = false;
    const QByteArray own = executableName("self", &ownShort);
    const QByteArray theirs = executableName(QByteArray::number(pid), &theirShort);
    if (own.isEmpty() || theirs.isEmpty())
        return false;
    if (ownShort || theirShort)
        return own.left(15) == theirs.left(15);
    return own == theirs;
}

bool isProcessIdName(const QString &entryName)
{
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,9}$"));
    return digits.match(entryName).hasMatch();
}

// Removes the temporary outputs directly in the folder open as `folderFd`.
void removeOutputsAt(int folderFd)
{
    for (const QByteArray &entryName : Leftovers::entriesAt(folderFd))
        Leftovers::removeOutputAt(folderFd, entryName);
}

// Runs `removal` on `folder` opened as a descriptor; a folder that cannot be opened is left as it is.
void removeIn(const QString &folder, void (*removal)(int folderFd))
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return;
    removal(fd);
    ::close(fd);
}

// Subfolders of programs that are gone: their outputs go, then the folder when nothing else is left.
void removeDeadSubfolders(const QString &shared)
{
    const int sharedFd = openFolder(shared);
    if (sharedFd < 0)
        return;
    const QStringList entries =
        QDir(shared).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &entry : entries) {
        if (!isProcessIdName(entry) || isRunningInstance(pid_t(entry.toLongLong())))
            continue;
        const QByteArray name = native(entry);
        const int fd = ::openat(sharedFd, name.constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        Leftovers::removeAllAt(fd);
        ::close(fd);
        ::unlinkat(sharedFd, name.constData(), AT_REMOVEDIR);
    }
    ::close(sharedFd);
}

QString folderOf(const QString &shared, const QString &subfolder)
{
    if (shared.isEmpty() || subfolder.isEmpty())
        return shared;
    return shared + QLatin1Char('/') + subfolder;
}

QString ownSubfolderName()
{
    return QString::number(::getpid());
}

// The shared folder, made private to this user; empty, and logged, when it cannot be.
QString privateSharedPath()
{
    const QString shared = sharedPath();
    if (shared.isEmpty() || !makePrivateFolder(shared)) {
        qCWarning(lcBase).noquote() << "The working folder" << shared << "cannot be made private:"
                                    << QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    return shared;
}

} // namespace

QString name()
{
    return QStringLiteral("com.brimlow.") + SettingInfo::appName();
}

QString sharedPath()
{
    const QStringList dataHomes = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    if (dataHomes.isEmpty() || dataHomes.first().isEmpty())
        return QString();
    return dataHomes.first() + QLatin1Char('/') + name();
}

QString path()
{
    Claim &state = claimState();
    QMutexLocker locker(&state.lock);
    return folderOf(sharedPath(), state.subfolder);
}

QUrl url()
{
    const QString folder = path();
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
}

bool ensureExists()
{
    const QString shared = privateSharedPath();
    if (shared.isEmpty())
        return false;
    Claim &state = claimState();
    QMutexLocker locker(&state.lock);
    if (state.claimed && state.sharedLock >= 0 && !refersTo(state.sharedLock, shared)) {
        // The folder was deleted and made anew: its lock must be taken again, and when another
        // program got it first, this one moves to a subfolder.
        ::close(state.sharedLock);
        state.sharedLock = lockFolder(shared);
        if (state.sharedLock < 0)
            state.subfolder = ownSubfolderName();
    }
    return state.subfolder.isEmpty() || makePrivateFolder(folderOf(shared, state.subfolder));
}

bool claim()
{
    const QString shared = privateSharedPath();
    if (shared.isEmpty())
        return false;
    Claim &state = claimState();
    {
        QMutexLocker locker(&state.lock);
        if (state.claimed)
            return true;
        state.claimed = true;
        state.sharedLock = lockFolder(shared);
        if (state.sharedLock >= 0) {
            // Holding the lock means no other program writes here: what is left came from a run
            // that was killed or crashed.
            Leftovers::removeAllAt(state.sharedLock);
        } else {
            state.subfolder = ownSubfolderName();
            // A subfolder of this very id can only be a dead run's.
            removeIn(folderOf(shared, state.subfolder), Leftovers::removeAllAt);
        }
    }
    removeDeadSubfolders(shared);
    return ensureExists();
}

void release()
{
    removeTemporaryOutputs();
    Claim &state = claimState();
    QMutexLocker locker(&state.lock);
    if (!state.subfolder.isEmpty())
        ::rmdir(native(folderOf(sharedPath(), state.subfolder)).constData());
    if (state.sharedLock >= 0)
        ::close(state.sharedLock);
    state.sharedLock = -1;
}

void removeTemporaryOutputs()
{
    const QString folder = path();
    if (!folder.isEmpty())
        removeIn(folder, removeOutputsAt);
}

QString makeJobFolder(const QString &parent, QString *error)
{
    QByteArray name = native(parent + QLatin1Char('/') + TemporaryNames::jobFolderTemplate());
    // mkdtemp makes it 0700: Ghostscript's pieces of the document are for nobody else.
    if (parent.isEmpty() || !::mkdtemp(name.data())) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(parent.isEmpty() ? ENOENT : errno));
        return QString();
    }
    return QFile::decodeName(name);
}

void removeJobFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (!TemporaryNames::isJobFolder(folder.fileName()))
        return;
    const int parentFd = openFolder(folder.path());
    if (parentFd < 0)
        return;
    Leftovers::removeTreeAt(parentFd, native(folder.fileName()));
    ::close(parentFd);
}

} // namespace WorkingFolder
