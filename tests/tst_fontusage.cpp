/*
 * Checks which character codes FontUsage::collect finds for each font of a PDF built in memory.
 * build() makes one page whose resources hold a fixed set of fonts, forms, a pattern and a
 * graphics state, and a test supplies the page content or alters the document afterwards.
 * collect() then walks the document, and describe() turns its result into a short string that a
 * test compares with the expected one. The labels in Fonts tie the two ends together: they keep
 * the handles whose object numbers key the result. Each test makes its own QPDF, so none depends
 * on another having run.
 */
#include "engine/fonts/fontusage.h"
#include "fontfixture.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QStringList>
#include <QtTest>

#include <atomic>
#include <map>

using namespace FontFixture;

namespace {

// Fonts without programs: reading the contents needs only their dictionaries.
struct Fonts
{
    // The map's sorted keys give describe() its fixed order, F1 to F4 and then T3, whatever order
    // the fonts were met in.
    std::map<std::string, QPDFObjectHandle> byLabel;
};

// The font has to be an indirect object: results are looked up by object number, and a font
// written directly into the resources has none and is listed apart, as listsDirectFonts() checks.
QPDFObjectHandle font(QPDF &pdf, const char *dictionary)
{
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(dictionary));
}

// A new stream already has a dictionary of its own, so the parsed keys are copied into it one by
// one.
QPDFObjectHandle stream(QPDF &pdf, const std::string &dictionary, const std::string &content)
{
    QPDFObjectHandle made = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle keys = QPDFObjectHandle::parse(dictionary);
    for (const std::string &key : keys.getKeys())
        made.getDict().replaceKey(key, keys.getKey(key));
    return made;
}

// A document whose page has simple fonts F1 and F2, Type0 fonts F3 (Identity-H) and F4 (a
// predefined CMap), a Type 3 font T3 whose glyph shows text in F1, forms (with resources of their
// own, without, nested, with a tiling pattern) and an ExtGState that sets F2.
Fonts build(QPDF &pdf, const std::string &content)
{
    Fonts fonts;
    // f1 refers to the map's own entry. Adding further labels to a std::map leaves such references
    // valid, so f1 and f2 can still be used below.
    QPDFObjectHandle &f1 = fonts.byLabel["F1"] = font(pdf, "<< /Type /Font /Subtype /TrueType /BaseFont /A >>");
    QPDFObjectHandle &f2 = fonts.byLabel["F2"] = font(pdf, "<< /Type /Font /Subtype /TrueType /BaseFont /B >>");
    fonts.byLabel["F3"] = font(pdf, "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H >>");
    fonts.byLabel["F4"] = font(pdf, "<< /Type /Font /Subtype /Type0 /BaseFont /D /Encoding /UniJIS-UCS2-H >>");
    QPDFObjectHandle &t3 = fonts.byLabel["T3"] = font(
        pdf, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] >>");
    // The glyph procedure names F1, but the Type 3 font gets no /Resources, so that name can be
    // found only in the page's resources.
    t3.replaceKey("/CharProcs", QPDFObjectHandle::newDictionary(
                                    {{"/a", QPDFObjectHandle::newStream(&pdf, "BT /F1 1 Tf (t3) Tj ET")}}));

    QPDFObjectHandle resources = fontResources({{"/F1", f1}, {"/F2", f2}, {"/F3", fonts.byLabel["F3"]},
                                                {"/F4", fonts.byLabel["F4"]}, {"/T3", t3}});
    // G1 is a name the page's resources lack. Codes of this form turn up under F2 only if the
    // form's own resources are used.
    QPDFObjectHandle own = form(pdf, "BT /G1 9 Tf (own) Tj ET", fontResources({{"/G1", f2}}));
    // Inner likewise exists only in this form's resources, so reaching the text takes two levels
    // of lookup.
    QPDFObjectHandle outer = form(pdf, "/Inner Do", QPDFObjectHandle::newDictionary(
                                                        {{"/XObject", QPDFObjectHandle::newDictionary({{"/Inner", own}})}}));
    QPDFObjectHandle pattern =
        stream(pdf, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 >>",
               "BT /P 9 Tf (pat) Tj ET");
    pattern.getDict().replaceKey("/Resources", fontResources({{"/P", f2}}));
    // The form's content is empty and never paints P1, yet its row expects the pattern's text: a
    // pattern counts as soon as the resources list it.
    QPDFObjectHandle patterned = form(pdf, "", QPDFObjectHandle::newDictionary(
                                                   {{"/Pattern", QPDFObjectHandle::newDictionary({{"/P1", pattern}})}}));
    // Bare selects F1 by itself, through a name it must look up in the page. Inherit has no Tf at
    // all, so its text belongs to whatever font is set when it is drawn.
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({
                                         {"/Own", own},
                                         {"/Bare", form(pdf, "BT /F1 9 Tf (bare) Tj ET", QPDFObjectHandle::newNull())},
                                         {"/Inherit", form(pdf, "(inh) Tj", QPDFObjectHandle::newNull())},
                                         {"/Outer", outer},
                                         {"/Patterned", patterned},
                                     }));
    QPDFObjectHandle state = QPDFObjectHandle::parse("<< /Type /ExtGState >>");
    // An ExtGState holds its font as a pair of font and size, so the gs operator can select F2
    // without any Tf.
    state.replaceKey("/Font", QPDFObjectHandle::newArray({f2, QPDFObjectHandle::newInteger(12)}));
    resources.replaceKey("/ExtGState", QPDFObjectHandle::newDictionary({{"/GS1", state}}));
    addPage(pdf, content, resources);
    return fonts;
}

