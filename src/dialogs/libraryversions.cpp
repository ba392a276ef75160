/*
 * Collects the names and versions of the libraries in use, mostly by asking each one at run time,
 * so that the answer is about the library loaded and not the headers compiled against.
 */
#include "dialogs/libraryversions.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <openjpeg.h>
#include <poppler-version.h>
#include <qpdf/QPDF.hh>

#include <QtGlobal>

namespace {

// FreeType tells its version only through a library instance.
QString freeTypeVersion()
{
    FT_Library library = nullptr;
    // With no instance to ask, the version of the headers stands in; it can differ from the loaded
    // library's.
    if (FT_Init_FreeType(&library) != 0)
        return QStringLiteral("%1.%2.%3").arg(FREETYPE_MAJOR).arg(FREETYPE_MINOR).arg(FREETYPE_PATCH);
    FT_Int major = 0;
    FT_Int minor = 0;
    FT_Int patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    // The instance was made only for this question and is released before returning.
    FT_Done_FreeType(library);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

} // namespace

QList<LibraryVersions::Library> LibraryVersions::linked()
{
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion())},
        {QStringLiteral("libqpdf"), QString::fromStdString(QPDF::QPDFVersion())},
        {QStringLiteral("Poppler"), QString::fromStdString(poppler::version_string())},
        {QStringLiteral("HarfBuzz"), QString::fromLatin1(hb_version_string())},
        {QStringLiteral("FreeType"), freeTypeVersion()},
        {QStringLiteral("OpenJPEG"), QString::fromLatin1(opj_version())},
    };
}
