#pragma once

#include "engine/fonts/fontchanges.h"
#include "engine/fonts/fontpages.h"

#include <QString>

#include <atomic>

class QPDF;

// The font programs of a document rewritten losslessly, in order: Type 1 programs converted to
// CFF, subsets of one font merged into one program, whole fonts subset to the glyphs drawn.
// Content streams, encodings and widths stay as they are; each change is kept only when smaller.
namespace FontRewrites {

struct Report
{
    FontChanges converted;
    FontChanges merged;
    FontChanges subset;
    // The pages that draw a program any of them changed.
    FontPages::Pages pages;
    // Of those, the pages whose text must be read again: they draw a program whose fonts were not
    // proven to read as before (FontTextProof).
    std::vector<bool> textPages;
    // A rule failed part-way, or the pages could not be traced: what changed is not known, and
    // every page must be checked.
    bool pagesUnknown = false;
    bool stopped = false;

    bool changedAny() const
    {
        return pagesUnknown || converted.changedAny() || merged.changedAny() || subset.changedAny();
    }
    // "3 converted to CFF (90000 to 30000 bytes), 2 subset (400000 to 30000 bytes)", for
    // reports: each rule on its own, since one may rewrite what another made.
    QString summary() const;
};

// Rewrites the fonts of `pdf` in memory; the caller writes it. Checks `stopRequested` between
// fonts; a stopped report leaves the document half rewritten, for the caller to drop.
// Font programs are written for the converter in a private folder made in `workFolder` (the
// job's working folder; empty: the system's temporary folder).
Report rewrite(QPDF &pdf, const std::atomic<bool> *stopRequested, const QString &workFolder = {});

} // namespace FontRewrites