// "F1:abc F3:0041,0042?": each font read, in label order, with its codes (characters for simple
// fonts, hex for Type0), '?' when some are unknown and '*' when it may need every glyph.
QString describe(const FontUsage::Usage &usage, const Fonts &fonts)
{
    QStringList parts;
    // A font that was not read is left out rather than shown empty, so an expected "" means that
    // no labelled font was read.
    for (auto [label, font] : fonts.byLabel) {
        const auto found = usage.fonts.find(font.getObjGen());
        if (found == usage.fonts.end())
            continue;
        // The same code 0x41 prints as A for a simple font and as 0041 for a Type0 font, whose
        // codes need not be characters.
        const bool type0 = font.getKey("/Subtype").isNameAndEquals("/Type0");
        QStringList codes;
        for (unsigned code : found->second.codes)
            codes.append(type0 ? QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')) : QString(QChar(code)));
        // A font can be present without known codes: F4 then gives "F4:?", and a font kept whole
        // for form fields gives "F1:*".
        parts.append(QString::fromStdString(label) + ':' + codes.join(type0 ? "," : "")
                     + (found->second.unknown ? "?" : "") + (found->second.allGlyphs ? "*" : ""));
    }
    return parts.join(' ');
}

class TstFontUsage : public QObject
{
    Q_OBJECT

private slots:
    void readsShownCodes_data();
    void readsShownCodes();
    void readsAnnotationAppearances();
    void marksFontsOfDefaultAppearances();
    void givesUpOnContentItCannotRead();
    void listsDirectFonts();
    void endsOnFormsThatDrawThemselves();
    void stopsWhenAsked();
};

// Expected codes are listed once each and in ascending order, not in the order shown: "Hello"
// gives H, e, l, o (72, 101, 108, 111), and "own" gives "now".
void TstFontUsage::readsShownCodes_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Tj") << "BT /F1 12 Tf (Hello) Tj ET" << "F1:Helo";
    QTest::newRow("TJ with spacing") << "BT /F1 12 Tf [(Ke) -80 (rn)] TJ ET" << "F1:Kenr";
    // The double quote operator takes two spacing numbers before its string, so the string is the
    // third operand, not the first.
    QTest::newRow("' and \"") << "BT /F1 12 Tf (a) ' 1 2 (b) \" ET" << "F1:ab";
    QTest::newRow("hex string") << "BT /F1 12 Tf <4142> Tj ET" << "F1:AB";
    // Q brings back the font that was set at q, so y belongs to F1 although F2 was the last one
    // named.
    QTest::newRow("Q restores the font") << "BT /F1 12 Tf q /F2 10 Tf (x) Tj Q (y) Tj ET" << "F1:y F2:x";
    QTest::newRow("the last Tf counts") << "BT /F1 12 Tf /F2 12 Tf (z) Tj ET" << "F2:z";
    QTest::newRow("Identity-H, two-byte codes") << "BT /F3 12 Tf <00410142> Tj ET" << "F3:0041,0142";
    // Two bytes make a code here: 00 41 is read as 0041, and the lone 01 left over sets the
    // unknown mark instead of becoming a code.
    QTest::newRow("Identity-H, a code cut short") << "BT /F3 12 Tf <004101> Tj ET" << "F3:0041?";
    // The codes of a predefined CMap are not worked out; the font is only marked as having unknown
    // ones.
    QTest::newRow("predefined CMap") << "BT /F4 12 Tf <0041> Tj ET" << "F4:?";
    // Text without a usable font is charged to no font, and the reading still counts as complete.
    QTest::newRow("text before any Tf") << "BT (none) Tj ET" << "";
    QTest::newRow("a font the resources lack") << "BT /F9 12 Tf (q) Tj ET" << "";
    QTest::newRow("strings of other operators") << "BT /F1 12 Tf /Span << /ActualText (zz) >> BDC EMC ET" << "";
    QTest::newRow("form with resources of its own") << "/Own Do" << "F2:now";
    QTest::newRow("form without resources uses the page's") << "/Bare Do" << "F1:aber";
    QTest::newRow("form shows with the font it is drawn with") << "BT /F2 12 Tf /Inherit Do ET" << "F2:hin";
    QTest::newRow("form inside a form") << "/Outer Do" << "F2:now";
    QTest::newRow("ExtGState sets the font") << "/GS1 gs BT (g) Tj ET" << "F2:g";
    QTest::newRow("Type 3 glyph procedures") << "BT /T3 12 Tf (a) Tj ET" << "F1:3t T3:a";
    QTest::newRow("tiling pattern of a form") << "/Patterned Do" << "F2:apt";
    // The image data between ID and EI is not PDF syntax. The reader must get past it and pick up
    // the operators again, or j would be lost.
    QTest::newRow("inline image between texts")
        << "BT /F1 12 Tf (i) Tj ET BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI BT /F2 1 Tf (j) Tj ET" << "F1:i F2:j";
}

