#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <set>
#include <string>
#include <vector>

class QPDF;

// Whether rewritten fonts still read as they did. Pages draw the same codes after a rewrite of
// their font programs, and a simple font's widths come from its dictionary, so a page's text can
// only change where a font maps a code to other text. Each simple font with an embedded program
// shows all 256 codes on a page of its own, before the rules and after, each code on its own
// labelled line; Poppler must read both documents alike, page for page. The pages that draw
// only programs proven so need not have their text read again.
class FontTextProof
{
public:
    // Before any rule changes `pdf`.
    static FontTextProof before(QPDF &pdf);

    // After the rules: those of `changedPrograms` that every font drawing them reads as before.
    // A program also drawn by a font not seen before (a direct dictionary, a composite font) is
    // not proven. Never throws: what cannot be read proves nothing.
    std::set<QPDFObjGen> provenPrograms(QPDF &pdf, const std::set<QPDFObjGen> &changedPrograms) const;

private:
    std::vector<QPDFObjGen> m_fonts; // indirect simple fonts with an embedded program
    std::string m_before;            // a page for each of them, as they were (drawnFonts)
};
