/*
 * Tests the conversion of Type 1 programs embedded in a PDF to CFF by the external tool tx.
 * fixtureProgram prepares an installed font with its own encoding and bounding box, document puts
 * it behind two fonts of one page, and the tests pass that to Type1Conversion::convert and examine
 * the returned changes and the descriptors. Successful conversions are compared by page text,
 * rendering and tx's glyph dumps, while refused ones must leave /FontFile in place. Shell scripts
 * replace tx where it has to fail, hang or record how it was run. The last tests call CffProgram's
 * bounding box functions directly.
 */
#include "base/temporarynames.h"
#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/cffprogram.h"
#include "engine/fonts/fontprogram.h"
#include "engine/fonts/fonttextproof.h"
#include "engine/fonts/type1conversion.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <signal.h>

namespace {

const QString kFontFolder = QStringLiteral("/usr/share/fonts/type1/urw-base35/");

using FontBox = std::array<int, 4>;

// The box the fixture's program declares: larger than its glyphs, as a subset's box is.
constexpr FontBox kDeclaredBox = {-200, -300, 1100, 1100};

// A Type 1 program in the form a PDF embeds: cleartext, binary eexec part, trailer.
struct Type1Program
{
    // Holds the three parts one after the other. split and editedCleartext keep the three lengths
    // adding up to its size, with the binary part running from length1 to length1 + length2.
    QByteArray data;
    qsizetype length1 = 0;
    qsizetype length2 = 0;
    qsizetype length3 = 0;
};

// A .pfb file's segments joined, or the data itself when it is already in the PDF form.
QByteArray withoutSegments(const QByteArray &file)
{
    // Data without the segment marker at its start is returned as it is, so callers need not know
    // which form the font file has.
    if (!file.startsWith("\x80\x01"))
        return file;
    QByteArray joined;
    qsizetype at = 0;
    // A segment starts with six bytes: 0x80, its type and a four-byte length. Type 3 ends the file
    // and has no length, so the loop must stop before reading one.
    while (at + 6 <= file.size() && quint8(file.at(at)) == 0x80 && file.at(at + 1) != 3) {
        const auto *length = reinterpret_cast<const uchar *>(file.constData() + at + 2);
        // The low byte comes first: 00 10 00 00 gives 4096. The top byte is widened before its
        // shift, so that on a 64-bit platform a value of 128 or more does not reach an int's sign
        // bit.
        const qsizetype size = length[0] | length[1] << 8 | length[2] << 16 | qsizetype(length[3]) << 24;
        joined += file.mid(at + 6, size);
        at += 6 + size;
    }
    return joined;
}

// Splits `data` where its binary part begins (after "eexec" and one end of line) and where its
// trailer of zeros begins.
Type1Program split(const QByteArray &data)
{
    Type1Program program{data};
    // Expects data that contains "eexec"; the 5 steps over the word itself.
    qsizetype binary = data.indexOf("eexec") + 5;
    while (binary < data.size() && (data.at(binary) == '\r' || data.at(binary) == '\n'))
        ++binary;
    qsizetype trailer = data.lastIndexOf("cleartomark");
    // Walks back from "cleartomark" over the zeros and the line ends between them. The bound keeps
    // length2 from becoming negative.
    while (trailer > binary && (data.at(trailer - 1) == '0' || QChar(data.at(trailer - 1)).isSpace()))
        --trailer;
    program.length1 = binary;
    program.length2 = trailer - binary;
    program.length3 = data.size() - trailer;
    return program;
}

// Replaces text of the cleartext part, which holds no offsets.
Type1Program editedCleartext(const Type1Program &program, const QByteArray &from, const QByteArray &to)
{
    // Only the first length1 bytes are searched, so a chance match in the binary part stays
    // untouched. Every occurrence is replaced, and when there is none the program comes back
    // unchanged.
    QByteArray cleartext = program.data.left(program.length1);
    const qsizetype before = cleartext.size();
    cleartext.replace(from, to);
    Type1Program edited = program;
    edited.data = cleartext + program.data.mid(program.length1);
    // The start of the binary part moves with the text: a replacement 20 bytes longer raises
    // length1 by 20. The other two lengths stay valid.
    edited.length1 += cleartext.size() - before;
    return edited;
}

// Codes the fixture's built-in encoding gives beyond ASCII letters, and those its second font's
// /Differences add.
const QList<QPair<int, QByteArray>> kBuiltInExtras = {{1, "Aacute"}, {2, "eacute"}, {3, "germandbls"},
                                                      {4, "ydieresis"}};
// Codes 10 and 11 are left out of encodingArray, so they draw a glyph only if /Differences is
// honoured.
const QList<QPair<int, QByteArray>> kDifferences = {{10, "Aring"}, {11, "oslash"}};

QByteArray encodingArray()
{
    // All 256 codes start as /.notdef, and each later line overwrites one. "dup" keeps the array
    // on the stack after every "put", so that the closing "readonly def" still finds it.
    QByteArray encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\ndup 32 /space put\n";
    // The range from 'A' to 'z' also spans six punctuation characters, which isLetter() leaves
    // out.
    for (char c = 'A'; c <= 'z'; ++c)
        if (QChar(c).isLetter())
            encoding += "dup " + QByteArray::number(int(c)) + " /" + QByteArray(1, c) + " put\n";
    for (const auto &[code, name] : kBuiltInExtras)
        encoding += "dup " + QByteArray::number(code) + " /" + name + " put\n";
    return encoding + "readonly def";
}

// NimbusRoman-Regular with a built-in encoding of its own (ASCII letters, and accented letters
// at codes 1 to 4) and a generous bounding box.
const Type1Program &fixtureProgram()
{
    // Built on the first call and then shared by reference, so tests that change the program work
    // on a copy. A font file that cannot be opened gives zero lengths, which initTestCase reports.
    static const Type1Program program = [] {
        QFile file(kFontFolder + QStringLiteral("NimbusRoman-Regular.t1"));
        if (!file.open(QIODevice::ReadOnly))
            return Type1Program{};
        const Type1Program plain = split(withoutSegments(file.readAll()));
        // Both edits match the cleartext literally, so they depend on how the installed font file
        // writes these two entries.
        const Type1Program encoded = editedCleartext(plain, "/Encoding StandardEncoding def", encodingArray());
        return editedCleartext(encoded, "/FontBBox {-168 -281 1000 1053}", "/FontBBox {-200 -300 1100 1100}");
    }();
    return program;
}

// The program's glyph widths by name, from its metrics file.
const QHash<QByteArray, int> &glyphWidths()
{
    static const QHash<QByteArray, int> widths = [] {
        QHash<QByteArray, int> byName;
        QFile file(kFontFolder + QStringLiteral("NimbusRoman-Regular.afm"));
        if (!file.open(QIODevice::ReadOnly))
            return byName;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A line such as "C 65 ; WX 722 ; N A ; B ..." gives "A" the width 722. Glyphs without
            // a code have lines starting with "C -1" and are taken too, which the accented names
            // need when the standard encoding lacks them.
            const qsizetype wx = line.indexOf("WX "), name = line.indexOf("; N ");
            if (line.startsWith("C ") && wx > 0 && name > 0)
                byName.insert(line.mid(name + 4, line.indexOf(' ', name + 4) - name - 4),
                              line.mid(wx + 3, line.indexOf(' ', wx + 3) - wx - 3).toInt());
        }
        return byName;
    }();
    return widths;
}

