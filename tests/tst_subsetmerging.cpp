/*
 * Checks that CFF font subsets from several pages can be merged into one program without changing
 * what the pages show, and that CFF programs survive being parsed, written and flattened. The
 * merge tests let Ghostscript make one-page PDFs, join them into one document, alter its fonts
 * where the case needs it, and save that as the source. SubsetMerging then changes the same
 * document in memory and it is saved again as the copy, so the source has to be written before the
 * merge. Source and copy are compared by renders, extracted text or the faithfulness check. The
 * remaining tests leave PDF aside and work on URW fonts that tx converts to CFF.
 */
#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/cffprogram.h"
#include "engine/fonts/fontencodings.h"
#include "engine/fonts/fontprogram.h"
#include "engine/fonts/subsetmerging.h"
#include "pdffixture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// Ends in a slash because font file names are appended to it directly.
const QString kFonts = QStringLiteral("/usr/share/fonts/type1/urw-base35/");
const QString kTx = QStringLiteral("/usr/libexec/afdko/tx");

// Runs a tool to its end within a minute; its standard output, or nothing when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool gives nothing, just as a
    // failed one does.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone, since a QProcess should not be destroyed while
        // its process still runs.
        process.waitForFinished();
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which callers cannot tell from an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A one-page PDF made by Ghostscript that shows `text` in `font`, which it embeds as a CFF subset.
QString ghostscriptPdf(const QTemporaryDir &dir, const QString &name, const QString &font, const QString &text)
{
    const QString ps = dir.filePath(name + ".ps");
    QFile file(ps);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The text goes into a PostScript string as it is, so it must not hold a backslash or an
    // unpaired parenthesis. Both arguments are filled in by one arg() call, so a % in the text is
    // not taken for a placeholder.
    file.write(QStringLiteral("/%1 findfont 24 scalefont setfont 72 700 moveto (%2) show showpage\n")
                   .arg(font, text)
                   .toLatin1());
    // Closing writes out the buffered text before Ghostscript opens the file.
    file.close();
    const QString pdf = dir.filePath(name + ".pdf");
    if (!run("gs", {"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite", "-o", pdf, ps}))
        return {};
    return pdf;
}

// The documents' pages in one, each keeping its own font subset.
std::unique_ptr<QPDF> combined(const QStringList &paths)
{
    auto pdf = PdfFixture::emptyDocument();
    QPDFPageDocumentHelper pages(*pdf);
    for (const QString &path : paths) {
        QPDF source;
        source.processFile(QFile::encodeName(path).constData());
        // An object belongs to its own QPDF, so each page is copied into the new document with
        // everything it refers to. Each source file brings its own font program along, which
        // leaves the merge one subset per page to work on.
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(source).getAllPages())
            pages.addPage(QPDFPageObjectHelper(pdf->copyForeignObject(page.getObjectHandle())), false);
    }
    return pdf;
}

// Each page's font, in page order.
std::vector<QPDFObjectHandle> pageFonts(QPDF &pdf)
{
    std::vector<QPDFObjectHandle> fonts;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        // Looks at the page's own resources, not inherited ones, and takes the first font by name.
        // That is enough for the pages of ghostscriptPdf(), which use one font each.
        QPDFObjectHandle resources = page.getObjectHandle().getKey("/Resources").getKey("/Font");
        fonts.push_back(resources.getKey(resources.getKeys().empty() ? "" : *resources.getKeys().begin()));
    }
    return fonts;
}

QPDFObjectHandle programOf(QPDFObjectHandle font)
{
    // The handle refers to the font's program stream itself, so storing through it changes the
    // document, and its object number tells whether two fonts share a program.
    return font.getKey("/FontDescriptor").getKey("/FontFile3");
}

// Also draws the last page's text with the first page's font: codes that font's subset has no
// glyph for must still draw none once the subsets are one program.
void drawOtherCodes(QPDF &pdf, const QString &text)
{
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().front();
    QPDFObjectHandle fonts = page.getObjectHandle().getKey("/Resources").getKey("/Font");
    // Resource keys carry their leading slash, so the key can stand as the operand of Tf
    // unchanged. The new line is drawn at y = 600, below the first one at 700, so the two do not
    // overlap.
    const std::string content = "BT " + *fonts.getKeys().begin() + " 24 Tf 72 600 Td (" + text.toStdString()
        + ") Tj ET";
    // false adds the stream after the page's existing content.
    page.addPageContents(pdf.newStream(content), false);
}

