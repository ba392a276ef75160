/*
 * Builds small PDF documents around an embedded TrueType program and writes them to disk. The
 * bytes of a font file become a font file stream; a simple or Type0 font wraps that stream through
 * a descriptor, and the fonts go into a resource dictionary that pages and forms draw with. Text
 * for a Type0 font is turned into glyph ids with HarfBuzz, from the same program that is embedded,
 * so the shown string and the ToUnicode map agree. Objects are made inside the QPDF passed in,
 * which has to stay alive until it is written.
 */
#include "fontfixture.h"

#include "engine/fonts/fontprogram.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>

#include <hb.h>

#include <map>
#include <memory>
#include <optional>

namespace FontFixture {
namespace {

// Pads to at least four digits, so 36 gives "0024"; only values up to 0xFFFF fit the two-byte
// codes it is used for.
std::string hex4(unsigned value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper().toStdString();
}

// Makes a new descriptor on each call, but only refers to `program`, so several fonts can share
// one embedded stream.
QPDFObjectHandle descriptor(QPDF &pdf, QPDFObjectHandle program)
{
    QPDFObjectHandle dict = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232]"
        " /ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>");
    dict.replaceKey("/FontFile2", program);
    return pdf.makeIndirectObject(dict);
}

QPDFObjectHandle toUnicode(QPDF &pdf, const std::string &program, const QString &text)
{
    // Keyed by glyph, so repeated characters collapse into one entry, and of two characters drawn
    // with the same glyph the later one wins.
    std::map<unsigned, char32_t> glyphs;
    for (char32_t c : text.toUcs4())
        glyphs[glyphOf(program, c)] = c;
    std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CMapName /Fixture def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    // The count comes from the map rather than the text, because it has to match the number of
    // lines that follow.
    cmap += std::to_string(glyphs.size()) + " beginbfchar\n";
    for (const auto &[glyph, c] : glyphs)
        cmap += "<" + hex4(glyph) + "> <" + hex4(unsigned(c)) + ">\n";
    cmap += "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return QPDFObjectHandle::newStream(&pdf, cmap);
}

} // namespace

// Returns an empty string when the file can't be opened, so a missing font shows up only as an
// empty program.
std::string readFile(const char *path)
{
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

QPDFObjectHandle programStream(QPDF &pdf, const std::string &program)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    FontProgram::store(stream, program);
    // /Length1 is the size of the program before deflating, which differs from the stream's own
    // /Length.
    stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(qint64(program.size())));
    return stream;
}

QPDFObjectHandle simpleFont(QPDF &pdf, QPDFObjectHandle program)
{
    QPDFObjectHandle font = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding >>");
    font.replaceKey("/FontDescriptor", descriptor(pdf, program));
    return pdf.makeIndirectObject(font);
}

// `encoding` needs its leading slash, as in "/Identity-H". There is no /W array, so every glyph
// advances by the /DW of 600 thousandths of the font size.
QPDFObjectHandle type0Font(QPDF &pdf, QPDFObjectHandle program, const char *encoding, QPDFObjectHandle cidToGid,
                           const QString &unicodeText)
{
    QPDFObjectHandle cidFont = QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 >>");
    cidFont.replaceKey("/FontDescriptor", descriptor(pdf, program));
    cidFont.replaceKey("/CIDToGIDMap", cidToGid);
    QPDFObjectHandle font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans >>");
    font.replaceKey("/Encoding", QPDFObjectHandle::newName(encoding));
    font.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({pdf.makeIndirectObject(cidFont)}));
    if (!unicodeText.isEmpty()) {
        // The stream holds the program deflated, while the glyph lookup parses plain TrueType
        // bytes, so it is decoded first.
        const std::optional<std::string> data = FontProgram::decoded(program);
        font.replaceKey("/ToUnicode", toUnicode(pdf, data.value_or(std::string()), unicodeText));
    }
    return pdf.makeIndirectObject(font);
}

// Returns 0, the missing-glyph id, when the cmap has no entry for `c`.
unsigned glyphOf(const std::string &program, char32_t c)
{
    // The blob refers to the bytes of `program` without copying them, so they must outlive it;
    // they do, as everything is released before returning.
    hb_blob_t *blob = hb_blob_create(program.data(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    hb_font_t *font = hb_font_create(face);
    hb_codepoint_t glyph = 0;
    hb_font_get_nominal_glyph(font, c, &glyph);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyph;
}

std::string glyphHex(const std::string &program, const QString &text)
{
    std::string hex = "<";
    for (char32_t c : text.toUcs4())
        hex += hex4(glyphOf(program, c));
    return hex + ">";
}

QPDFObjectHandle form(QPDF &pdf, const std::string &content, QPDFObjectHandle resources)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, content);
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 300 200]"));
    // Without resources the key is left out altogether, rather than set to null.
    if (!resources.isNull())
        dict.replaceKey("/Resources", resources);
    return stream;
}

QPDFObjectHandle addPage(QPDF &pdf, const std::string &content, QPDFObjectHandle resources)
{
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>");
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    page.replaceKey("/Resources", resources);
    QPDFObjectHandle indirect = pdf.makeIndirectObject(page);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(indirect), false);
    return indirect;
}

// The names are dictionary keys and need their leading slash, such as "/F1"; a repeated name keeps
// the last font.
QPDFObjectHandle fontResources(std::initializer_list<std::pair<const char *, QPDFObjectHandle>> fonts)
{
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    for (const auto &[name, font] : fonts)
        dict.replaceKey(name, font);
    return QPDFObjectHandle::newDictionary({{"/Font", dict}});
}

void write(QPDF &pdf, const QString &path)
{
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    // A fixed /ID, so that it doesn't change from one run to the next.
    writer.setStaticID(true);
    // As the lossless pass writes: the streams it stored anew are deflated already.
    writer.setCompressStreams(false);
    writer.write();
}

} // namespace FontFixture