QPDFObjectHandle programStream(QPDF &pdf, const Type1Program &program)
{
    QPDFObjectHandle stream = pdf.newStream();
    FontProgram::store(stream, std::string_view(program.data.constData(), size_t(program.data.size())));
    // The lengths count the bytes of program.data, not those the stream stores.
    stream.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(program.length1));
    stream.getDict().replaceKey("/Length2", QPDFObjectHandle::newInteger(program.length2));
    stream.getDict().replaceKey("/Length3", QPDFObjectHandle::newInteger(program.length3));
    return stream;
}

QPDFObjectHandle descriptor(QPDF &pdf, QPDFObjectHandle program)
{
    // The box here is the one in kDeclaredBox and in fixtureProgram's edit; the three have to
    // change together.
    QPDFObjectHandle dictionary = QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 4 /FontBBox [-200 -300 1100 1100]"
        " /ItalicAngle 0 /Ascent 683 /Descent -217 /CapHeight 662 /StemV 80 >>");
    dictionary.replaceKey("/FontFile", program);
    return pdf.makeIndirectObject(dictionary);
}

// A font drawing with the program's encoding, changed by `differences` when there are any.
QPDFObjectHandle font(QPDF &pdf, QPDFObjectHandle fontDescriptor, const QList<QPair<int, QByteArray>> &differences,
                      const char *subtype)
{
    QHash<int, QByteArray> names = {{32, "space"}};
    for (int c = 'A'; c <= 'z'; ++c)
        if (QChar(c).isLetter())
            names.insert(c, QByteArray(1, char(c)));
    // Inserted last, so that a name from `differences` replaces one the built-in encoding gives
    // the same code.
    for (const auto &[code, name] : kBuiltInExtras + differences)
        names.insert(code, name);
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    // One entry for each code from /FirstChar 0 to /LastChar 255. A code without a name finds no
    // glyph width and gets 0.
    for (int code = 0; code < 256; ++code)
        widths.appendItem(QPDFObjectHandle::newInteger(glyphWidths().value(names.value(code), 0)));
    QPDFObjectHandle dictionary = QPDFObjectHandle::parse(
        "<< /Type /Font /BaseFont /NimbusRoman-Regular /FirstChar 0 /LastChar 255 >>");
    dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName(subtype));
    dictionary.replaceKey("/Widths", widths);
    dictionary.replaceKey("/FontDescriptor", fontDescriptor);
    // A font without differences gets no /Encoding at all, which leaves the program's built-in
    // encoding in force.
    if (!differences.isEmpty()) {
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        // Writes a code before each name, so kDifferences becomes [10 /Aring 11 /oslash].
        for (const auto &[code, name] : differences) {
            list.appendItem(QPDFObjectHandle::newInteger(code));
            list.appendItem(QPDFObjectHandle::newName("/" + name.toStdString()));
        }
        dictionary.replaceKey("/Encoding", QPDFObjectHandle::newDictionary({{"/Differences", list}}));
    }
    return pdf.makeIndirectObject(dictionary);
}

