/*
 * Reads the first line of a file or of standard input into a buffer and turns it into a Password.
 * Every failure comes back in the same Result, as an empty Password beside a translated sentence.
 * The descriptor and the buffer are each left to a scope guard, so an early return needs no
 * clean-up of its own.
 */
#include "cli/passwordfile.h"

#include "cli/printedtext.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace PasswordFile {

namespace {

const QString standardInputName = QStringLiteral("-");

QString tr(const char *text)
{
    return QCoreApplication::translate("PasswordFile", text);
}

QString shownName(const QString &path)
{
    // The name goes into a message meant for printing, so control characters in a path are escaped
    // first.
    return path == standardInputName ? tr("standard input") : PrintedText::escaped(path);
}

Result failure(const QString &text)
{
    return {Password(), text};
}

Result readError(const QString &path, int error)
{
    return failure(tr("--password-file: cannot read %1: %2.")
                       .arg(shownName(path), QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

Result read(const QString &path)
{
    const bool standardInput = path == standardInputName;
    const int fd = standardInput ? STDIN_FILENO : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return readError(path, errno);
    // Standard input was not opened here, so it stays open for whoever reads on from it.
    const auto closeFile = qScopeGuard([fd, standardInput] {
        if (!standardInput)
            ::close(fd);
    });

    QByteArray line;
    // Room for the longest line up front: the buffer never moves, so no copy is left unwiped.
    line.reserve(longestPassword + 1);
    const auto wipeLine = qScopeGuard([&line] { Password::wipe(line); });
    // A byte at a time, so that nothing past the line is taken from a pipe.
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(fd, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return readError(path, errno);
        // End of input closes the line just as a newline does, so a file without a final newline
        // works.
        if (count == 0 || byte == '\n')
            break;
        // Checked before appending: 1024 bytes fit and one more fails, a closing "\r" included.
        if (line.size() == longestPassword)
            return failure(tr("--password-file: the first line of %1 is too long for a password.")
                               .arg(shownName(path)));
        line.append(byte);
    }
    // One "\r" at most is dropped: "abc\r\n" gives "abc". Spaces stay part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return failure(tr("--password-file: the first line of %1 holds no password.").arg(shownName(path)));
    return {Password(line), QString()};
}

} // namespace PasswordFile
