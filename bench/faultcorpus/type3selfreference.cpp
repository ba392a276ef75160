/*
 * Writes a PDF whose Type 3 font leads back to itself in two ways. selfReferencingFont closes both
 * loops through resource dictionaries that name the font, and writeType3SelfReference adds a short
 * text in that font to each page, alternating between the loops.
 */
#include "faultcorpus/faultwriters.h"
#include "faultcorpus/basedocument.h"

#include <qpdf/QPDFPageObjectHelper.hh>

namespace FaultCorpus {

namespace {

QPDFObjectHandle stream(QPDF &pdf, const std::string &data, const std::string &dictionary = "<< >>")
{
    QPDFObjectHandle made = QPDFObjectHandle::newStream(&pdf, data);
    // Entries are added one by one, so that what the new stream's dictionary already holds is
    // kept.
    for (const auto &[key, value] : QPDFObjectHandle::parse(dictionary).getDictAsMap())
        made.getDict().replaceKey(key, value);
    return made;
}

// Glyph /c is a plain square, so that a page shows something; /a shows /a again at half the size,
// /b paints a form that shows /b.
QPDFObjectHandle selfReferencingFont(QPDF &pdf)
{
    // Made indirect before anything else, because the form and the font's own resources must refer
    // back to it. Codes 97 to 99 are the letters a, b and c.
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
        " /FirstChar 97 /LastChar 99 /Widths [1000 1000 1000]"
        " /Encoding << /Type /Encoding /Differences [97 /a /b /c] >> >>"));
    QPDFObjectHandle form = stream(pdf, "BT /Loop 500 Tf 250 250 Td (b) Tj ET\n",
                                   "<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] >>");
    form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
    // The form finds the font through its own resources, which closes the second loop: /b, the
    // form, /b.
    form.getDict().getKey("/Resources").getKey("/Font").replaceKey("/Loop", font);

    QPDFObjectHandle procs = QPDFObjectHandle::newDictionary();
    // At a font matrix of 0.001, size 500 scales by 0.5, so a glyph shown at 24 points contains
    // one at 12, then 6, and so on without end.
    procs.replaceKey("/a", stream(pdf, "1000 0 d0\n0 0 400 400 re f\nBT /Loop 500 Tf 500 500 Td (a) Tj ET\n"));
    procs.replaceKey("/b", stream(pdf, "1000 0 d0\n0 0 400 400 re f\n/Again Do\n"));
    procs.replaceKey("/c", stream(pdf, "1000 0 d0\n100 0 800 800 re f\n"));
    font.replaceKey("/CharProcs", procs);

    QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    // The glyph procedures look up /Loop and /Again here, in the font's resources.
    resources.getKey("/Font").replaceKey("/Loop", font);
    resources.getKey("/XObject").replaceKey("/Again", form);
    font.replaceKey("/Resources", resources);
    return font;
}

} // namespace

void writeType3SelfReference(const std::string &path, int pages)
{
    QPDF pdf;
    pdf.emptyPDF();
    std::vector<QPDFObjectHandle> added =
        addTextPages(pdf, "type3-self.pdf: a Type 3 font that draws itself", pages);
    QPDFObjectHandle font = selfReferencingFont(pdf);
    // Odd pages recurse directly, even pages through the form.
    for (std::size_t i = 0; i < added.size(); ++i) {
        // `i` counts from 0, so index 0 is page 1. The /c squares on both sides draw something
        // visible next to the looping glyph.
        const std::string glyphs = i % 2 == 0 ? "(cac)" : "(cbc)";
        added[i].getKey("/Resources").getKey("/Font").replaceKey("/Loop", font);
        // false appends the text after the page's own content. Three glyphs of 24 points from x =
        // 480 end at 552, inside the page width of 595.
        QPDFPageObjectHelper(added[i]).addPageContents(
            QPDFObjectHandle::newStream(&pdf, "BT /Loop 24 Tf 480 20 Td " + glyphs + " Tj ET\n"), false);
    }
    writePdf(pdf, path, "1.7");
}

} // namespace FaultCorpus