// The words the page draws: through the built-in encoding with /F1, through /Differences on
// it with /F2.
const char *const kContent = "BT /F1 28 Tf 30 120 Td <01020304> Tj ( Hello) Tj ET "
                             "BT /F2 28 Tf 30 60 Td <0A0B> Tj (World) Tj ET";
// The text expected for codes 1 to 4, which kContent draws as <01020304>. The next constant is the
// text for <0A0B>, codes 10 and 11 of kDifferences.
const QString kBuiltInWord = QStringLiteral("Áéßÿ");
const QString kDifferencesWord = QStringLiteral("Åø");

struct Document
{
    // Owns the objects that the handles below refer to, so they are of use only while it lives. In
    // both vectors index 0 belongs to /F1 and index 1 to /F2.
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFObjectHandle> fonts;
    std::vector<QPDFObjectHandle> descriptors;
};

// A page drawing with two fonts of one program: one stream both descriptors name, or one each.
Document document(const Type1Program &program, bool shared, const char *subtype = "/Type1")
{
    Document made{PdfFixture::emptyDocument(), {}, {}};
    QPDF &pdf = *made.pdf;
    const QPDFObjectHandle first = programStream(pdf, program);
    // When shared, both descriptors refer to one stream object. Otherwise there are two objects
    // with equal bytes, which lets convertsPrograms tell the two cases apart by object number.
    made.descriptors = {descriptor(pdf, first), descriptor(pdf, shared ? first : programStream(pdf, program))};
    made.fonts = {font(pdf, made.descriptors[0], {}, subtype), font(pdf, made.descriptors[1], kDifferences, subtype)};
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>");
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, kContent));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                      {{"/Font", QPDFObjectHandle::newDictionary(
                                                     {{"/F1", made.fonts[0]}, {"/F2", made.fonts[1]}})}}));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    return made;
}

