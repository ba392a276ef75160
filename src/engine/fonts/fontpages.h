#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <set>
#include <vector>

class QPDF;

// Which pages draw the font programs a rewrite changed: only those can look or read differently.
namespace FontPages {

struct Pages
{
    // Pages (zero-based) that draw one of the programs: through their fonts, the forms, patterns,
    // soft masks and Type 3 glyphs they draw, or their annotations' appearances.
    std::vector<bool> drawing;
    // Of those, few that together draw every program, the pages drawing most of them first: a
    // program draws the same wherever it is used, so these show a fault in it without
    // rendering every page.
    std::vector<bool> sampled;
};

// Throws what libqpdf throws on a page tree it cannot read.
Pages find(QPDF &pdf, const std::set<QPDFObjGen> &programs);

} // namespace FontPages
