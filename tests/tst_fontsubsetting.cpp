/*
 * Embeds DejaVu Sans in small PDFs, runs FontSubsetting::subset on them in memory and inspects the
 * program that remains. Where subsetting should happen, glyphs that are shown must keep their
 * number and outline, others must lose theirs, and source.pdf and copy.pdf must look and read
 * alike. Where it should not, the stored bytes must stay as they were and, unless the run was
 * stopped, a note must give the reason. HarfBuzz, FreeType and Poppler serve as readers
 * independent of the subsetting interface. The font bytes are loaded once by initTestCase, before
 * the tests that use them; a separate table covers the parsing of /ToUnicode maps.
 */
#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/fontprogram.h"
#include "engine/fonts/fontsubsetting.h"
#include "engine/fonts/tounicode.h"
#include "fontfixture.h"
#include "verdictnames.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <poppler-document.h>
#include <poppler-page.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <atomic>
#include <memory>

using namespace FontFixture;

namespace {

// The words contain no Z, which the tests use as the glyph that must disappear. They are plain
// ASCII without parentheses, so they can go unescaped into a literal PDF string.
const QString kWords = QStringLiteral("Quick brown foxes jump");

// Which fonts of the document show the words.
enum class Shown { Simple, Type0, Type0MappedGids, SharedProgram, CodesOnlyToUnicodeNames };

} // namespace

// The macro must stand at global scope, which is why the anonymous namespace is closed before it
// and opened again after it.
Q_DECLARE_METATYPE(Shown)