QString firstPageText(const QString &path)
{
    const std::unique_ptr<poppler::document> opened(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    // A file that does not open, or has no first page, ends as an empty text, which the caller's
    // search for the expected words then reports.
    const std::unique_ptr<poppler::page> page(opened ? opened->create_page(0) : nullptr);
    if (!page)
        return {};
    const poppler::byte_array utf8 = page->text().to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string rawData(QPDFObjectHandle stream)
{
    // The stored bytes are taken undecoded, so recompressing the same program would show as a
    // change. It also works for a stream whose data does not decode.
    const std::shared_ptr<Buffer> data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

// What tx reads of a font: every glyph's name, code, width, hints and path.
QByteArray txDump(const QString &path)
{
    QProcess tx;
    tx.start(Type1Conversion::installedTool(), {QStringLiteral("-dump"), QStringLiteral("-6"), path});
    // Waits without a limit and ignores the exit code. A failed run shows in the callers, which
    // require more than 800 glyphs.
    tx.waitForFinished(-1);
    return tx.readAllStandardOutput();
}

// Each glyph of a dump, sorted (a CFF font puts .notdef first). Written alike where the forms
// only differ in words: the dump starts a Type 1 glyph's hints with "newhints", which a CFF
// glyph has no need of, and CFF has no stem triplets but plain stems (which tx's reading of a
// CFF glyph calls triplets where they look like one).
QStringList glyphs(QByteArray dump)
{
    // The number in brackets stays outside the capture, because the two forms may number the same
    // glyph differently. The captured part runs across lines up to the first closing brace.
    static const QRegularExpression glyph(QStringLiteral("glyph\\[\\d+\\] \\{([^}]*)\\}"));
    dump.replace("  newhints\n", "").replace("stem3\n", "stem\n");
    QStringList found;
    for (const QRegularExpressionMatch &match : glyph.globalMatch(QString::fromLatin1(dump)))
        found << match.captured(1);
    found.sort();
    return found;
}

// damaged() applies the kinds that alter the program itself. Undecodable and OtherFontKind concern
// the PDF objects and are applied in leavesFontsItCannotConvert.
enum class Damage { None, GarbageInBinary, NotType1, Stroked, Undecodable, OtherFontKind };
// Turned into a path by tool(), where None stands for the installed tx.
enum class FakeTool { None, Missing, Silent, Larger, Hangs };

} // namespace

// The macro has to stand at global scope, hence after the anonymous namespace that holds these
// types.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(FontBox)
Q_DECLARE_METATYPE(FakeTool)

class TestType1Conversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsPrograms_data();
    void convertsPrograms();
    void keepsGlyphsAndHints();
    void leavesFontsItCannotConvert_data();
    void leavesFontsItCannotConvert();
    void stopBeforeRunsNoTool();
    void fontsAreWrittenInAJobFolderOfTheWorkingFolder();
    void stopWhileToolRunsKillsIt();
    void boundingBoxSet_data();
    void boundingBoxSet();
    void boundingBoxRefusesOtherData();

private:
    // A fake tx: `body` runs with $in and $out set to its input and output.
    QString fakeTool(const QByteArray &body);
    QString tool(FakeTool kind);

    // Lasts for all tests of the class, so files of earlier tests are still there. A marker whose
    // absence or arrival is tested needs a name no other test uses.
    QTemporaryDir m_dir;
    // Numbers the scripts, so that no fake tool overwrites an earlier one.
    int m_tools = 0;
};

void TestType1Conversion::initTestCase()
{
    QVERIFY2(!Type1Conversion::installedTool().isEmpty(), "tx (afdko-bin) is not installed");
    QVERIFY2(fixtureProgram().length2 > 0, "NimbusRoman-Regular.t1 (fonts-urw-base35) is not installed");
    // A standard trailer holds 512 zeros, to which line ends and "cleartomark" are added. A
    // smaller part means that split cut in the wrong place.
    QVERIFY(fixtureProgram().length3 > 512);
    // With exactly one end-of-line byte after it, the word starts 6 bytes before the binary part.
    QVERIFY(fixtureProgram().data.mid(fixtureProgram().length1 - 6, 5) == "eexec");
    QVERIFY(m_dir.isValid());
}

QString TestType1Conversion::fakeTool(const QByteArray &body)
{
    // The first argument is the option, followed by input and output, the order boundingBoxSet
    // uses for the real tx with -cff.
    return TestSupport::writeScript(m_dir.filePath(QStringLiteral("tx%1").arg(++m_tools)),
                                    "#!/bin/sh\nin=\"$2\"\nout=\"$3\"\n" + body + "\n");
}

QString TestType1Conversion::tool(FakeTool kind)
{
    switch (kind) {
    case FakeTool::None: return Type1Conversion::installedTool();
    case FakeTool::Missing: return m_dir.filePath(QStringLiteral("no such tx"));
    case FakeTool::Silent: return fakeTool("exit 3");
    case FakeTool::Larger:
        // A real conversion with 300 kB of noise after it: still a CFF font, far larger.
        return fakeTool(Type1Conversion::installedTool().toUtf8() + " -cff \"$in\" \"$out\" 2>/dev/null"
                        " && head -c 300000 /dev/urandom >> \"$out\"");
    // exec puts sleep in the shell's own process, so killing the tool ends the sleep too and
    // leaves no child behind.
    case FakeTool::Hangs: return fakeTool("exec sleep 30");
    }
    return {};
}

void TestType1Conversion::convertsPrograms_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<int>("programs");
    QTest::newRow("a program for each font") << false << 2;
    QTest::newRow("one program both fonts name") << true << 1;
}

