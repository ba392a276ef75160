#include "cli/runfolder.h"

#include "base/leftovers.h"
#include "base/temporarynames.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFolder(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A descriptor on the entry `name` of `parentFd` when it is a folder of this user's, never through
// a link; -1 otherwise.
int openOwnFolderAt(int parentFd, const QByteArray &name)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat folder = {};
    if (::fstat(fd, &folder) != 0 || folder.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

RunFolder::RunFolder(const QString &parent)
{
    removeDeadFolders(parent);
    // Another run's clean-up may find a new folder before its lock is held, and remove it: then
    // another one is made.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (make(parent) || !m_error.isEmpty())
            return;
    }
    m_error = QCoreApplication::translate("RunFolder", "every folder made was removed at once");
}

RunFolder::~RunFolder()
{
    if (m_lock < 0)
        return;
    const QFileInfo folder(m_path);
    const int parentFd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd >= 0) {
        Leftovers::removeTreeAt(parentFd, QFile::encodeName(folder.fileName()));
        ::close(parentFd);
    }
    ::close(m_lock);
}

// Makes and locks a new folder. False with an error when none can be made, false without one when
// the new folder was removed before its lock was held.
bool RunFolder::make(const QString &parent)
{
    QByteArray name = QFile::encodeName(parent + QLatin1Char('/') + TemporaryNames::runFolderTemplate());
    // mkdtemp makes it 0700: the copies of documents in it are for nobody else.
    if (!::mkdtemp(name.data())) {
        m_error = systemError(errno);
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Waits while a clean-up holds the lock: that one found the folder first, and removes it.
    struct stat held = {};
    struct stat named = {};
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0
        || ::lstat(name.constData(), &named) != 0 || !sameFolder(held, named)) {
        if (fd >= 0)
            ::close(fd);
        // Still empty when it is still there.
        ::rmdir(name.constData());
        return false;
    }
    m_lock = fd;
    m_path = QFile::decodeName(name);
    return true;
}

void RunFolder::removeDeadFolders(const QString &parent)
{
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    for (const QByteArray &entryName : Leftovers::entriesAt(parentFd)) {
        if (!TemporaryNames::isRunFolder(QFile::decodeName(entryName)))
            continue;
        const int fd = openOwnFolderAt(parentFd, entryName);
        if (fd < 0)
            continue;
        // The lock is free only when the run that made the folder is gone.
        struct stat held = {};
        struct stat named = {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
            && ::fstatat(parentFd, entryName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFolder(held, named))
            Leftovers::removeTreeAt(parentFd, entryName);
        ::close(fd);
    }
    ::close(parentFd);
}