namespace {

// Whether `glyph` of `program` has an outline: a glyph cut from the subset has none.
bool drawsGlyph(const std::string &program, unsigned glyph)
{
    // The blob points into the string without copying it, so the program must outlive the face and
    // font made from it.
    hb_blob_t *blob = hb_blob_create(program.data(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_font_t *font = hb_font_create(face);
    hb_glyph_extents_t extents = {};
    // An emptied glyph can still report extents, so the width is tested too. A space has no width
    // either, and callers have to exempt it.
    const bool drawn = hb_font_get_glyph_extents(font, glyph, &extents) && extents.width != 0;
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return drawn;
}

// The table `tag` of `program`, as HarfBuzz reads it.
std::string table(const std::string &program, const char *tag)
{
    hb_blob_t *blob = hb_blob_create(program.data(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    // A table that is not there comes back as an empty blob, so the result is then an empty
    // string. Tags have four characters, hence the trailing space in "cvt ".
    hb_blob_t *data = hb_face_reference_table(face, hb_tag_from_string(tag, -1));
    unsigned length = 0;
    const char *bytes = hb_blob_get_data(data, &length);
    // The bytes belong to the blob and must be copied before it is released.
    std::string copy(bytes ? bytes : "", length);
    hb_blob_destroy(data);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return copy;
}

// The glyph's name as FreeType reads it from the post table, as viewers that pick glyphs by name do.
QByteArray nameOf(const std::string &program, unsigned glyph)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    // The name stays empty if the program does not open, so a damaged subset fails the comparison
    // with a real glyph name. FreeType reads the program in place, so its bytes must stay alive
    // until the face is done.
    char name[64] = {};
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(program.data()), FT_Long(program.size()), 0,
                           &face)
        == 0) {
        FT_Get_Glyph_Name(face, glyph, name, sizeof name);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return QByteArray(name);
}

// The bytes are taken as stored, with no filter undone, so comparing them also catches a program
// that was merely compressed again.
std::string rawData(QPDFObjectHandle stream)
{
    auto buffer = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

// The text Poppler reads from each page.
QStringList pageTexts(const QString &path)
{
    // A file that Poppler cannot open gives an empty list, while a page without text still adds an
    // empty entry.
    QStringList texts;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document)
        return texts;
    for (int i = 0; i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        // The UTF-8 bytes carry no terminating zero, so the size is passed along.
        const std::vector<char> utf8 = page->text().to_utf8();
        texts.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    return texts;
}

class TstFontSubsetting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void subsetsWholePrograms_data();
    void subsetsWholePrograms();
    void keepsGlyphsOfFormsAndAnnotations();
    void leavesProgramsWhole_data();
    void leavesProgramsWhole();
    void keepsASubsetThatIsNoSmaller();
    void stopsWhenAsked();
    void readsToUnicode_data();
    void readsToUnicode();

private:
    // Writes the document as it is to source.pdf, subsets it, writes copy.pdf and checks the copy
    // against the source with every page rendered and its text compared.
    FontChanges subsetAndCheck(QPDF &pdf);

    std::string m_program;
    QTemporaryDir m_dir;
};

void TstFontSubsetting::initTestCase()
{
    m_program = readFile(kDejaVuSans);
    // The bound makes sure that a full font was loaded; with a small one the size comparisons
    // below would mean little.
    QVERIFY2(m_program.size() > 100000, kDejaVuSans);
    QVERIFY(m_dir.isValid());
}

FontChanges TstFontSubsetting::subsetAndCheck(QPDF &pdf)
{
    const QString source = m_dir.filePath(QStringLiteral("source.pdf"));
    const QString copy = m_dir.filePath(QStringLiteral("copy.pdf"));
    // The source must be written first because subsetting changes the document in place. Both file
    // names are reused by each call, so a later call overwrites the earlier files.
    write(pdf, source);
    const FontChanges changes = FontSubsetting::subset(pdf, nullptr);
    write(pdf, copy);
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    const FaithfulnessCheck::Finding finding =
        FaithfulnessCheck::check(*FaithfulnessCheck::Source::read(source), copy, options);
    // On failure QCOMPARE leaves its function with a plain return, which a function returning
    // FontChanges cannot do. The lambda takes that return; the failure is still recorded and the
    // caller still gets the changes.
    [&] {
        QCOMPARE(finding.verdict, FaithfulnessCheck::Verdict::Faithful);
        QCOMPARE(pageTexts(copy), pageTexts(source));
    }();
    return changes;
}

void TstFontSubsetting::subsetsWholePrograms_data()
{
    QTest::addColumn<Shown>("shown");
    QTest::newRow("simple TrueType, WinAnsi") << Shown::Simple;
    QTest::newRow("Type0, Identity-H, Identity CIDToGIDMap") << Shown::Type0;
    QTest::newRow("Type0, CIDToGIDMap stream") << Shown::Type0MappedGids;
    QTest::newRow("one program, both kinds of font") << Shown::SharedProgram;
    // As office exports write subsets: codes from 1 that no encoding names, read through /ToUnicode.
    QTest::newRow("simple TrueType, codes only /ToUnicode names") << Shown::CodesOnlyToUnicodeNames;
}

void TstFontSubsetting::subsetsWholePrograms()
{
    QFETCH(Shown, shown);
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle program = programStream(pdf, m_program);
    // The size has to be taken now, since the program stream is rewritten in place.
    const qint64 storedBefore = FontProgram::storedSize(program);
    // A CIDToGIDMap stream that maps CID n to glyph n + 1: content shows glyph - 1.
    const bool shifted = shown == Shown::Type0MappedGids;
    QPDFObjectHandle cidToGid = QPDFObjectHandle::newName("/Identity");
    if (shifted) {
        std::string map;
        // Each CID takes two bytes, high byte first. CID 299 is stored as 01 2C, which is glyph
        // 300.
        for (unsigned cid = 0; cid < 6000; ++cid)
            map += {char((cid + 1) >> 8), char((cid + 1) & 0xFF)};
        cidToGid = QPDFObjectHandle::newStream(&pdf, map);
    }
    std::string cidHex = glyphHex(m_program, kWords);
    if (shifted) {
        cidHex = "<";
        // Each code is written as four hex digits, one less than its glyph: glyph 300 becomes
        // 012b, and the map leads CID 299 back to 300. If subsetting ignored the map, it would
        // keep the neighbours of the glyphs shown.
        for (char32_t c : kWords.toUcs4())
            cidHex += QStringLiteral("%1").arg(glyphOf(m_program, c) - 1, 4, 16, QLatin1Char('0')).toStdString();
        cidHex += ">";
    }
    const std::string simpleText = "BT /F1 24 Tf 10 120 Td (" + kWords.toStdString() + ") Tj ET\n";
    const std::string cidText = "BT /F2 24 Tf 10 60 Td " + cidHex + " Tj ET\n";
    // Simple shows only /F1, the two Type0 kinds only /F2, and SharedProgram both.
    // CodesOnlyToUnicodeNames sets neither flag because its content is built separately below.
    const bool simple = shown == Shown::Simple || shown == Shown::SharedProgram;
    const bool type0 = shown != Shown::Simple && shown != Shown::CodesOnlyToUnicodeNames;
    QPDFObjectHandle font = simpleFont(pdf, program);
    std::string content = (simple ? simpleText : "") + (type0 ? cidText : "");
    if (shown == Shown::CodesOnlyToUnicodeNames) {
        std::string codes, cmap = "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <00> <FF>"
                                  " endcodespacerange " + std::to_string(kWords.size()) + " beginbfchar\n";
        for (qsizetype i = 0; i < kWords.size(); ++i) {
            // Codes count positions in kWords, so Q is code 1 with the line <01> <0051>, and a
            // repeated letter gets a code for each occurrence. The 22 characters keep the codes
            // within one byte.
            codes += char(i + 1);
            cmap += QStringLiteral("<%1> <%2>\n").arg(i + 1, 2, 16, QLatin1Char('0'))
                        .arg(kWords[i].unicode(), 4, 16, QLatin1Char('0')).toStdString();
        }
        font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, cmap + "endbfchar endcmap end\n"));
        // The codes include control bytes such as 13, which a literal string would read as a line
        // feed if written raw, so unparse does the quoting.
        content = "BT /F1 24 Tf 10 120 Td " + QPDFObjectHandle::newString(codes).unparse() + " Tj ET";
    }
    // Both fonts are in the resources for each row, even when the content shows only one of them.
    addPage(pdf, content, fontResources({{"/F1", font}, {"/F2", type0Font(pdf, program, "/Identity-H", cidToGid, kWords)}}));

    const FontChanges changes = subsetAndCheck(pdf);
    // Two font dictionaries use the program, yet the count is 1: a shared program is counted once.
    QCOMPARE(changes.fonts, 1);
    QCOMPARE(changes.programs, std::set<QPDFObjGen>{program.getObjGen()});
    QCOMPARE(changes.bytesBefore, storedBefore);
    QCOMPARE(changes.bytesAfter, FontProgram::storedSize(program));
    // The subset must take less than a fifth of the stored size.
    QVERIFY2(changes.bytesAfter * 5 < changes.bytesBefore, qPrintable(QString::number(changes.bytesAfter)));
    const std::string subset = FontProgram::decoded(program).value();
    // /Length1 holds the length of the decoded program, so it has to follow the new data.
    QCOMPARE(program.getDict().getKey("/Length1").getIntValue(), qint64(subset.size()));
    for (char32_t c : kWords.toUcs4()) {
        // The glyph is looked up in the full font and then used in the subset, because glyph
        // numbers must not move: content codes and CIDToGIDMap still refer to them.
        const unsigned glyph = glyphOf(m_program, c);
        QVERIFY(c == ' ' || drawsGlyph(subset, glyph));
        QCOMPARE(nameOf(subset, glyph), nameOf(m_program, glyph));
    }
    // These tables must survive byte for byte. Simple fonts find their glyphs through cmap, and
    // fpgm, prep and cvt carry the hinting that the kept outlines rely on.
    for (const char *kept : {"cmap", "name", "OS/2", "fpgm", "prep", "cvt "})
        QVERIFY2(table(subset, kept) == table(m_program, kept), kept);
    QVERIFY(!drawsGlyph(subset, glyphOf(m_program, U'Z')));
    // Glyph 0 stands in for missing characters and is kept although the words do not show it.
    QVERIFY(drawsGlyph(subset, 0));
}

void TstFontSubsetting::keepsGlyphsOfFormsAndAnnotations()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle program = programStream(pdf, m_program);
    QPDFObjectHandle font = simpleFont(pdf, program);
    // The page shows "Page"; its form, naming the font otherwise, shows "Form" through a nested
    // form; an annotation's appearance shows "Note".
    QPDFObjectHandle inner = form(pdf, "BT /G1 20 Tf 10 80 Td (Form) Tj ET", fontResources({{"/G1", font}}));
    // The outer form has no font of its own, so the inner one is reached only by following
    // XObjects inside a form. The font is called /F1, /G1 and /A1 in turn, so each name must be
    // resolved in the resources of the stream that uses it.
    QPDFObjectHandle outer = form(pdf, "/Inner Do", QPDFObjectHandle::parse("<< >>"));
    outer.getDict().getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Inner", inner}}));
    QPDFObjectHandle resources = fontResources({{"/F1", font}});
    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Outer", outer}}));
    QPDFObjectHandle page = addPage(pdf, "BT /F1 20 Tf 10 150 Td (Page) Tj ET /Outer Do", resources);
    QPDFObjectHandle appearance = form(pdf, "BT /A1 20 Tf 5 5 Td (Note) Tj ET", fontResources({{"/A1", font}}));
    // The box is 100 by 30, the size of the annotation's /Rect, so the appearance is drawn
    // unscaled.
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 30]"));
    QPDFObjectHandle annotation = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Square /Rect [150 20 250 50] /F 4 >>"));
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", appearance}}));
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({annotation}));

    const FontChanges changes = subsetAndCheck(pdf);
    QCOMPARE(changes.fonts, 1);
    const std::string subset = FontProgram::decoded(program).value();
    // These are the letters of the three words; the e of Note is already there from Page.
    for (char c : std::string("PageFormNot"))
        QVERIFY2(drawsGlyph(subset, glyphOf(m_program, char32_t(c))), std::string(1, c).c_str());
    QVERIFY(!drawsGlyph(subset, glyphOf(m_program, U'Z')));
}

