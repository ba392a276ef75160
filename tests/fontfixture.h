#pragma once

#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>

// Small generated PDF documents that embed whole TrueType programs, for the font tests.
namespace FontFixture {

// DejaVu Sans, which the project's set-up installs.
inline const char *const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string readFile(const char *path);
// A /FontFile2 stream holding `program`, deflated.
QPDFObjectHandle programStream(QPDF &pdf, const std::string &program);
// A simple /TrueType font with /WinAnsiEncoding drawing with `program`.
QPDFObjectHandle simpleFont(QPDF &pdf, QPDFObjectHandle program);
// A Type0 font over a CIDFontType2: `encoding` names the CMap, `cidToGid` is /Identity or a stream.
// With a ToUnicode CMap for the text of `unicodeText` (their glyphs by the program's cmap).
QPDFObjectHandle type0Font(QPDF &pdf, QPDFObjectHandle program, const char *encoding, QPDFObjectHandle cidToGid,
                           const QString &unicodeText = {});
// The glyph the program's Unicode cmap gives `c`.
unsigned glyphOf(const std::string &program, char32_t c);
// `text` as two-byte glyph ids in a hex string, as a Type0 font with Identity CMaps shows it.
std::string glyphHex(const std::string &program, const QString &text);
// A form XObject drawing `content` with `resources` (none when null).
QPDFObjectHandle form(QPDF &pdf, const std::string &content, QPDFObjectHandle resources);
// Adds a 300 x 200 point page drawing `content` with `resources`.
QPDFObjectHandle addPage(QPDF &pdf, const std::string &content, QPDFObjectHandle resources);
QPDFObjectHandle fontResources(std::initializer_list<std::pair<const char *, QPDFObjectHandle>> fonts);
void write(QPDF &pdf, const QString &path);

} // namespace FontFixture
