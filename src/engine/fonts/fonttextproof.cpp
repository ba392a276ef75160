#include "engine/fonts/fonttextproof.h"

#include "engine/enginelog.h"
#include "engine/fonts/fontprogram.h"
#include "engine/pdf/pdfpages.h"

#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler-document.h>
#include <poppler-page.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

// A document of thousands of fonts is checked page by page instead.
constexpr size_t kMostFonts = 2000;

// A page of every code for each font costs about what reading a page of the document does: with
// many more fonts than pages, reading the pages is cheaper (and a short document is cheap either way).
bool worthProving(QPDF &pdf, size_t fonts)
{
    return fonts > 0 && fonts <= kMostFonts && fonts <= std::max<size_t>(pdf.getAllPages().size(), 16);
}

bool isSimpleFont(QPDFObjectHandle font)
{
    if (!font.isDictionary() || !font.getKey("/Type").isNameAndEquals("/Font"))
        return false;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    return subtype.isNameAndEquals("/Type1") || subtype.isNameAndEquals("/MMType1")
        || subtype.isNameAndEquals("/TrueType");
}

// The embedded programs a font or CIDFont dictionary draws with.
std::vector<QPDFObjGen> programsOf(QPDFObjectHandle font)
{
    return FontProgram::embedded(font.isDictionary() ? font.getKey("/FontDescriptor") : QPDFObjectHandle::newNull());
}

bool drawsAny(const std::vector<QPDFObjGen> &programs, const std::set<QPDFObjGen> &among)
{
    return std::any_of(programs.cbegin(), programs.cend(), [&](const QPDFObjGen &program) { return among.count(program); });
}

// Every font dictionary of the document, direct ones inside other objects included.
std::vector<QPDFObjectHandle> allFonts(QPDF &pdf)
{
    std::vector<QPDFObjectHandle> fonts;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        std::vector<QPDFObjectHandle> pending{object.isStream() ? object.getDict() : object};
        while (!pending.empty()) {
            QPDFObjectHandle next = pending.back();
            pending.pop_back();
            if (next.isArray()) {
                for (QPDFObjectHandle item : next.aitems()) {
                    if (!item.isIndirect())
                        pending.push_back(item);
                }
            } else if (next.isDictionary()) {
                if (next.getKey("/Type").isNameAndEquals("/Font"))
                    fonts.push_back(next);
                for (auto &[key, value] : next.ditems()) {
                    if (!value.isIndirect())
                        pending.push_back(value);
                }
            }
        }
    }
    return fonts;
}

// One page per font: every code on a line of its own, after a label in a standard font.
std::string drawnFonts(QPDF &from, const std::vector<QPDFObjGen> &fonts)
{
    QPDF out;
    out.emptyPDF();
    QPDFPageDocumentHelper pages(out);
    QPDFObjectHandle label = out.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    std::string content;
    for (int code = 0; code < 256; ++code) {
        char line[96];
        std::snprintf(line, sizeof line, "BT /L 8 Tf 10 %d Td (c%03d) Tj /F 10 Tf 40 0 Td <%02X> Tj ET\n",
                      3100 - 12 * code, code, code);
        content += line;
    }
    for (const QPDFObjGen &font : fonts) {
        QPDFObjectHandle page = out.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 3120] >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
        resources.getKey("/Font").replaceKey("/L", label);
        resources.getKey("/Font").replaceKey("/F", out.copyForeignObject(from.getObject(font)));
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
        pages.addPage(QPDFPageObjectHelper(page), false);
    }
    // Only Poppler reads it: the programs go as they are stored, nothing compressed anew.
    QPDFWriter writer(out);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
}

// What Poppler reads of the pages `indices` (all when empty); nothing when the document does not
// open whole.
std::optional<std::vector<std::string>> readTexts(const std::string &bytes, size_t pageCount,
                                                  const std::vector<size_t> &indices = {})
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
    if (!document || document->is_locked() || size_t(document->pages()) != pageCount)
        return std::nullopt;
    std::vector<std::string> texts;
    for (size_t i = 0; i < (indices.empty() ? pageCount : indices.size()); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(int(indices.empty() ? i : indices[i])));
        if (!page)
            return std::nullopt;
        texts.push_back(PdfPages::text(*page).toStdString());
    }
    return texts;
}

} // namespace

FontTextProof FontTextProof::before(QPDF &pdf)
{
    FontTextProof proof;
    try {
        for (QPDFObjectHandle font : pdf.getAllObjects()) {
            if (isSimpleFont(font) && !programsOf(font).empty())
                proof.m_fonts.push_back(font.getObjGen());
        }
        if (!worthProving(pdf, proof.m_fonts.size()))
            return {};
        // Drawn now, while the programs are as they were; read only if a rule changes one.
        proof.m_before = drawnFonts(pdf, proof.m_fonts);
    } catch (const std::exception &e) {
        qCDebug(lcEngine).noquote() << "font text proof: the fonts cannot be drawn:" << QString::fromStdString(e.what());
        return {};
    }
    return proof;
}

std::set<QPDFObjGen> FontTextProof::provenPrograms(QPDF &pdf, const std::set<QPDFObjGen> &changedPrograms) const
{
    if (m_before.empty() || changedPrograms.empty())
        return {};
    try {
        // Only the fonts that now draw a changed program are compared.
        std::vector<size_t> drawing;
        std::vector<QPDFObjGen> fonts;
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            if (drawsAny(programsOf(pdf.getObject(m_fonts[i])), changedPrograms)) {
                drawing.push_back(i);
                fonts.push_back(m_fonts[i]);
            }
        }
        if (!worthProving(pdf, fonts.size()))
            return {};
        const std::optional<std::vector<std::string>> before = readTexts(m_before, m_fonts.size(), drawing);
        const std::optional<std::vector<std::string>> after = readTexts(drawnFonts(pdf, fonts), fonts.size());
        if (!before || !after)
            return {};
        std::map<QPDFObjGen, bool> readsAlike;
        for (size_t i = 0; i < fonts.size(); ++i)
            readsAlike[fonts[i]] = (*after)[i] == (*before)[i];
        std::set<QPDFObjGen> proven = changedPrograms;
        for (QPDFObjectHandle font : allFonts(pdf)) {
            const auto alike = font.isIndirect() ? readsAlike.find(font.getObjGen()) : readsAlike.end();
            if (alike != readsAlike.end() && alike->second)
                continue;
            for (const QPDFObjGen &program : programsOf(font))
                proven.erase(program);
        }
        return proven;
    } catch (const std::exception &e) {
        qCDebug(lcEngine).noquote() << "font text proof: the fonts cannot be drawn:" << QString::fromStdString(e.what());
        return {};
    }
}