// Gives each page's font the built-in encoding its WinAnsi codes drew, and takes its /Encoding
// away (or, with `differences`, leaves one that only sets code 88 over the built-in one).
void useBuiltInEncodings(QPDF &pdf, bool differences)
{
    for (QPDFObjectHandle font : pageFonts(pdf)) {
        auto program = CffProgram::parse(*FontProgram::decoded(programOf(font)));
        // A failing QVERIFY returns from this helper alone; the calling test records the failure
        // but carries on.
        QVERIFY(program);
        // The program must stop claiming the standard encoding, so that the codes filled in below
        // are what it stands for.
        program->standardEncoding = false;
        const char *const *winAnsi = FontEncodings::table(FontEncodings::Table::WinAnsi);
        for (size_t code = 0; code < program->codes.size(); ++code) {
            const auto &names = program->glyphNames;
            // The search starts at the second name because glyph 0 of a CFF font is .notdef, which
            // no code should be given.
            const bool present = std::find(names.begin() + 1, names.end(), winAnsi[code]) != names.end();
            // A code whose glyph the subset lacks is left without a name. For the subset of "Hello
            // quick", code 87 (W) stays empty.
            program->codes[code] = present ? winAnsi[code] : "";
        }
        FontProgram::store(programOf(font), CffProgram::write(*program));
        font.removeKey("/Encoding");
        // Code 88 is X, which "World jumps XYZ" draws. Pointing it at the subset's last glyph
        // makes the entry differ from the built-in encoding wherever that glyph is not X, so a
        // merge that ignored Differences would show in the render.
        if (differences)
            font.replaceKey("/Encoding",
                            QPDFObjectHandle::parse("<< /Type /Encoding /Differences [88 /"
                                                    + program->glyphNames.back() + "] >>"));
    }
}

std::vector<QImage> renders(const QString &path)
{
    std::vector<QImage> images;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    // A document that fails to load gives an empty list instead of a crash.
    for (int i = 0; document && i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        const poppler::image image = renderer.render_page(page.get(), 72, 72);
        // This QImage only borrows the pixels of the poppler image, which is destroyed at the end
        // of each round, so copy() is needed to keep them.
        images.push_back(QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(),
                                image.bytes_per_row(), QImage::Format_ARGB32)
                             .copy());
    }
    return images;
}

QStringList texts(const QString &path)
{
    QStringList pages;
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    for (int i = 0; document && i < document->pages(); ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        const auto text = page->text().to_utf8();
        // The UTF-8 bytes from poppler have no terminating zero, so their length is passed along.
        pages << QString::fromUtf8(text.data(), int(text.size()));
    }
    return pages;
}

FaithfulnessCheck::Verdict check(const QString &source, const QString &copy)
{
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    // The source has to be a readable PDF, because the result of read() is dereferenced at once.
    return FaithfulnessCheck::check(*FaithfulnessCheck::Source::read(source), copy, options).verdict;
}

} // namespace

// All tests share one folder, so each builds its file names from its data tag, font or case to
// keep clear of the others.
class TestSubsetMerging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mergesSubsetsOfOneFont_data();
    void mergesSubsetsOfOneFont();
    void mergesOnlyTheSubsetsThatAgree_data();
    void mergesOnlyTheSubsetsThatAgree();
    void stopsWhenAsked();
    void roundTrip_data();
    void roundTrip();
    void refusesDamagedPrograms();

private:
    QTemporaryDir m_dir;
};

void TestSubsetMerging::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Checked once up front, so a machine without tx fails with this message and not with an
    // unexplained failure in each round trip.
    QVERIFY2(QFile::exists(kTx), "afdko's tx is needed to make CFF programs");
}

void TestSubsetMerging::mergesSubsetsOfOneFont_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("encoding"); // 0 as Ghostscript names it, 1 built in, 2 Differences over built in
    QTest::newRow("sans, WinAnsi") << "NimbusSans-Regular" << 0;
    QTest::newRow("roman, WinAnsi") << "NimbusRoman-Regular" << 0;
    QTest::newRow("mono, built-in encoding") << "NimbusMonoPS-Regular" << 1;
    QTest::newRow("sans, Differences over built-in") << "NimbusSans-Regular" << 2;
}

