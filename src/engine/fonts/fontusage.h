#pragma once

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <atomic>
#include <map>
#include <set>
#include <vector>

class QPDF;

// Which character codes each font of a document is shown with, read from every content stream
// that can draw text: pages, their forms (nested), Type 3 glyph procedures, annotation
// appearances and tiling patterns.
namespace FontUsage {

struct Codes
{
    // Bytes for a simple font; for a Type0 font with an Identity CMap, its two-byte codes (CIDs).
    std::set<unsigned> codes;
    // Shown through a CMap this reading does not decode, or with a code cut short.
    bool unknown = false;
    // Named by a form's default appearance: a viewer may redraw field text with any glyph.
    bool allGlyphs = false;
};

struct Usage
{
    // Per font dictionary, indirect ones by their object.
    std::map<QPDFObjGen, Codes> fonts;
    // Fonts that are direct objects: they cannot be told apart, so their programs are left alone.
    std::vector<QPDFObjectHandle> directFonts;
    // False when a content stream could not be read whole (damaged, past the bound): any font may
    // then be shown with any code.
    bool complete = true;
    bool stopped = false;
};

// Reads the document's content streams. Throws nothing but libqpdf's own errors on a damaged
// object tree (which leave `complete` false) are caught.
Usage collect(QPDF &pdf, const std::atomic<bool> *stopRequested = nullptr);

// The two-byte codes of a Type0 font with an Identity CMap, or every byte of a simple font, as
// `font` decodes `shown`; adds them to `codes`.
void addShown(QPDFObjectHandle font, const std::string &shown, Codes &codes);

} // namespace FontUsage
