#include "base/savedcopy.h"

#include "base/baselog.h"
#include "base/fileurl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString prefix = QStringLiteral("Brimlow-");

// The longest file name Linux file systems take, in bytes.
constexpr qsizetype nameLimit = 255;

// `lead` followed by `name`, its stem cut at a character boundary when the whole would not fit in
// nameLimit bytes of UTF-8; the extension stays, so the copy still opens as a PDF.
QString fittedName(const QString &lead, const QString &name)
{
    const QString whole = lead + name;
    if (whole.toUtf8().size() <= nameLimit)
        return whole;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool shortExtension = dot > 0 && name.size() - dot <= 16;
    const QString extension = shortExtension ? name.mid(dot) : QStringLiteral(".pdf");
    const QStringView stem = shortExtension ? QStringView(name).left(dot) : QStringView(name);
    qsizetype room = nameLimit - lead.toUtf8().size() - extension.toUtf8().size();
    qsizetype kept = 0;
    while (kept < stem.size()) {
        const bool pair = stem.at(kept).isHighSurrogate() && kept + 1 < stem.size()
            && stem.at(kept + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(stem.at(kept), stem.at(kept + 1))
                                   : char32_t(stem.at(kept).unicode());
        const qsizetype bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes > room)
            break;
        room -= bytes;
        kept += pair ? 2 : 1;
    }
    return lead + stem.left(kept).toString() + extension;
}

QUrl withName(const QUrl &folder, const QString &name)
{
    QString path = folder.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl candidate = folder;
    candidate.setPath(path + name, QUrl::DecodedMode);
    return candidate;
}

// The mode a copy of `original` is created with: its read and write bits at most, as cp gives
// (the umask takes its part, as for any new file). Without an original to look at, the copy is
// its owner's only.
mode_t copyMode(const QString &original)
{
    struct stat status = {};
    if (original.isEmpty() || ::stat(QFile::encodeName(original).constData(), &status) != 0)
        return 0600;
    return status.st_mode & 0666;
}

bool existsAt(const QUrl &candidate)
{
    // exists() follows links, so a link to nowhere would look free; the copy could never be
    // created there (it refuses to go through links) and the save would fail.
    const QFileInfo entry(FileUrl::toPath(candidate));
    return entry.exists() || entry.isSymLink();
}

// 0 once all of `data` is written to `fd`, else the system's error.
int writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t written = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += written;
    }
    return 0;
}


} // namespace

namespace SavedCopy {

QUrl chooseTarget(const QUrl &folder, const QUrl &source)
{
    const QString name = source.fileName(QUrl::FullyDecoded);
    QUrl candidate = withName(folder, fittedName(prefix, name));
    for (quint64 n = 0; existsAt(candidate); ++n)
        candidate = withName(folder, fittedName(prefix + QString::number(n) + QLatin1Char('-'), name));
    return candidate;
}

bool copyExclusive(const QString &from, const QString &to, const QString &original, QString *error)
{
    const auto tell = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile source(from);
    if (from.isEmpty() || to.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        qCWarning(lcBase).noquote() << "Cannot read" << from << "to copy it:" << source.errorString();
        return tell(QCoreApplication::translate("SavedCopy", "the compressed copy cannot be read (%1)")
                        .arg(source.errorString()));
    }

    // O_EXCL keeps a file that appeared since the caller looked. The mode is the new file's from
    // its creation on: never readable by more people than the original, not even for a moment.
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          copyMode(original));
    QFile target;
    if (fd < 0 || !target.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : target.errorString();
        if (fd >= 0) {
            ::close(fd);
            QFile::remove(to);
        }
        qCInfo(lcBase).noquote() << "Cannot create" << to << ":" << why;
        return tell(why);
    }

    const auto fail = [&target, &tell, &to](const QString &why) {
        qCWarning(lcBase).noquote() << "Cannot write the copy" << to << ":" << why << "- nothing is left of it";
        target.close();
        QFile::remove(to);
        return tell(why);
    };

    // Written on the descriptor itself: QFile does not always keep the system's reason for a
    // failed write, and a full disk must be named as one.
    constexpr qint64 chunkSize = 256 * 1024;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty())
            return fail(source.errorString());
        if (const int error = writeAll(target.handle(), chunk))
            return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (source.error() != QFileDevice::NoError)
        return fail(source.errorString());
    if (::fsync(target.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    target.close();
    if (target.error() != QFileDevice::NoError)
        return fail(target.errorString());
    return true;
}

QString saveCopy(const QString &output, const QUrl &folder, const QUrl &source, QString *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = FileUrl::toPath(chooseTarget(folder, source));
        if (copyExclusive(output, target, FileUrl::toPath(source), error))
            return target;
        const QFileInfo taken(target);
        if (!taken.exists() && !taken.isSymLink())
            return QString();
    }
    return QString();
}

} // namespace SavedCopy