void TstFontSubsetting::leavesProgramsWhole_data()
{
    // The kind selects how the test alters the document, and the reason is a piece of text that
    // the notes must contain.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("shown through a CMap that is not Identity") << "cmap" << "CMap that is not Identity";
    QTest::newRow("named by a form field's /DA") << "form field" << "default appearance";
    QTest::newRow("damaged program") << "damaged" << "damaged";
    QTest::newRow("shown by no page") << "unused" << "no content shows";
    QTest::newRow("a Differences name no list knows") << "odd name" << "picks its glyphs";
}

void TstFontSubsetting::leavesProgramsWhole()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QPDF pdf;
    pdf.emptyPDF();
    std::string data = m_program;
    if (kind == "damaged")
        data = data.substr(0, 12) + std::string(data.size() - 12, '\x55');
    QPDFObjectHandle program = programStream(pdf, data);
    const std::string rawBefore = rawData(program);
    QPDFObjectHandle font = simpleFont(pdf, program);
    std::string content = "BT /F1 20 Tf 10 100 Td (Whole) Tj ET";
    if (kind == "cmap") {
        font = type0Font(pdf, program, "/UniGB-UCS2-H", QPDFObjectHandle::newName("/Identity"));
        // The codes are the UCS-2 values of W and h, not glyph numbers, so they cannot be read as
        // an Identity CMap would read them.
        content = "BT /F1 20 Tf 10 100 Td <00570068> Tj ET";
    } else if (kind == "unused") {
        // The font stays in the page resources, but the content only fills a rectangle.
        content = "0 0 1 rg 10 10 50 50 re f";
    } else if (kind == "odd name") {
        // Code 87 is the W of "Whole", so the text does show the code whose name is unknown.
        font.replaceKey("/Encoding", QPDFObjectHandle::parse(
            "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [87 /somethingnooneknows] >>"));
    }
    addPage(pdf, content, fontResources({{"/F1", font}}));
    if (kind == "form field") {
        QPDFObjectHandle field = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /FT /Tx /T (name) /DA (/Helv 0 Tf 0 g) >>"));
        // The field's /DA names /Helv, which /DR resolves to the same font as /F1. A field's value
        // can change later, so the glyphs shown today do not tell which ones it will need.
        QPDFObjectHandle form = QPDFObjectHandle::newDictionary(
            {{"/Fields", QPDFObjectHandle::newArray({field})}, {"/DR", fontResources({{"/Helv", font}})}});
        pdf.getRoot().replaceKey("/AcroForm", form);
    }

    const FontChanges changes = FontSubsetting::subset(pdf, nullptr);
    QCOMPARE(changes.fonts, 0);
    QVERIFY(changes.programs.empty());
    // The stored bytes must match exactly, so a refused program may not even be written back in
    // another encoding.
    QVERIFY(rawData(program) == rawBefore);
    QVERIFY2(changes.notes.join('\n').contains(reason), qPrintable(changes.notes.join('\n')));
}

