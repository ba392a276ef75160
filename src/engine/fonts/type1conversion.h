#pragma once

#include "engine/fonts/fontchanges.h"

#include <QString>

#include <atomic>

class QPDF;

// Embedded Type 1 font programs rewritten as bare CFF (/FontFile3, /Subtype /Type1C) by Adobe's
// font tool `tx`: the same glyphs, names, hints and built-in encoding, a third to a quarter of
// the bytes, since an encrypted Type 1 program hardly deflates.
namespace Type1Conversion {

// The converter and how long one font may take it.
struct Tool
{
    QString program;
    int timeLimitMs = 5000;
    // Where the fonts are written for it: a private folder made in this one (the job's working
    // folder); empty, in the system's temporary folder.
    QString workFolder = {};
};

// Where Debian's afdko-bin installs tx (outside PATH), or nothing when it is not installed.
QString installedTool();

// Converts every Type 1 program that a font descriptor's /FontFile holds, each once however many
// descriptors share it, keeping a conversion only when it stores smaller. The descriptors then
// name the new program as /FontFile3; the fonts stay /Type1. Fonts tx cannot convert stay as
// they were, with tx's words in `notes`. Checks `stopRequested` between fonts and while tx runs.
FontChanges convert(QPDF &pdf, const std::atomic<bool> *stopRequested, const QString &workFolder = {});
FontChanges convert(QPDF &pdf, const std::atomic<bool> *stopRequested, const Tool &tool);

} // namespace Type1Conversion
