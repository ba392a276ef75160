/*
 * Builds small PDFs whose pages draw DejaVu Sans or Serif in different ways, and asks
 * FontPages::find which pages draw a given set of embedded font programs. The answer is two lists
 * with one flag per page: drawing marks the pages that draw any of the programs, sampled a smaller
 * choice among them that still covers each program. The last test passes both lists to
 * FaithfulnessCheck, with a source file and a copy in which one program was replaced, and compares
 * the verdicts. Programs are identified by object id, so an id is only meaningful within the QPDF
 * it was taken from.
 */
#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/fontpages.h"
#include "engine/fonts/fontprogram.h"

#include "fontfixture.h"
#include "verdictnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using FaithfulnessCheck::Verdict;

// QTest needs the verdict as a metatype to hold it in a data column and fetch it again. The macro
// specialises a template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(FaithfulnessCheck::Verdict)

namespace {

const char *const kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

QPDFObjectHandle fontOf(QPDF &pdf, const char *path)
{
    return FontFixture::simpleFont(pdf, FontFixture::programStream(pdf, FontFixture::readFile(path)));
}

// A form that shows text in `font`, with resources of its own.
QPDFObjectHandle textForm(QPDF &pdf, QPDFObjectHandle font)
{
    return pdf.makeIndirectObject(FontFixture::form(pdf, "BT /F 20 Tf 20 20 Td (In a form) Tj ET",
                                                    FontFixture::fontResources({{"/F", font}})));
}

// The id is that of the embedded stream, not of the font dictionary, so several fonts that share
// one program count as one. This path fits simple TrueType fonts; a Type0 font keeps its
// descriptor in its descendant font.
QPDFObjGen programOf(QPDFObjectHandle font)
{
    return font.getKey("/FontDescriptor").getKey("/FontFile2").getObjGen();
}

// The text always selects /F1, so the resources of a page alone decide which font it is drawn
// with.
const std::string kText = "BT /F1 24 Tf 20 100 Td (Hello, fonts) Tj ET";

} // namespace

class TestFontPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesDrawingAProgram();
    void sampledPagesDrawEveryProgram();
    void noProgramsNoPages();
    void rewrittenFontPagesAreChecked_data();
    void rewrittenFontPagesAreChecked();

private:
    QTemporaryDir m_dir;
};

void TestFontPages::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(FontFixture::kDejaVuSans) && QFile::exists(kSerif), "the DejaVu fonts are needed");
}

// Fonts are reached through forms, annotation appearances and inherited resources too; a page
// drawing only another font is not marked.
void TestFontPages::pagesDrawingAProgram()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle sans = fontOf(pdf, FontFixture::kDejaVuSans);
    QPDFObjectHandle serif = fontOf(pdf, kSerif);
    const QPDFObjectHandle none = QPDFObjectHandle::newDictionary();

    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", sans}})); // 0: directly
    // The font is named only in the form's own resources. Page 1 has no /Font entry, so it is
    // marked only if the search descends into its XObjects.
    const QPDFObjectHandle forms = QPDFObjectHandle::newDictionary({{"/Fm", textForm(pdf, sans)}});
    FontFixture::addPage(pdf, "/Fm Do", QPDFObjectHandle::newDictionary({{"/XObject", forms}})); // 1: through a form
    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", serif}})); // 2: another font
    FontFixture::addPage(pdf, "", none); // 3: nothing
    QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /FreeText /Rect [0 0 300 60] >>");
    // The page content stays empty and its resources name nothing, so page 4 can be marked only
    // through the normal appearance.
    annotation.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", textForm(pdf, sans)}}));
    FontFixture::addPage(pdf, "", none)
        .replaceKey("/Annots", QPDFObjectHandle::newArray({pdf.makeIndirectObject(annotation)})); // 4: an annotation
    FontFixture::addPage(pdf, "", none); // 5: nothing

    // Pages 0, 1 and 4 draw Sans. Page 0 already covers that one program, so it is the only
    // sample.
    const FontPages::Pages pages = FontPages::find(pdf, {programOf(sans)});
    QCOMPARE(pages.drawing, (std::vector<bool>{true, true, false, false, true, false}));
    QCOMPARE(pages.sampled, (std::vector<bool>{true, false, false, false, false, false}));

    // Adding Serif marks page 2 as well, and page 2 becomes a second sample because page 0 does
    // not draw Serif.
    const FontPages::Pages both = FontPages::find(pdf, {programOf(sans), programOf(serif)});
    QCOMPARE(both.drawing, (std::vector<bool>{true, true, true, false, true, false}));
    QCOMPARE(both.sampled, (std::vector<bool>{true, false, true, false, false, false}));
}

