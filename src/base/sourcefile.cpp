#include "base/sourcefile.h"

#include "base/fileurl.h"

#include <QFileInfo>

namespace SourceFile {

bool hasPdfExtension(const QUrl &url)
{
    const QString lastComponent = FileUrl::absoluteText(url).section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && lastComponent.mid(dot + 1).contains(QStringLiteral("pdf"));
}

QString nameProblem(const QUrl &url)
{
    if (FileUrl::hasUndecodableName(url))
        return QStringLiteral("The file name is not valid UTF-8; rename the file to compress it.");
    return QString();
}

std::optional<qint64> regularFileSize(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    return info.size();
}

} // namespace SourceFile