// Each program converted once, smaller, named by its descriptors; the page looks and reads
// exactly as before, built-in encoding and /Differences on it included.
void TestType1Conversion::convertsPrograms()
{
    QFETCH(bool, shared);
    QFETCH(int, programs);
    Document made = document(fixtureProgram(), shared);
    const QString sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    const QString copyPath = m_dir.filePath(QStringLiteral("copy.pdf"));
    // Written first, because the conversion changes this same document in memory and copy.pdf is
    // later written from it.
    PdfFixture::write(*made.pdf, sourcePath);
    // Also taken before the conversion, which removes /FontFile. The programs have equal data, so
    // one size times their number is the total.
    const qint64 before = FontProgram::storedSize(made.descriptors[0].getKey("/FontFile")) * programs;
    // Records the document while it still has its Type 1 programs; provenPrograms compares against
    // it after the conversion.
    const FontTextProof proof = FontTextProof::before(*made.pdf);

    const FontChanges changes = Type1Conversion::convert(*made.pdf, nullptr);
    QVERIFY2(changes.notes.isEmpty(), qPrintable(changes.notes.join(QLatin1Char('\n'))));
    // Programs are counted here, not the fonts using them: the shared row has two fonts and
    // expects 1.
    QCOMPARE(changes.fonts, programs);
    QCOMPARE(int(changes.programs.size()), programs);
    QVERIFY(!changes.stopped);
    QCOMPARE(changes.bytesBefore, before);
    // The saving must exceed a tenth: from 100000 bytes, 89999 passes and 90000 does not.
    QVERIFY2(changes.bytesAfter < before * 9 / 10, qPrintable(QString::number(changes.bytesAfter)));
    qint64 after = 0;
    for (const QPDFObjGen &program : changes.programs)
        after += FontProgram::storedSize(made.pdf->getObject(program));
    QCOMPARE(changes.bytesAfter, after);
    for (size_t i = 0; i < made.descriptors.size(); ++i) {
        QPDFObjectHandle program = made.descriptors[i].getKey("/FontFile3");
        QVERIFY(!made.descriptors[i].hasKey("/FontFile"));
        QVERIFY(program.isStream() && program.isIndirect());
        QCOMPARE(program.getDict().getKey("/Subtype").getName(), std::string("/Type1C"));
        QVERIFY(changes.programs.count(program.getObjGen()));
        // The font stays a /Type1 font; only the form of its embedded program changes.
        QCOMPARE(made.fonts[i].getKey("/Subtype").getName(), std::string("/Type1"));
    }
    // Every code reads as before, those the custom encoding leaves out (and a reader fills in
    // for a CFF font from the standard encoding) included: no page's text needs reading.
    QCOMPARE(proof.provenPrograms(*made.pdf, changes.programs), changes.programs);
    // Sharing must survive in both directions: one program stays one, and two equal programs are
    // not merged.
    const QPDFObjGen first = made.descriptors[0].getKey("/FontFile3").getObjGen();
    QCOMPARE(first == made.descriptors[1].getKey("/FontFile3").getObjGen(), shared);
    PdfFixture::write(*made.pdf, copyPath);

    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    const FaithfulnessCheck::Finding finding =
        FaithfulnessCheck::check(*FaithfulnessCheck::Source::read(sourcePath), copyPath, options);
    QVERIFY2(finding.verdict == FaithfulnessCheck::Verdict::Faithful, qPrintable(finding.description()));
    // The source is checked for both words first. If it lacked them, equal text in the copy would
    // say nothing about the two encodings.
    const QString text = firstPageText(sourcePath);
    QVERIFY2(text.contains(kBuiltInWord) && text.contains(kDifferencesWord), qPrintable(text));
    QCOMPARE(firstPageText(copyPath), text);
    QCOMPARE(PdfFixture::renderFirstPage(copyPath, 150), PdfFixture::renderFirstPage(sourcePath, 150));
}