// One page that draws both programs is rendered in place of two that draw one each.
void TestFontPages::sampledPagesDrawEveryProgram()
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle sans = fontOf(pdf, FontFixture::kDejaVuSans);
    QPDFObjectHandle serif = fontOf(pdf, kSerif);
    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", sans}}));
    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", serif}}));
    // The text selects only /F1, so Serif counts for this page because its resources name it as
    // /F2.
    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", sans}, {"/F2", serif}}));
    const FontPages::Pages pages = FontPages::find(pdf, {programOf(sans), programOf(serif)});
    QCOMPARE(pages.drawing, (std::vector<bool>{true, true, true}));
    // Page 2 covers both programs, so pages 0 and 1 are left out although they come first.
    QCOMPARE(pages.sampled, (std::vector<bool>{false, false, true}));
}

// With no programs to look for, both lists still have an entry for each page, set to false, so
// callers can index them by page.
void TestFontPages::noProgramsNoPages()
{
    QPDF pdf;
    pdf.emptyPDF();
    FontFixture::addPage(pdf, kText, FontFixture::fontResources({{"/F1", fontOf(pdf, FontFixture::kDejaVuSans)}}));
    const FontPages::Pages pages = FontPages::find(pdf, {});
    QCOMPARE(pages.drawing, std::vector<bool>{false});
    QCOMPARE(pages.sampled, std::vector<bool>{false});
}

void TestFontPages::rewrittenFontPagesAreChecked_data()
{
    QTest::addColumn<QString>("replacement");
    const QString sans = QString::fromLatin1(FontFixture::kDejaVuSans);
    const QString serif = QString::fromLatin1(kSerif);
    QTest::addColumn<bool>("told");
    QTest::addColumn<Verdict>("expected");
    // Content streams are the same, so a lossless check that is not told reads no page.
    QTest::newRow("other outlines, told") << serif << true << Verdict::LooksDifferent;
    QTest::newRow("other outlines, not told") << serif << false << Verdict::Faithful;
    QTest::newRow("same outlines, told") << sans << true << Verdict::Faithful;
}

// A copy whose pages draw the same glyph codes from another program is refused once the check
// knows which pages draw it.
void TestFontPages::rewrittenFontPagesAreChecked()
{
    QFETCH(QString, replacement);
    QFETCH(bool, told);
    QFETCH(Verdict, expected);

    const QString sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    // The rows share m_dir: the first one to run writes the source and the later ones reuse it.
    if (!QFile::exists(sourcePath)) {
        // Only the middle page draws the font that changes: the first and last page, which a
        // lossless check renders anyway, draw another.
        QPDF source;
        source.emptyPDF();
        QPDFObjectHandle other = fontOf(source, kSerif);
        FontFixture::addPage(source, kText, FontFixture::fontResources({{"/F1", other}}));
        FontFixture::addPage(source, kText, FontFixture::fontResources({{"/F1", fontOf(source, FontFixture::kDejaVuSans)}}));
        FontFixture::addPage(source, kText, FontFixture::fontResources({{"/F1", other}}));
        FontFixture::write(source, sourcePath);
    }

    // The copy is read back from the written source, so ids must be taken from this object and not
    // from the one that built the file.
    QPDF copy;
    copy.processFile(QFile::encodeName(sourcePath).constData());
    QPDFObjectHandle font = QPDFPageDocumentHelper(copy).getAllPages().at(1).getObjectHandle()
                                .getKey("/Resources").getKey("/Font").getKey("/F1");
    QPDFObjectHandle program = font.getKey("/FontDescriptor").getKey("/FontFile2");
    // Only the program behind the font is replaced. The content streams keep their bytes, so
    // nothing in them hints at the change.
    FontProgram::store(program, FontFixture::readFile(QFile::encodeName(replacement).constData()));
    // The flags go by page position, so they stay valid for the file written next even if its
    // objects are numbered differently.
    const FontPages::Pages pages = FontPages::find(copy, {program.getObjGen()});
    const QString copyPath = m_dir.filePath(QStringLiteral("copy-%1.pdf").arg(QTest::currentDataTag()));
    FontFixture::write(copy, copyPath);

    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Lossless;
    // Without this the options keep their default lists, and the check has no sign that a font
    // changed.
    if (told) {
        options.fontPages = pages.drawing;
        options.fontSamples = pages.sampled;
    }
    auto source = FaithfulnessCheck::Source::read(sourcePath);
    const FaithfulnessCheck::Finding finding = FaithfulnessCheck::check(*source, copyPath, options);
    QCOMPARE(finding.verdict, expected);
    // One page is read because only the middle one draws the rewritten program, which is what
    // keeps the check cheap for long documents.
    if (told)
        QCOMPARE(finding.pagesRead, 1);
}

// The tests need no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestFontPages)
#include "tst_fontpages.moc"