// Both flags are checked before the codes, since a reading that broke off could still match by
// chance. Unknown codes and missing fonts do not make a usage incomplete.
void TstFontUsage::readsShownCodes()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QPDF pdf;
    pdf.emptyPDF();
    const Fonts fonts = build(pdf, content.toStdString());
    const FontUsage::Usage usage = FontUsage::collect(pdf);
    QVERIFY(usage.complete);
    QVERIFY(!usage.stopped);
    QCOMPARE(describe(usage, fonts), expected);
}

// The page's content is empty, so every code found comes from an appearance stream.
void TstFontUsage::readsAnnotationAppearances()
{
    QPDF pdf;
    pdf.emptyPDF();
    Fonts fonts = build(pdf, "");
    QPDFObjectHandle page = pdf.getAllPages().front();
    QPDFObjectHandle f1 = fonts.byLabel["F1"];
    QPDFObjectHandle normal = form(pdf, "BT /N 9 Tf (n) Tj ET", fontResources({{"/N", f1}}));
    // The down appearance is a dictionary of states instead of a stream. Both states must be read
    // although the annotation selects neither, as a viewer may switch between them.
    QPDFObjectHandle down = QPDFObjectHandle::newDictionary({
        {"/On", form(pdf, "BT /F2 9 Tf (d) Tj ET", QPDFObjectHandle::newNull())}, // the page's resources
        {"/Off", form(pdf, "BT /X 9 Tf (o) Tj ET", fontResources({{"/X", f1}}))},
    });
    QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>");
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", normal}, {"/D", down}}));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annotation)}));

    const FontUsage::Usage usage = FontUsage::collect(pdf);
    QVERIFY(usage.complete);
    QCOMPARE(describe(usage, fonts), QStringLiteral("F1:no F2:d"));
}