void TestSubsetMerging::mergesSubsetsOfOneFont()
{
    QFETCH(QString, font);
    QFETCH(int, encoding);
    // Turns the data tag into something fit for a file name: "sans, WinAnsi" becomes
    // "sans__WinAnsi".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W"), "_");
    const QString a = ghostscriptPdf(m_dir, tag + "a", font, "Hello quick");
    const QString b = ghostscriptPdf(m_dir, tag + "b", font, "World jumps XYZ");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // Once as made, once also drawing codes the first subset has no glyph for, which must still
    // draw none.
    for (const bool otherCodes : {false, true}) {
        // The merge alters the document, so each pass starts again from the two Ghostscript files.
        auto pdf = combined({a, b});
        if (otherCodes)
            drawOtherCodes(*pdf, "World jumps XYZ");
        if (encoding > 0)
            useBuiltInEncodings(*pdf, encoding == 2);
        const QString source = m_dir.filePath(tag + QString::number(otherCodes) + "source.pdf");
        PdfFixture::write(*pdf, source);

        const FontChanges changes = SubsetMerging::merge(*pdf, nullptr);
        QCOMPARE(changes.fonts, 2);
        // Two fonts but one program: both page fonts must end up naming the same stream object,
        // which the loop below confirms.
        QCOMPARE(changes.programs.size(), size_t(1));
        QVERIFY2(changes.bytesAfter < changes.bytesBefore, qPrintable(QString::number(changes.bytesAfter)));
        for (QPDFObjectHandle pageFont : pageFonts(*pdf))
            QCOMPARE(programOf(pageFont).getObjGen(), *changes.programs.begin());
        const QString copy = m_dir.filePath(tag + QString::number(otherCodes) + "copy.pdf");
        PdfFixture::write(*pdf, copy);

        const std::vector<QImage> after = renders(copy);
        // Comes before the comparison, because two files that both failed to load would give
        // equal, empty lists.
        QCOMPARE(after.size(), size_t(2));
        QVERIFY(after == renders(source));
        if (otherCodes)
            continue; // their text was read from names whose glyphs were missing
        QCOMPARE(check(source, copy), FaithfulnessCheck::Verdict::Faithful);
        QCOMPARE(texts(copy), texts(source));
    }
}

void TestSubsetMerging::mergesOnlyTheSubsetsThatAgree_data()
{
    QTest::addColumn<QString>("change"); // what is done to the third subset
    QTest::addColumn<QString>("note");   // what the notes then say, or ""
    QTest::newRow("a glyph drawn otherwise") << "glyph" << "glyph 'o' differs between subsets of NimbusSans-Regular";
    QTest::newRow("other stem widths") << "private" << "";
    QTest::newRow("cut short") << "truncated" << "could not be read";
    QTest::newRow("no CFF at all") << "garbage" << "could not be read";
}

void TestSubsetMerging::mergesOnlyTheSubsetsThatAgree()
{
    QFETCH(QString, change);
    QFETCH(QString, note);
    QStringList paths;
    // All three texts hold an 'o', so every subset has that glyph and a changed one in the third
    // must clash with the others. "Zoo" also brings the 'Z' that is put in its place.
    for (const char *text : {"Hello", "World", "Zoo"})
        paths << ghostscriptPdf(m_dir, "agree" + change + text, "NimbusSans-Regular", QString::fromLatin1(text));
    auto pdf = combined(paths);
    QPDFObjectHandle third = programOf(pageFonts(*pdf).back());
    const std::string original = *FontProgram::decoded(third);
    auto program = CffProgram::parse(original);
    QVERIFY(program);
    if (change == "glyph") { // 'o' drawn as 'Z'
        const auto &names = program->glyphNames;
        const size_t o = size_t(std::find(names.begin(), names.end(), "o") - names.begin());
        const size_t z = size_t(std::find(names.begin(), names.end(), "Z") - names.begin());
        QVERIFY(o < names.size() && z < names.size());
        program->charStrings[o] = program->charStrings[z];
    } else if (change == "private") {
        // The outlines stay the same, but one program has one such dictionary for all its glyphs,
        // so a subset with other stem widths cannot join. This is an ordinary difference and is
        // not noted.
        program->privateDict.push_back({11, CffProgram::dictNumber(77)}); // StdVW
    }
    std::string stored = CffProgram::write(*program);
    if (change == "truncated")
        stored = original.substr(0, original.size() / 2);
    else if (change == "garbage")
        stored = std::string(original.size(), '\x5a');
    // The changed program goes in before the source is saved, so source and copy both carry it and
    // the comparison shows the effect of the merge alone.
    FontProgram::store(third, stored);
    const QString source = m_dir.filePath("agree" + change + ".pdf");
    PdfFixture::write(*pdf, source);

    const FontChanges changes = SubsetMerging::merge(*pdf, nullptr);
    // The third subset must not keep the two that agree from being merged.
    QCOMPARE(changes.fonts, 2);
    const std::vector<QPDFObjectHandle> fonts = pageFonts(*pdf);
    QCOMPARE(programOf(fonts[0]).getObjGen(), *changes.programs.begin());
    QCOMPARE(programOf(fonts[1]).getObjGen(), *changes.programs.begin());
    // The odd one out keeps its own stream object, and the next line checks that its bytes are
    // untouched too, even when they could not be read.
    QCOMPARE(programOf(fonts[2]).getObjGen(), third.getObjGen());
    QCOMPARE(*FontProgram::decoded(third), stored);
    if (note.isEmpty())
        QVERIFY2(changes.notes.isEmpty(), qPrintable(changes.notes.join('\n')));
    else
        QVERIFY2(changes.notes.join('\n').contains(note), qPrintable(changes.notes.join('\n')));
    const QString copy = m_dir.filePath("agree" + change + "copy.pdf");
    PdfFixture::write(*pdf, copy);
    QCOMPARE(check(source, copy), FaithfulnessCheck::Verdict::Faithful);
    QVERIFY(renders(copy) == renders(source));
}