// tx's own reading of the program and of its conversion agree glyph for glyph (name, code,
// width, hints, path); the box is the program's, not the glyphs'.
void TestType1Conversion::keepsGlyphsAndHints()
{
    Document made = document(fixtureProgram(), true);
    const FontChanges changes = Type1Conversion::convert(*made.pdf, nullptr);
    QCOMPARE(changes.fonts, 1);
    const std::optional<std::string> cff = FontProgram::decoded(made.descriptors[0].getKey("/FontFile3"));
    QVERIFY(cff);
    QCOMPARE(CffProgram::fontBBox(*cff), std::make_optional(kDeclaredBox));
    const QString type1Path = m_dir.filePath(QStringLiteral("font.t1"));
    const QString cffPath = m_dir.filePath(QStringLiteral("font.cff"));
    QVERIFY(TestSupport::writeFile(type1Path, fixtureProgram().data));
    QVERIFY(TestSupport::writeFile(cffPath, QByteArray::fromStdString(*cff)));
    const QStringList type1Glyphs = glyphs(txDump(type1Path));
    // Two empty dumps would compare equal, so a plausible number of glyphs is required first.
    QVERIFY(type1Glyphs.size() > 800);
    // Shows that the dump really lists hints; otherwise hints lost in the conversion would go
    // unnoticed.
    QVERIFY(type1Glyphs.join(QString()).count(QStringLiteral("hstem")) > 1000);
    QCOMPARE(glyphs(txDump(cffPath)), type1Glyphs);
}

void TestType1Conversion::leavesFontsItCannotConvert_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<FakeTool>("fakeTool");
    // Only a part of the expected note, so the words around it are free to change.
    QTest::addColumn<QString>("reason");
    QTest::newRow("garbage in the binary part") << Damage::GarbageInBinary << FakeTool::None
                                                << QStringLiteral("charstring");
    QTest::newRow("not a Type 1 program") << Damage::NotType1 << FakeTool::None
                                          << QStringLiteral("not a Type 1 program");
    QTest::newRow("stroked") << Damage::Stroked << FakeTool::None << QStringLiteral("PaintType 2");
    QTest::newRow("data that does not decode") << Damage::Undecodable << FakeTool::None
                                               << QStringLiteral("cannot be decoded");
    QTest::newRow("drawn by a TrueType font") << Damage::OtherFontKind << FakeTool::None << QStringLiteral("/TrueType");
    QTest::newRow("tx missing") << Damage::None << FakeTool::Missing << QStringLiteral("not installed");
    QTest::newRow("tx fails without a word") << Damage::None << FakeTool::Silent
                                             << QStringLiteral("exited with status 3");
    QTest::newRow("CFF larger than the program") << Damage::None << FakeTool::Larger
                                                 << QStringLiteral("not fewer than");
    // The number is the time limit that leavesFontsItCannotConvert passes to the tool, and the two
    // must change together.
    QTest::newRow("tx hangs") << Damage::None << FakeTool::Hangs << QStringLiteral("took longer than 1500 ms");
}

Type1Program damaged(Damage damage)
{
    // A copy, so the damage does not reach the fixture shared by the other tests.
    Type1Program program = fixtureProgram();
    switch (damage) {
    case Damage::GarbageInBinary: {
        // The fixed seed makes each run write the same bytes. They start halfway into the binary
        // part: with length1 3000 and length2 80000, bytes 43000 to 43199 are overwritten.
        QRandomGenerator random(7);
        for (qsizetype i = program.length1 + program.length2 / 2, end = i + 200; i < end; ++i)
            program.data[i] = char(random.bounded(256));
        break;
    }
    // The text is 27 bytes long, all of it declared as cleartext.
    case Damage::NotType1: program = {QByteArray("just some bytes, not a font"), 27, 0, 0}; break;
    case Damage::Stroked: program = editedCleartext(program, "/PaintType 0 def", "/PaintType 2 def"); break;
    case Damage::None:
    case Damage::Undecodable:
    case Damage::OtherFontKind: break;
    }
    return program;
}

