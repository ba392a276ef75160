#include "base/leftovers.h"

#include "base/temporarynames.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Leftovers {

namespace {

// Ghostscript writes its files flat, so a deeper tree is not the program's.
constexpr int deepest = 16;

void removeTreeAt(int parentFd, const QByteArray &name, int depth)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    for (const QByteArray &entryName : entriesAt(fd)) {
        struct stat entry = {};
        if (::fstatat(fd, entryName.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode))
            ::unlinkat(fd, entryName.constData(), 0);
        else if (depth < deepest)
            removeTreeAt(fd, entryName, depth + 1);
    }
    ::close(fd);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

} // namespace

QList<QByteArray> entriesAt(int folderFd)
{
    QList<QByteArray> names;
    const int listFd = ::dup(folderFd);
    if (listFd < 0)
        return names;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return names;
    }
    // A duplicate shares the read position: an earlier listing of the folder left it at the end.
    ::rewinddir(listing);
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..")
            names.append(entryName);
    }
    ::closedir(listing);
    return names;
}

void removeOutputAt(int folderFd, const QByteArray &entryName)
{
    if (!TemporaryNames::isOutput(QFile::decodeName(entryName)))
        return;
    // unlinkat() never follows a link nor removes a folder; a pipe or a device stays too.
    struct stat entry = {};
    if (::fstatat(folderFd, entryName.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
        ::unlinkat(folderFd, entryName.constData(), 0);
}

void removeTreeAt(int parentFd, const QByteArray &name)
{
    removeTreeAt(parentFd, name, 0);
}

void removeAllAt(int folderFd)
{
    for (const QByteArray &entryName : entriesAt(folderFd)) {
        const QString decoded = QFile::decodeName(entryName);
        if (TemporaryNames::isJobFolder(decoded) || TemporaryNames::isDragFolder(decoded))
            removeTreeAt(folderFd, entryName);
        else
            removeOutputAt(folderFd, entryName);
    }
}

} // namespace Leftovers
