/*
 * Holds the names of temporary files and folders in one place, both for making and for recognising
 * them. The matchers build their patterns from the same suffixes and templates that the makers
 * use, so a changed name stays recognised without a second edit.
 */
#include "base/temporarynames.h"

#include <QRegularExpression>

namespace TemporaryNames {

namespace {

// mkdtemp needs six X at the end of its template; the count in randomPattern must stay equal to
// this length.
const QString randomPart = QStringLiteral("XXXXXX");
// What mkdtemp, mkostemp and QTemporaryDir put in place of randomPart.
const QString randomPattern = QStringLiteral("[A-Za-z0-9]{6}");

// Swaps the X part for the pattern and anchors both ends: "job-XXXXXX" accepts "job-a1B2c3" but
// not "job-a1B2c3d".
bool matchesTemplate(const QString &entryName, const QString &folderTemplate)
{
    const QString prefix = folderTemplate.chopped(randomPart.size());
    const QRegularExpression made(QLatin1Char('^') + QRegularExpression::escape(prefix) + randomPattern
                                  + QLatin1Char('$'));
    return made.match(entryName).hasMatch();
}

} // namespace

const QStringList &outputSuffixes()
{
    static const QStringList suffixes{QString(),
                                      QStringLiteral(".unlocked"),
                                      QStringLiteral(".prepared"),
                                      QStringLiteral(".images"),
                                      QStringLiteral(".ghostscript"),
                                      QStringLiteral(".ghostscript-pass"),
                                      QStringLiteral(".fit"),
                                      QStringLiteral(".fit-step")};
    return suffixes;
}

QString partialSuffix()
{
    return QStringLiteral(".partial-");
}

QString jobFolderTemplate()
{
    return QStringLiteral("job-") + randomPart;
}

QString dragFolderTemplate()
{
    return QStringLiteral("drag-") + randomPart;
}

QString runFolderTemplate()
{
    return QStringLiteral("brimlow-pdf-compressor-") + randomPart;
}

bool isOutput(const QString &entryName)
{
    // Built once, on the first call, from the list above. The empty suffix lets plain "output.pdf"
    // through; "output12.fit.pdf.partial-a1B2c3" matches as well, while "output01.pdf" does not,
    // since a number has no leading zero.
    static const QRegularExpression made([] {
        QStringList suffixes;
        for (const QString &suffix : outputSuffixes())
            suffixes.append(QRegularExpression::escape(suffix));
        return QStringLiteral("^output(?:0|[1-9][0-9]*)?(?:%1)\\.pdf(?:%2%3)?$")
            .arg(suffixes.join(QLatin1Char('|')), QRegularExpression::escape(partialSuffix()), randomPattern);
    }());
    return made.match(entryName).hasMatch();
}

bool isJobFolder(const QString &entryName)
{
    return matchesTemplate(entryName, jobFolderTemplate());
}

bool isDragFolder(const QString &entryName)
{
    return matchesTemplate(entryName, dragFolderTemplate());
}

bool isRunFolder(const QString &entryName)
{
    return matchesTemplate(entryName, runFolderTemplate());
}

} // namespace TemporaryNames