// A program subset already (as other tools embed them) gains too little to be worth the check
// of every page that draws it.
void TstFontSubsetting::keepsASubsetThatIsNoSmaller()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle program = programStream(pdf, m_program);
    addPage(pdf, "BT /F1 20 Tf 10 100 Td (Again) Tj ET", fontResources({{"/F1", simpleFont(pdf, program)}}));
    // This pass cuts the program in place, so the second one starts from a subset holding just the
    // glyphs the page shows and has next to nothing left to gain.
    QCOMPARE(FontSubsetting::subset(pdf, nullptr).fonts, 1);
    const std::string rawOnce = rawData(program);

    const FontChanges again = FontSubsetting::subset(pdf, nullptr);
    QCOMPARE(again.fonts, 0);
    QVERIFY(rawData(program) == rawOnce);
    QVERIFY2(again.notes.join('\n').contains("not 1 KiB smaller"), qPrintable(again.notes.join('\n')));
}

void TstFontSubsetting::stopsWhenAsked()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle program = programStream(pdf, m_program);
    addPage(pdf, "BT /F1 20 Tf 10 100 Td (Stop) Tj ET", fontResources({{"/F1", simpleFont(pdf, program)}}));
    const std::string rawBefore = rawData(program);
    // The flag is set before the call, so the run must notice it before it changes the first
    // program.
    const std::atomic<bool> stop = true;
    const FontChanges changes = FontSubsetting::subset(pdf, &stop);
    QVERIFY(changes.stopped);
    QCOMPARE(changes.fonts, 0);
    QVERIFY(rawData(program) == rawBefore);
}