// The document stays exactly as it was, and the note says why.
void TestType1Conversion::leavesFontsItCannotConvert()
{
    QFETCH(Damage, damage);
    QFETCH(FakeTool, fakeTool);
    QFETCH(QString, reason);
    Document made = document(damaged(damage), true,
                             damage == Damage::OtherFontKind ? "/TrueType" : "/Type1");
    QPDFObjectHandle program = made.descriptors[0].getKey("/FontFile");
    // The stream is declared as deflated but holds plain text. It is changed in place, so both
    // descriptors still name the same object.
    if (damage == Damage::Undecodable)
        program.replaceStreamData("not deflated", QPDFObjectHandle::newName("/FlateDecode"),
                                  QPDFObjectHandle::newNull());
    // Taken after the damage, so the comparison at the end is with what convert received.
    const std::string data = rawData(program);

    const FontChanges changes =
        Type1Conversion::convert(*made.pdf, nullptr, Type1Conversion::Tool{tool(fakeTool), 1500});
    QCOMPARE(changes.fonts, 0);
    QVERIFY(changes.programs.empty());
    QCOMPARE(changes.bytesBefore, 0);
    QVERIFY(!changes.stopped);
    // Two fonts name the program, yet its failure is reported once.
    QCOMPARE(changes.notes.size(), 1);
    QVERIFY2(changes.notes.constFirst().contains(reason), qPrintable(changes.notes.constFirst()));
    for (QPDFObjectHandle descriptor : made.descriptors) {
        QCOMPARE(descriptor.getKey("/FontFile").getObjGen(), program.getObjGen());
        QVERIFY(!descriptor.hasKey("/FontFile3"));
    }
    QCOMPARE(rawData(program), data);
}

// A stop raised before the call leaves every font and never starts tx.
// The document's fonts go to a private folder of the job's working folder, which the program's
// clean-up after a killed run knows, never to the system's temporary folder; it goes with the run.
void TestType1Conversion::fontsAreWrittenInAJobFolderOfTheWorkingFolder()
{
    const QString working = m_dir.filePath(QStringLiteral("working"));
    QVERIFY(QDir().mkpath(working));
    const QString seen = m_dir.filePath(QStringLiteral("seen folder"));
    Document made = document(fixtureProgram(), true);

    // The fake tool writes down the folder of its input and then fails, so the folder's removal is
    // checked for a failed run. The quotes are needed because the path of `seen` contains a space.
    const FontChanges changes = Type1Conversion::convert(
        *made.pdf, nullptr,
        Type1Conversion::Tool{fakeTool("dirname \"$in\" > '" + QFile::encodeName(seen) + "'\nexit 3"), 5000, working});

    QCOMPARE(changes.fonts, 0);
    const QFileInfo folder(QString::fromLocal8Bit(TestSupport::readFile(seen).trimmed()));
    // absolutePath() is the parent of the recorded folder, so the job folder must lie directly in
    // the working folder.
    QCOMPARE(folder.absolutePath(), working);
    QVERIFY2(TemporaryNames::isJobFolder(folder.fileName()), qPrintable(folder.fileName()));
    QVERIFY(!folder.exists());
    QVERIFY(QDir(working).isEmpty());
}

void TestType1Conversion::stopBeforeRunsNoTool()
{
    Document made = document(fixtureProgram(), false);
    // Creating this file is all the fake tool does, so its absence shows that the tool was not
    // started.
    const QString marker = m_dir.filePath(QStringLiteral("ran before"));
    const std::atomic<bool> stop{true};
    const FontChanges changes = Type1Conversion::convert(
        *made.pdf, &stop, Type1Conversion::Tool{fakeTool("touch '" + marker.toUtf8() + "'")});
    QVERIFY(changes.stopped);
    QCOMPARE(changes.fonts, 0);
    QVERIFY(!QFile::exists(marker));
    QVERIFY(made.descriptors[0].hasKey("/FontFile") && made.descriptors[1].hasKey("/FontFile"));
}

