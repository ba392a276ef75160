/*
 * Finds the ps2pdfwr script, trying the bundle before PATH, and words the message for when neither
 * has it. The lookup runs afresh on each call, so nothing is cached here.
 */
#include "engine/ghostscript/ghostscript.h"

#include "base/bundle.h"
#include "engine/ghostscript/ghostscriptrunner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace Ghostscript {

QString scriptPath()
{
    const QString inBundle = GhostscriptRunner::scriptPath(Bundle::folderUrl());
    // exists() follows the link: a dangling one counts as absent.
    if (!inBundle.isEmpty() && QFileInfo::exists(inBundle))
        return inBundle;
    // Gives an empty string when PATH has no such executable, which callers take as Ghostscript
    // missing.
    return QStandardPaths::findExecutable(QStringLiteral("ps2pdfwr"));
}

QString missingMessage()
{
    return QCoreApplication::translate("Ghostscript", "Ghostscript is missing: install the ghostscript package.");
}

QString missingDetails()
{
    return QCoreApplication::translate(
        "Ghostscript",
        "PDF documents are made smaller with Ghostscript's ps2pdfwr, which is not on this system. "
        "Install it with \"sudo apt install ghostscript\" (or your system's package manager), "
        "then start Brimlow PDF Compressor again.");
}

} // namespace Ghostscript