// A form field's text can change later, so fonts meant for filling in fields must be marked as
// needing every glyph, even where they show nothing now.
void TstFontUsage::marksFontsOfDefaultAppearances()
{
    QPDF pdf;
    pdf.emptyPDF();
    Fonts fonts = build(pdf, "BT /F2 12 Tf (p) Tj ET");
    // F1 is the form's /DR font; F3 is the one the widget's appearance names as its /DA does,
    // through the field's parent; F2 is only shown by the page.
    QPDFObjectHandle appearance = form(pdf, "", fontResources({{"/Helv", fonts.byLabel["F3"]}}));
    QPDFObjectHandle widget = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>"));
    widget.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    // The /DA stands only on the field, and the widget is linked to it by /Kids alone, so the name
    // Helv has to be carried down to the widget's appearance to reach F3.
    QPDFObjectHandle field = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Tx /T (a) /DA (/Helv 0 Tf 0 g) >>"));
    field.replaceKey("/Kids", QPDFObjectHandle::newArray({widget}));
    QPDFObjectHandle acroForm = QPDFObjectHandle::newDictionary({{"/Fields", QPDFObjectHandle::newArray({field})}});
    acroForm.replaceKey("/DR", fontResources({{"/ZaDb", fonts.byLabel["F1"]}}));
    pdf.getRoot().replaceKey("/AcroForm", acroForm);

    const FontUsage::Usage usage = FontUsage::collect(pdf);
    // F1 is marked for being in /DR, although no /DA here names it; F2 keeps just its code p and
    // no star.
    QCOMPARE(describe(usage, fonts), QStringLiteral("F1:* F2:p F3:*"));
}

void TstFontUsage::givesUpOnContentItCannotRead()
{
    QPDF pdf;
    pdf.emptyPDF();
    // The broken stream below is meant to fail; without this, qpdf would print its warnings about
    // it.
    pdf.setSuppressWarnings(true);
    build(pdf, "");
    QPDFObjectHandle page = pdf.getAllPages().front();
    // The dictionary promises deflated data and the bytes are plain text, so decoding fails. Codes
    // may then have been missed, which collect() must admit by clearing complete.
    page.replaceKey("/Contents", stream(pdf, "<< /Filter /FlateDecode >>", "not deflated at all"));
    QVERIFY(!FontUsage::collect(pdf).complete);
}

// A font dictionary written straight into the resources has no object number to key it by, so it
// must appear in directFonts and not in the map.
void TstFontUsage::listsDirectFonts()
{
    QPDF pdf;
    pdf.emptyPDF();
    addPage(pdf, "BT /D1 12 Tf (x) Tj ET",
            fontResources({{"/D1", QPDFObjectHandle::parse("<< /Type /Font /Subtype /TrueType /BaseFont /E >>")}}));
    const FontUsage::Usage usage = FontUsage::collect(pdf);
    QVERIFY(usage.fonts.empty());
    QCOMPARE(usage.directFonts.size(), size_t(1));
    QPDFObjectHandle direct = usage.directFonts.front();
    QCOMPARE(direct.getKey("/BaseFont").getName(), std::string("/E"));
}

void TstFontUsage::endsOnFormsThatDrawThemselves()
{
    QPDF pdf;
    pdf.emptyPDF();
    // The page draws Loop before that name exists; it is added to the page's resources further
    // down, ahead of collect().
    Fonts fonts = build(pdf, "/Loop Do");
    QPDFObjectHandle loop = form(pdf, "BT /F1 9 Tf (L) Tj ET /Loop Do", QPDFObjectHandle::parse("<< >>"));
    // The handle shares its dictionary with the form, so the keys set next become part of the
    // form, including the entry that lets it draw itself.
    QPDFObjectHandle resources = loop.getDict().getKey("/Resources");
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", fonts.byLabel["F1"]}}));
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Loop", loop}}));
    QPDFObjectHandle page = pdf.getAllPages().front();
    page.getKey("/Resources").getKey("/XObject").replaceKey("/Loop", loop);
    // Without a guard against cycles this call would not return. The form's text is still read
    // once.
    const FontUsage::Usage usage = FontUsage::collect(pdf);
    QCOMPARE(describe(usage, fonts), QStringLiteral("F1:L"));
}

void TstFontUsage::stopsWhenAsked()
{
    QPDF pdf;
    pdf.emptyPDF();
    build(pdf, "BT /F1 12 Tf (Hello) Tj ET");
    // The flag is up before the reading starts, so the result must say both that it was stopped
    // and that it is not complete.
    const std::atomic<bool> stop = true;
    const FontUsage::Usage usage = FontUsage::collect(pdf, &stop);
    QVERIFY(usage.stopped);
    QVERIFY(!usage.complete);
}

} // namespace

// The tests need no display, so a main without a GUI application is enough. The moc output is
// included because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TstFontUsage)
#include "tst_fontusage.moc"
