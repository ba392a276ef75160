/*
 * Decides from a file's URL and its file system entry, without opening it, whether it can be
 * taken. The tests run in a fixed order and the first that fails names the refusal. The size is
 * set only after the last one, so callers can read a set size as acceptance.
 */
#include "base/sourcefile.h"

#include "base/fileurl.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace SourceFile {

Intake check(const QUrl &url)
{
    Intake intake;
    const auto refuse = [&intake](Refusal refusal) {
        intake.refusal = refusal;
        return intake;
    };
    // Both name tests come before the conversion to a path, so what they refuse leaves with an
    // empty path.
    if (FileUrl::hasUndecodableName(url))
        return refuse(Refusal::NameNotUtf8);
    if (FileUrl::hasEncodedSlash(url))
        return refuse(Refusal::EncodedSlash);
    intake.path = url.isLocalFile() ? FileUrl::toPath(url) : QString();
    if (intake.path.isEmpty())
        return refuse(Refusal::NotLocal);
    // QFileInfo follows links: a dangling one counts as missing, and one to a regular file passes
    // with its target's size.
    const QFileInfo info(intake.path);
    if (!info.exists())
        return refuse(Refusal::Missing);
    if (!hasPdfExtension(url))
        return refuse(Refusal::NotPdf);
    if (!info.isFile())
        return refuse(Refusal::NotRegular);
    intake.size = info.size();
    return intake;
}

QString refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::NameNotUtf8:
        return QCoreApplication::translate("SourceFile",
                                           "The file name is not valid UTF-8; rename the file to compress it.");
    case Refusal::EncodedSlash:
        return QCoreApplication::translate("SourceFile",
                                           "The address holds an encoded slash (%2F), which no file name can hold.");
    case Refusal::NotLocal:
        return QCoreApplication::translate("SourceFile", "Not a local file.");
    case Refusal::Missing:
        return QCoreApplication::translate("SourceFile", "No such file.");
    case Refusal::NotPdf:
        return QCoreApplication::translate("SourceFile", "The name does not end in .pdf.");
    case Refusal::NotRegular:
        return QCoreApplication::translate("SourceFile", "Not a regular file.");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

bool hasPdfExtension(const QUrl &url)
{
    const QString lastComponent = FileUrl::absoluteText(url).section(QLatin1Char('/'), -1);
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    // Above 0, not -1, so a bare ".pdf" with nothing before the dot is refused too. "Report.PDF"
    // has its dot at 6 and compares "PDF".
    return dot > 0 && lastComponent.mid(dot + 1).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

} // namespace SourceFile