// A stop raised while tx runs kills it, long before its time limit, and converts nothing more.
void TestType1Conversion::stopWhileToolRunsKillsIt()
{
    Document made = document(fixtureProgram(), false);
    const QString marker = m_dir.filePath(QStringLiteral("running"));
    // The process id is written to another name and then moved, so the polling test never reads a
    // half-written marker. exec keeps the id, which makes it that of the sleep.
    const QString tx = fakeTool("echo $$ > '" + marker.toUtf8() + ".part' && mv '" + marker.toUtf8() + ".part' '"
                                + marker.toUtf8() + "'\nexec sleep 60");
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    // Written by the worker and read here only after join(), so it needs no lock. `finished` is
    // set after it.
    FontChanges changes;
    std::thread worker([&] {
        changes = Type1Conversion::convert(*made.pdf, &stop, Type1Conversion::Tool{tx, 120000});
        finished = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    const pid_t pid = pid_t(TestSupport::readFile(marker).trimmed().toLongLong());
    stop = true;
    // Ten seconds are far below both the 60-second sleep and the 120-second limit, so only the
    // stop can end the call in time.
    QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 10000);
    worker.join();
    QVERIFY(changes.stopped);
    QCOMPARE(changes.fonts, 0);
    // A stop is told by the flag alone and is not noted as a failed conversion.
    QVERIFY(changes.notes.isEmpty());
    QVERIFY(pid > 0);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still be found, so -1 shows that it was also reaped.
    QCOMPARE(::kill(pid, 0), -1);
    QVERIFY(made.descriptors[0].hasKey("/FontFile") && made.descriptors[1].hasKey("/FontFile"));
}

void TestType1Conversion::boundingBoxSet_data()
{
    QTest::addColumn<FontBox>("box");
    // CFF stores a number in as few bytes as its value allows, and the rows sit at the limits: 107
    // is the last one-byte value, 108 to 1131 take two bytes, 1132 to 32767 three, and larger ones
    // five. The negative limits mirror these, except for -32768.
    QTest::newRow("one-byte numbers") << FontBox{-100, -10, 100, 107};
    QTest::newRow("two-byte numbers") << FontBox{-1131, -108, 108, 1131};
    QTest::newRow("three-byte numbers") << FontBox{-32768, -1132, 1132, 32767};
    QTest::newRow("five-byte numbers") << FontBox{-40000, 0, 0, 1 << 20};
}

// The box is set whatever its numbers' sizes; tx still reads every glyph as before.
void TestType1Conversion::boundingBoxSet()
{
    QFETCH(FontBox, box);
    const QString type1Path = m_dir.filePath(QStringLiteral("box.t1"));
    const QString cffPath = m_dir.filePath(QStringLiteral("box.cff"));
    const QString boxedPath = m_dir.filePath(QStringLiteral("boxed.cff"));
    QVERIFY(TestSupport::writeFile(type1Path, fixtureProgram().data));
    QProcess tx;
    tx.start(Type1Conversion::installedTool(), {QStringLiteral("-cff"), type1Path, cffPath});
    QVERIFY(tx.waitForFinished(-1));
    QCOMPARE(tx.exitCode(), 0);
    const std::string cff = TestSupport::readFile(cffPath).toStdString();
    // The box must differ beforehand, or returning the data unchanged would pass the test.
    QVERIFY(CffProgram::fontBBox(cff) != std::make_optional(box));

    // Longer numbers lengthen the dictionary that holds the box and move the data behind it, so
    // offsets into that data must be adjusted. Reading the glyphs back with tx below checks this.
    const std::optional<std::string> boxed = CffProgram::withFontBBox(cff, box);
    QVERIFY(boxed);
    QCOMPARE(CffProgram::fontBBox(*boxed), std::make_optional(box));
    QVERIFY(TestSupport::writeFile(boxedPath, QByteArray::fromStdString(*boxed)));
    const QByteArray dump = txDump(cffPath);
    QVERIFY(dump.count("glyph[") > 800);
    QCOMPARE(txDump(boxedPath).mid(dump.indexOf("## glyph")), dump.mid(dump.indexOf("## glyph")));
}

void TestType1Conversion::boundingBoxRefusesOtherData()
{
    QVERIFY(!CffProgram::withFontBBox("", {0, 0, 1, 1}));
    // A complete font program, but in the Type 1 form, so being a valid font is not enough.
    QVERIFY(!CffProgram::withFontBBox(fixtureProgram().data.toStdString(), {0, 0, 1, 1}));
    // A CFF header, then an index that runs past the end.
    QVERIFY(!CffProgram::withFontBBox(std::string("\x01\x00\x04\x01\x00\x05\x01\x01\x09", 9), {0, 0, 1, 1}));
    // Reading must refuse the cut-off data just as setting does. The length is passed because the
    // literal contains zero bytes, at the first of which the string would otherwise end.
    QVERIFY(!CffProgram::fontBBox(std::string("\x01\x00\x04\x01\x00\x05\x01\x01\x09", 9)));
}

QTEST_GUILESS_MAIN(TestType1Conversion)
#include "tst_type1conversion.moc"
