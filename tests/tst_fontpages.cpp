#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/fontpages.h"
#include "engine/fonts/fontprogram.h"

#include "pdffixture.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using FaithfulnessCheck::Verdict;

Q_DECLARE_METATYPE(FaithfulnessCheck::Verdict)

namespace {

const QString kSans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
const QString kSerif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

std::string fileBytes(const QString &path)
{
    return TestSupport::readFile(path).toStdString();
}

// A simple TrueType font embedding the whole program at `path`.
QPDFObjectHandle trueTypeFont(QPDF &pdf, const QString &path)
{
    QPDFObjectHandle program = pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, ""));
    const std::string data = fileBytes(path);
    FontProgram::store(program, data);
    program.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(qint64(data.size())));
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVu /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
        " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", program);
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    for (int code = 32; code <= 126; ++code)
        widths.appendItem(QPDFObjectHandle::newInteger(600));
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVu /FirstChar 32 /LastChar 126"
        " /Encoding /WinAnsiEncoding >>"));
    font.replaceKey("/Widths", widths);
    font.replaceKey("/FontDescriptor", descriptor);
    return font;
}

QPDFObjectHandle contentStream(QPDF &pdf, const std::string &content)
{
    return pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, content));
}

// A form that shows text in `font`, with resources of its own.
QPDFObjectHandle textForm(QPDF &pdf, QPDFObjectHandle font)
{
    QPDFObjectHandle form = contentStream(pdf, "BT /F 20 Tf 20 20 Td (In a form) Tj ET");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 300 60]"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    resources.getKey("/Font").replaceKey("/F", font);
    form.getDict().replaceKey("/Resources", resources);
    return form;
}

void addPage(QPDF &pdf, const std::string &content, QPDFObjectHandle resources, QPDFObjectHandle annotations = {})
{
    QPDFObjectHandle page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 400 300] >>");
    page.replaceKey("/Contents", contentStream(pdf, content));
    page.replaceKey("/Resources", resources);
    if (annotations.isInitialized())
        page.replaceKey("/Annots", annotations);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

QPDFObjectHandle fontResources(const char *name, QPDFObjectHandle font)
{
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
    resources.getKey("/Font").replaceKey(name, font);
    return resources;
}

QPDFObjGen programOf(QPDFObjectHandle font)
{
    return font.getKey("/FontDescriptor").getKey("/FontFile2").getObjGen();
}

const std::string kText = "BT /F1 24 Tf 40 200 Td (Hello, fonts) Tj ET";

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
    QVERIFY2(QFile::exists(kSans) && QFile::exists(kSerif), "the DejaVu fonts are needed");
}

// Fonts are reached through forms, annotation appearances and inherited resources too; a page
// drawing only another font is not marked.
void TestFontPages::pagesDrawingAProgram()
{
    auto pdf = PdfFixture::emptyDocument();
    QPDFObjectHandle sans = trueTypeFont(*pdf, kSans);
    QPDFObjectHandle serif = trueTypeFont(*pdf, kSerif);

    addPage(*pdf, kText, fontResources("/F1", sans));  // 0: directly
    QPDFObjectHandle formResources = QPDFObjectHandle::newDictionary();
    formResources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    formResources.getKey("/XObject").replaceKey("/Fm", textForm(*pdf, sans));
    addPage(*pdf, "/Fm Do", formResources);            // 1: through a form
    addPage(*pdf, kText, fontResources("/F1", serif)); // 2: another font
    addPage(*pdf, "", QPDFObjectHandle::newDictionary()); // 3: nothing
    QPDFObjectHandle annotation = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /FreeText /Rect [0 0 300 60] >>");
    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", textForm(*pdf, sans));
    annotation.replaceKey("/AP", appearance);
    QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
    annotations.appendItem(pdf->makeIndirectObject(annotation));
    addPage(*pdf, "", QPDFObjectHandle::newDictionary(), annotations); // 4: an annotation
    addPage(*pdf, "", QPDFObjectHandle::newDictionary()); // 5: nothing

    const FontPages::Pages pages = FontPages::find(*pdf, {programOf(sans)});
    QCOMPARE(pages.drawing, (std::vector<bool>{true, true, false, false, true, false}));
    QCOMPARE(pages.sampled, (std::vector<bool>{true, false, false, false, false, false}));

    const FontPages::Pages both = FontPages::find(*pdf, {programOf(sans), programOf(serif)});
    QCOMPARE(both.drawing, (std::vector<bool>{true, true, true, false, true, false}));
    QCOMPARE(both.sampled, (std::vector<bool>{true, false, true, false, false, false}));
}

