/*
 * Opens the source read-only, accepts it only if it is a regular file, and closes it on
 * destruction. A failure is logged and leaves the descriptor at -1, so isOpen() must be checked
 * before the descriptor or either path is used.
 */
#include "engine/job/openedsource.h"

#include "engine/enginelog.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedSource::OpenedSource(const QString &path)
{
    // Non-blocking only while looking: opening a pipe must not wait for a writer.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        qCWarning(lcEngine).noquote()
            << QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    struct stat info = {};
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0
        || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // The message is built before the close, which could overwrite errno.
        qCWarning(lcEngine).noquote()
            << QStringLiteral("cannot read %1: %2")
                   .arg(path, S_ISREG(info.st_mode) ? QString::fromLocal8Bit(std::strerror(errno))
                                                    : QStringLiteral("not a regular file"));
        ::close(m_fd);
        // Keeps the destructor from closing the same number twice.
        m_fd = -1;
        return;
    }
    m_size = info.st_size;
}

OpenedSource::~OpenedSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
