#include "savedcopy.h"

#include "fileurl.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString prefix = QStringLiteral("Brimlow-");

QUrl withName(const QUrl &folder, const QString &name)
{
    QString path = folder.path(QUrl::FullyDecoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl candidate = folder;
    candidate.setPath(path + name, QUrl::DecodedMode);
    return candidate;
}

bool existsAt(const QUrl &candidate)
{
    // exists() follows links, so a link to nowhere would look free; the copy could never be
    // created there (it refuses to go through links) and the save would fail.
    const QFileInfo entry(FileUrl::toPath(candidate));
    return entry.exists() || entry.isSymLink();
}

} // namespace

namespace SavedCopy {

QUrl chooseTarget(const QUrl &folder, const QUrl &source)
{
    const QString name = source.fileName(QUrl::FullyDecoded);
    QUrl candidate = withName(folder, prefix + name);
    for (quint64 n = 0; existsAt(candidate); ++n)
        candidate = withName(folder, prefix + QString::number(n) + QLatin1Char('-') + name);
    return candidate;
}

bool copyExclusive(const QString &from, const QString &to)
{
    QFile source(from);
    if (from.isEmpty() || to.isEmpty() || !source.open(QIODevice::ReadOnly))
        return false;

    // NewOnly creates the file with O_EXCL: a file that appeared since the caller looked is kept.
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;

    const auto fail = [&target] {
        target.close();
        target.remove();
        return false;
    };

    constexpr qint64 chunkSize = 256 * 1024;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(chunkSize);
        if (chunk.isEmpty() || target.write(chunk) != chunk.size())
            return fail();
    }
    if (source.error() != QFileDevice::NoError || !target.flush())
        return fail();
    target.close();
    if (target.error() != QFileDevice::NoError)
        return fail();
    return true;
}

} // namespace SavedCopy