void TstFontSubsetting::readsToUnicode_data()
{
    QTest::addColumn<QByteArray>("cmap");
    // An empty expectation means that the map parsed but holds no single-byte entries, which
    // differs from "none".
    QTest::addColumn<QString>("expected"); // code=value in hex, or "none" when it does not parse
    QTest::newRow("bfchar") << QByteArray("2 beginbfchar <01> <0041> <20><0020> endbfchar") << "01=41 20=20";
    // The value grows with the code: 42 is one past the start of the range, so it gets 62.
    QTest::newRow("bfrange from a value") << QByteArray("1 beginbfrange <41> <43> <0061> endbfrange")
                                          << "41=61 42=62 43=63";
    // An array gives one value for each code. The first holds two UTF-16 units, 0066 and 0069, and
    // only 66 is kept.
    QTest::newRow("bfrange of an array") << QByteArray("1 beginbfrange <05> <06> [<00660069> <2014>] endbfrange")
                                         << "05=66 06=2014";
    // The high surrogate gives D835 - D800 = 35, shifted left by ten bits to D400, and the low one
    // adds 0. With 10000 added that makes 1d400.
    QTest::newRow("surrogate pair") << QByteArray("1 beginbfchar <07> <D835DC00> endbfchar") << "07=1d400";
    QTest::newRow("two-byte codes are not simple fonts'")
        << QByteArray("1 beginbfchar <0041> <0041> endbfchar 1 beginbfrange <0001> <0002> <0030> endbfrange") << "";
    // The pair in the comment and the one in the codespace range look like mappings but must not
    // be read as such.
    QTest::newRow("comments and other sections") << QByteArray("% <01> <0041>\n1 begincodespacerange <00> <FF>"
                                                               " endcodespacerange") << "";
    QTest::newRow("hex string left open") << QByteArray("1 beginbfchar <01> <0041") << "none";
}

void TstFontSubsetting::readsToUnicode()
{
    QFETCH(QByteArray, cmap);
    QFETCH(QString, expected);
    const std::optional<std::map<unsigned, char32_t>> map = ToUnicode::singleByteMap(cmap.toStdString());
    QStringList entries;
    // The map is ordered by code, so the joined text does not depend on the order of the entries
    // in the CMap. Codes are padded to two digits, values are not.
    for (const auto &[code, value] : map.value_or(std::map<unsigned, char32_t>()))
        entries.append(QStringLiteral("%1=%2").arg(code, 2, 16, QLatin1Char('0')).arg(uint(value), 0, 16));
    QCOMPARE(map ? entries.join(' ') : QStringLiteral("none"), expected);
}

} // namespace

// Poppler and the check are used here without a display, so no GUI application is created.
QTEST_GUILESS_MAIN(TstFontSubsetting)
#include "tst_fontsubsetting.moc"