void TestSubsetMerging::stopsWhenAsked()
{
    auto pdf = combined({ghostscriptPdf(m_dir, "stopA", "NimbusSans-Regular", "Hello"),
                         ghostscriptPdf(m_dir, "stopB", "NimbusSans-Regular", "World")});
    std::vector<QPDFObjGen> before;
    for (QPDFObjectHandle font : pageFonts(*pdf))
        before.push_back(programOf(font).getObjGen());
    // Set before the merge begins, so it has to give up without moving any font to another
    // program.
    const std::atomic<bool> stop{true};
    const FontChanges changes = SubsetMerging::merge(*pdf, &stop);
    QVERIFY(changes.stopped);
    QCOMPARE(changes.fonts, 0);
    std::vector<QPDFObjGen> after;
    for (QPDFObjectHandle font : pageFonts(*pdf))
        after.push_back(programOf(font).getObjGen());
    QVERIFY(after == before);
}

void TestSubsetMerging::roundTrip_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<bool>("subroutines");
    QTest::newRow("sans, subroutines") << "NimbusSans-Regular" << true;
    QTest::newRow("roman italic, subroutines") << "NimbusRoman-Italic" << true;
    QTest::newRow("C059 bold, none") << "C059-Bold" << false;
    QTest::newRow("mono bold, subroutines") << "NimbusMonoPS-Bold" << true;
    QTest::newRow("symbols, subroutines") << "StandardSymbolsPS" << true;
    QTest::newRow("dingbats, subroutines") << "D050000L" << true;
    QTest::newRow("chancery, none") << "Z003-MediumItalic" << false;
}