// One page that draws both programs is rendered in place of two that draw one each.
void TestFontPages::sampledPagesDrawEveryProgram()
{
    auto pdf = PdfFixture::emptyDocument();
    QPDFObjectHandle sans = trueTypeFont(*pdf, kSans);
    QPDFObjectHandle serif = trueTypeFont(*pdf, kSerif);
    QPDFObjectHandle bothFonts = fontResources("/F1", sans);
    bothFonts.getKey("/Font").replaceKey("/F2", serif);
    addPage(*pdf, kText, fontResources("/F1", sans));
    addPage(*pdf, kText, fontResources("/F1", serif));
    addPage(*pdf, kText, bothFonts);
    const FontPages::Pages pages = FontPages::find(*pdf, {programOf(sans), programOf(serif)});
    QCOMPARE(pages.drawing, (std::vector<bool>{true, true, true}));
    QCOMPARE(pages.sampled, (std::vector<bool>{false, false, true}));
}

void TestFontPages::noProgramsNoPages()
{
    auto pdf = PdfFixture::emptyDocument();
    addPage(*pdf, kText, fontResources("/F1", trueTypeFont(*pdf, kSans)));
    const FontPages::Pages pages = FontPages::find(*pdf, {});
    QCOMPARE(pages.drawing, std::vector<bool>{false});
    QCOMPARE(pages.sampled, std::vector<bool>{false});
}

void TestFontPages::rewrittenFontPagesAreChecked_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("told");
    QTest::addColumn<Verdict>("expected");
    // Content streams are the same, so a lossless check that is not told reads no page.
    QTest::newRow("other outlines, told") << kSerif << true << Verdict::LooksDifferent;
    QTest::newRow("other outlines, not told") << kSerif << false << Verdict::Faithful;
    QTest::newRow("same outlines, told") << kSans << true << Verdict::Faithful;
}

// A copy whose pages draw the same glyph codes from another program is refused once the check
// knows which pages draw it.
void TestFontPages::rewrittenFontPagesAreChecked()
{
    QFETCH(QString, replacement);
    QFETCH(bool, told);
    QFETCH(Verdict, expected);

    const QString sourcePath = m_dir.filePath(QStringLiteral("source.pdf"));
    if (!QFile::exists(sourcePath)) {
        // Only the middle page draws the font that changes: the first and last page, which a
        // lossless check renders anyway, draw another.
        auto source = PdfFixture::emptyDocument();
        QPDFObjectHandle other = trueTypeFont(*source, kSerif);
        addPage(*source, kText, fontResources("/F1", other));
        addPage(*source, kText, fontResources("/F1", trueTypeFont(*source, kSans)));
        addPage(*source, kText, fontResources("/F1", other));
        PdfFixture::write(*source, sourcePath);
    }

    QPDF copy;
    copy.processFile(QFile::encodeName(sourcePath).constData());
    QPDFObjectHandle font = QPDFPageDocumentHelper(copy).getAllPages().at(1).getObjectHandle()
                                .getKey("/Resources").getKey("/Font").getKey("/F1");
    QPDFObjectHandle program = font.getKey("/FontDescriptor").getKey("/FontFile2");
    FontProgram::store(program, fileBytes(replacement));
    const FontPages::Pages pages = FontPages::find(copy, {program.getObjGen()});
    const QString copyPath = m_dir.filePath(QStringLiteral("copy-%1.pdf").arg(QTest::currentDataTag()));
    PdfFixture::write(copy, copyPath);

    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Lossless;
    if (told) {
        options.fontPages = pages.drawing;
        options.fontSamples = pages.sampled;
    }
    auto source = FaithfulnessCheck::Source::read(sourcePath);
    const FaithfulnessCheck::Finding finding = FaithfulnessCheck::check(*source, copyPath, options);
    QVERIFY2(finding.verdict == expected, qPrintable(finding.description()));
    if (told)
        QCOMPARE(finding.pagesRead, 1);
}

QTEST_GUILESS_MAIN(TestFontPages)
#include "tst_fontpages.moc"