// Every part of a URW font made CFF by tx reads back the same once written, each glyph flattens
// the same, and tx sees the same outlines and hints in the program written, the flattened one too.
void TestSubsetMerging::roundTrip()
{
    QFETCH(QString, font);
    QFETCH(bool, subroutines);
    const QString cff = m_dir.filePath(font + ".cff");
    QStringList arguments{"-cff"};
    if (subroutines)
        arguments << "+S";
    // The + joins bind tighter than <<, so this appends two arguments: the path of the .t1 file
    // and the path of the CFF to write.
    QVERIFY(run(kTx, arguments << kFonts + font + ".t1" << cff));
    auto parsed = CffProgram::parse(readAll(cff).toStdString());
    QVERIFY(parsed);
    // Confirms that the font really has or lacks subroutines as its row says; otherwise the
    // flattening below might have nothing to expand.
    QCOMPARE(parsed->localSubrs.empty() && parsed->globalSubrs.empty(), !subroutines);

    // What was parsed is compared, field by field, and not the bytes, since the same font can be
    // laid out in more than one way in a CFF file.
    auto again = CffProgram::parse(CffProgram::write(*parsed));
    QVERIFY(again);
    QCOMPARE(again->name, parsed->name);
    QVERIFY(again->top == parsed->top && again->topStrings == parsed->topStrings);
    QVERIFY(again->privateDict == parsed->privateDict);
    QVERIFY(again->glyphNames == parsed->glyphNames && again->charStrings == parsed->charStrings);
    QVERIFY(again->globalSubrs == parsed->globalSubrs && again->localSubrs == parsed->localSubrs);
    QCOMPARE(again->standardEncoding, parsed->standardEncoding);
    QVERIFY(CffProgram::builtInEncoding(*again) == CffProgram::builtInEncoding(*parsed));

    CffProgram::Font flat = *parsed;
    flat.globalSubrs.clear();
    flat.localSubrs.clear();
    // Operators 20 and 21 are defaultWidthX and nominalWidthX. Without them both count as 0, so a
    // width in a flattened charstring is read as it stands: with a nominal width of 500, a glyph
    // 556 wide was stored as 56 and now needs 556.
    flat.privateDict.erase(std::remove_if(flat.privateDict.begin(), flat.privateDict.end(),
                                          [](const auto &entry) { return entry.op == 20 || entry.op == 21; }),
                           flat.privateDict.end());
    for (size_t gid = 0; gid < parsed->charStrings.size(); ++gid) {
        auto glyph = CffProgram::flatten(*parsed, int(gid));
        QVERIFY2(glyph, parsed->glyphNames[gid].c_str());
        QVERIFY(CffProgram::flatten(*again, int(gid)) == glyph);
        // The flattened charstring takes the place of the old one at the same index, which keeps
        // it in step with glyphNames.
        flat.charStrings[gid] = CffProgram::charString(*glyph);
    }
    const QString written = m_dir.filePath(font + ".written.cff");
    const QString flattened = m_dir.filePath(font + ".flat.cff");
    // The first file is written from the font that was already written and read once, so tx judges
    // the result of two rounds.
    for (const auto &[path, data] : {std::pair{written, CffProgram::write(*again)}, {flattened, CffProgram::write(flat)}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data.data(), qint64(data.size()));
    }
    // The glyphs as tx draws them, without the line naming the file.
    auto outlines = [](const QString &path) {
        // If tx fails the dump is empty, and mid() from 0 then gives an empty result.
        QByteArray dump = run(kTx, {"-dump", "-6", path}).value_or(QByteArray());
        return dump.mid(dump.indexOf('\n') + 1);
    };
    const QByteArray expected = outlines(cff);
    // Makes sure that there are outlines to compare; three failed dumps would otherwise be equal.
    QVERIFY(expected.contains("glyph[1]"));
    QCOMPARE(outlines(written), expected);
    QCOMPARE(outlines(flattened), expected);
}

// Programs cut anywhere, or with bytes changed, are read or refused, never read past their end.
void TestSubsetMerging::refusesDamagedPrograms()
{
    const QString cff = m_dir.filePath("damaged.cff");
    QVERIFY(run(kTx, {"-cff", "+S", kFonts + "NimbusSans-Bold.t1", cff}));
    const std::string data = readAll(cff).toStdString();
    QVERIFY(CffProgram::parse(data));
    QVERIFY(!CffProgram::parse(""));
    // Four bytes are the length of the CFF header alone, with none of the tables that must follow
    // it.
    QVERIFY(!CffProgram::parse(data.substr(0, 4)));
    int refused = 0;
    for (size_t length = 0; length < data.size(); length += 97)
        refused += CffProgram::parse(data.substr(0, length)) ? 0 : 1;
    // Not every prefix has to be refused, so the count is not compared with the number of lengths
    // tried.
    QVERIFY(refused > 0);
    // Inverts one byte at a time, at offsets 0, 7, 14 and so on up to 1995, each time in a fresh
    // copy of the font.
    for (size_t at = 0; at < 2000 && at < data.size(); at += 7) {
        std::string changed = data;
        changed[at] = char(~changed[at]);
        // A changed program may still parse, so each of its glyphs is flattened as well. Whether
        // that succeeds does not matter, only that it returns.
        if (auto font = CffProgram::parse(changed))
            for (size_t gid = 0; gid < font->charStrings.size(); ++gid)
                CffProgram::flatten(*font, int(gid));
    }
}

QTEST_GUILESS_MAIN(TestSubsetMerging)
#include "tst_subsetmerging.moc"
