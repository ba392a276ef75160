// Images optimised in place: each rule on a small generated document, checked for the size it
// saves and for what the page still draws.

#include "engine/check/pagesimilarity.h"
#include "engine/images/imagecodecs.h"
#include "engine/images/imageeligibility.h"
#include "engine/images/imageoptimizer.h"
#include "engine/images/imagepixels.h"
#include "engine/job/compressionjob.h"
#include "engine/job/workerpool.h"
#include "engine/pdf/pdfpages.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QColorSpace>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <poppler-document.h>
#include <poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <memory>
#include <thread>

using namespace PdfFixture;

namespace {

// Takes the image that sorts first by resource name on the first page. The document must have a
// page and that page an image, since neither is checked. Tests call it again after optimising, so
// they look at whatever object the page names by then.
QPDFObjectHandle firstImage(QPDF &pdf)
{
    return QPDFPageDocumentHelper(pdf).getAllPages().front().getImages().begin()->second;
}

// Counts the bytes as stored, still under their filter, because the saving in the file is what the
// tests measure. Decoded sizes would say nothing about it.
size_t rawSize(QPDFObjectHandle stream)
{
    return stream.getRawStreamData()->getSize();
}

// Copies the stored bytes out, so the string stays valid once the stream's data is replaced. The
// length is passed because compressed data can hold zero bytes.
std::string rawData(QPDFObjectHandle stream)
{
    const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
}

// Images of every kind the optimiser works on, one a page: JPEG photographs to re-encode, a
// lossless photograph and a lossless screenshot-like render (a palette, through libimagequant),
// grey and colour two-tone images, a 1-bit scan, an over-resolved JPEG, a JPEG 2000 photograph
// with an ICC profile, and a copy of a logo.
std::unique_ptr<QPDF> documentOfManyImages()
{
    // Each call builds a fresh document from the same inputs, which sameBytesOnAnyNumberOfWorkers
    // needs because optimising changes the document in place.
    auto pdf = emptyDocument();
    // The widths differ, at 500, 540 and 580 pixels, so these three are separate pictures and not
    // copies that could be merged.
    for (int i = 0; i < 3; ++i)
        addPage(*pdf, jpegImage(*pdf, photo(500 + 40 * i, 500, 3, 2), 95), fullPage);
    addPage(*pdf, flateImage(*pdf, photo(600, 600, 3, 0)), fullPage);
    addPage(*pdf, flateImage(*pdf, photo(500, 400, 3, 4)), fullPage);
    addPage(*pdf, flateImage(*pdf, twoTone(700, 700, 1)), fullPage);
    addPage(*pdf, flateImage(*pdf, twoTone(700, 700, 3)), fullPage);
    // The two matrices multiply to 144 × 0.5 = 72 points, one inch, so 1,200 pixels are drawn at
    // 1,200 ppi. This is the page that gives the downsampling rule something to do.
    addPage(*pdf, jpegImage(*pdf, photo(1200, 1200, 1), 92), "q 0.5 0 0 0.5 0 0 cm 144 0 0 144 0 0 cm /Im0 Do Q");
    Jpeg2000Form form;
    form.iccProfile = QColorSpace(QColorSpace::SRgb).iccProfile().toStdString();
    const Pixels jpx = photo(600, 600, 3, 0);
    addPage(*pdf, jpeg2000Image(*pdf, jpeg2000(jpx, form), jpx, false), fullPage);
    const Pixels logo = photo(300, 100);
    // Each pass makes its own stream from the same pixels, so the document holds two equal images
    // under different object numbers, and one can be merged into the other.
    for (int i = 0; i < 2; ++i)
        addPage(*pdf, flateImage(*pdf, logo), "q 300 0 0 100 50 250 cm /Im0 Do Q");
    return pdf;
}

// The document as QPDFWriter writes it, with a fixed identifier.
QByteArray written(QPDF &pdf)
{
    // The output must be directed to memory before write() runs, and the buffer can be taken only
    // after it. The identifier is fixed because an ordinary one changes from one writing to the
    // next, which would make equal documents compare as different.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setStaticID(true);
    writer.write();
    // The writer hands over ownership of the buffer, so it is held in a unique_ptr. The QByteArray
    // makes its own copy before the buffer is freed.
    const std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

// Drives ImageOptimizer on documents built in memory, and CompressionJob on files. Qt Test runs
// the private slots in order of declaration, with init() before and cleanup() after each test or
// data row. A slot ending in _data fills the table for the test of the same name, so the two names
// must stay in step. Most tests read the Report's counts first, then the image's dictionary, its
// stored size and, where the picture may change, the similarity of the rendered page.
class ImageOptimizerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void areaAverage_data();
    void areaAverage();

    void jpegShrinksWithinTheGate();
    void jpegAlreadySmallIsKept();
    void losslessPhotoBecomesJpeg();
    void copiesOfALogoAreMerged();
    void greyColourBecomesGrey_data();
    void greyColourBecomesGrey();
    void bilevelScanBecomesG4();
    void twoTonesBecomeOneBit_data();
    void twoTonesBecomeOneBit();
    void overResolvedImageIsDownsampled_data();
    void overResolvedImageIsDownsampled();
    void imagesLeftAlone_data();
    void imagesLeftAlone();
    void jpeg2000BecomesJpeg_data();
    void jpeg2000BecomesJpeg();
    void jpeg2000LeftAlone_data();
    void jpeg2000LeftAlone();
    void damagedJpeg2000IsSurvived();
    void stopEndsTheWork();
    void sameBytesOnAnyNumberOfWorkers();
    void stopWhileWorkersRun();
    // Runs even when a check has failed and returned early, so a test that sets the pool's size
    // need not restore it on each way out.
    void cleanup();

    void automaticKeepsTheOptimisedCopy();
    void fixedSizeModesMakeNoSuchCandidate();

private:
    // Optimises `pdf`, writes it before and after, and returns the first page's similarity at
    // 100 dpi between the two.
    double optimizeAndCompare(QPDF &pdf, ImageOptimizer::Report &report);

    // Replaced for each test or data row. Dropping the old object deletes its folder, so files
    // from one row can't be read by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A failed check here makes Qt Test skip the test function, so the tests can use m_dir without
// checking it again.
void ImageOptimizerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ImageOptimizerTest::areaAverage_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<std::vector<uint8_t>>("samples");
    QTest::addColumn<int>("newWidth");
    QTest::addColumn<int>("newHeight");
    QTest::addColumn<std::vector<uint8_t>>("expected");
    // The second mean is (200 + 255) / 2 = 227.5 and 228 is expected, so halves round up and
    // aren't cut off.
    QTest::newRow("halved") << 4 << 1 << std::vector<uint8_t>{0, 100, 200, 255} << 2 << 1
                            << std::vector<uint8_t>{50, 228};
    // Three samples into two: the middle one counts half for each.
    QTest::newRow("across, partly covered") << 3 << 1 << std::vector<uint8_t>{0, 90, 180} << 2 << 1
                                            << std::vector<uint8_t>{30, 150};
    // The same numbers stand in a column, to check the vertical weights apart from the horizontal
    // ones. Each output row covers 1.5 input rows: (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) /
    // 1.5 = 150.
    QTest::newRow("down, partly covered") << 1 << 3 << std::vector<uint8_t>{0, 90, 180} << 1 << 2
                                          << std::vector<uint8_t>{30, 150};
    // All four samples fall wholly into the one output pixel: (0 + 40 + 80 + 120) / 4 = 60.
    QTest::newRow("both ways") << 2 << 2 << std::vector<uint8_t>{0, 40, 80, 120} << 1 << 1
                               << std::vector<uint8_t>{60};
}

void ImageOptimizerTest::areaAverage()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(std::vector<uint8_t>, samples);
    QFETCH(int, newWidth);
    QFETCH(int, newHeight);
    QFETCH(std::vector<uint8_t>, expected);
    // The samples are a single grey channel, so the expected values can be worked out by hand from
    // the row.
    const Pixels result = ImagePixels::downsampled({width, height, 1, samples}, newWidth, newHeight);
    QCOMPARE(result.width, newWidth);
    QCOMPARE(result.height, newHeight);
    QCOMPARE(result.data, expected);
}

// The first file must be written before optimize() is called, because that call changes `pdf`
// itself and the original could not be rendered afterwards. The caller's document is left
// optimised, so its dictionaries can then be inspected.
double ImageOptimizerTest::optimizeAndCompare(QPDF &pdf, ImageOptimizer::Report &report)
{
    const QString before = m_dir->filePath(QStringLiteral("before.pdf"));
    const QString after = m_dir->filePath(QStringLiteral("after.pdf"));
    // Both names are reused when a test calls this twice, and a stale file must not stand in for a
    // new one.
    QFile::remove(before);
    QFile::remove(after);
    write(pdf, before);
    report = ImageOptimizer::optimize(pdf);
    write(pdf, after);
    const QImage expected = renderFirstPage(before, 100);
    const QImage actual = renderFirstPage(after, 100);
    // A page that fails to render, or comes out at another size, scores 0. That is below the 0.98
    // and 0.999 the callers ask for, so the failure shows up as a failed similarity check.
    if (expected.isNull() || actual.isNull() || expected.size() != actual.size())
        return 0;
    return PageSimilarity::blockSimilarity(expected, actual);
}

void ImageOptimizerTest::jpegShrinksWithinTheGate()
{
    auto pdf = emptyDocument();
    addPage(*pdf, jpegImage(*pdf, photo(800, 800), 95), fullPage);
    const size_t before = rawSize(firstImage(*pdf));

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    QCOMPARE(report.reencoded, 1);
    QCOMPARE(report.downsampled, 0);
    QVERIFY(report.changedPages.at(0));
    QPDFObjectHandle image = firstImage(*pdf);
    QVERIFY(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    // At least a tenth must be saved: a stream of 100,000 bytes has to come down to 90,000 or
    // less. The message gives both sizes when it doesn't.
    QVERIFY2(rawSize(image) <= before * 9 / 10, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(rawSize(image))));
    QVERIFY2(similarity >= 0.98, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::jpegAlreadySmallIsKept()
{
    // At the lowest quality tried already, with optimised tables: nothing left to save.
    auto pdf = emptyDocument();
    // The pixels are encoded here and wrapped by imageStream, so the test controls the exact
    // quality and tables of the stored JPEG.
    const Pixels pixels = photo(400, 400);
    addPage(*pdf, imageStream(*pdf, ImageCodecs::encodeJpeg(pixels, 30, true), "/DCTDecode", 400, 400,
                              colourSpace(3)), fullPage);
    // The bytes are copied before optimising, because the comparison afterwards needs the original
    // even if the stream is replaced.
    const std::string before = firstImage(*pdf).getRawStreamData()->getSize() ? std::string(
        reinterpret_cast<const char *>(firstImage(*pdf).getRawStreamData()->getBuffer()),
        firstImage(*pdf).getRawStreamData()->getSize()) : std::string();

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    // One image examined and none changed shows that it was looked at and then kept. A count of 0
    // would mean it had been passed over, and the rest of the test would prove nothing.
    QCOMPARE(report.examined, 1);
    QVERIFY(!report.changedAny());
    QVERIFY(!report.changedPages.at(0));
    const std::shared_ptr<Buffer> after = firstImage(*pdf).getRawStreamData();
    QCOMPARE(std::string(reinterpret_cast<const char *>(after->getBuffer()), after->getSize()), before);
}

void ImageOptimizerTest::losslessPhotoBecomesJpeg()
{
    auto pdf = emptyDocument();
    // A smooth render, as screenshots of 3D views and charts with gradients are.
    addPage(*pdf, flateImage(*pdf, photo(600, 600, 3, 0)), fullPage);
    const size_t before = rawSize(firstImage(*pdf));

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    QCOMPARE(report.converted, 1);
    QPDFObjectHandle image = firstImage(*pdf);
    QVERIFY(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    QVERIFY(image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
    // JPEG has to bring the Flate stream below a third of its size, a much stricter bound than the
    // tenth asked when a JPEG is encoded again.
    QVERIFY(rawSize(image) < before / 3);
    QVERIFY2(similarity >= 0.98, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::copiesOfALogoAreMerged()
{
    auto pdf = emptyDocument();
    const Pixels logo = photo(300, 100);
    for (int i = 0; i < 5; ++i)
        addPage(*pdf, flateImage(*pdf, logo), "q 300 0 0 100 50 250 cm /Im0 Do Q");
    // A different picture stays its own.
    addPage(*pdf, flateImage(*pdf, photo(300, 120)), "q 300 0 0 120 50 250 cm /Im0 Do Q");

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    // Of the five equal logos one stays and four are merged into it. The picture of 300 by 120 is
    // not counted.
    QCOMPARE(report.merged, 4);
    // The pages keep their own resource entries, so sharing shows only in the object numbers they
    // refer to. Six pages leave two distinct numbers: one for the logo and one for the other
    // picture.
    std::set<QPDFObjGen> images;
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*pdf).getAllPages())
        images.insert(page.getImages().begin()->second.getObjGen());
    QCOMPARE(images.size(), size_t(2));
}

void ImageOptimizerTest::greyColourBecomesGrey_data()
{
    QTest::addColumn<int>("components");
    QTest::newRow("rgb") << 3;
    QTest::newRow("cmyk, black ink only") << 4;
}

// The source is stored with three or four components although one would carry the same picture.
// The test asks for a grey colour space and a page that looks the same.
void ImageOptimizerTest::greyColourBecomesGrey()
{
    QFETCH(int, components);
    // A colour picture whose every pixel is neutral.
    const Pixels grey = photo(500, 500, 1);
    Pixels colour{grey.width, grey.height, components, {}};
    for (const uint8_t value : grey.data) {
        // Equal red, green and blue are neutral. In CMYK the grey goes into black alone, and
        // inverted, because more ink is darker: a grey of 200 becomes 0, 0, 0, 55.
        if (components == 3)
            colour.data.insert(colour.data.end(), {value, value, value});
        else
            colour.data.insert(colour.data.end(), {0, 0, 0, uint8_t(255 - value)});
    }
    auto pdf = emptyDocument();
    addPage(*pdf, flateImage(*pdf, colour), fullPage);

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    QCOMPARE(report.converted, 1);
    QPDFObjectHandle space = firstImage(*pdf).getDict().getKey("/ColorSpace");
    // Two forms pass: /DeviceGray itself, or an array whose second item is /DeviceGray, as in an
    // indexed space with a grey base. The test thus leaves open whether the result is plain grey
    // or a grey palette.
    const bool greyBased = space.isNameAndEquals("/DeviceGray")
        || (space.isArray() && space.getArrayItem(1).isNameAndEquals("/DeviceGray"));
    QVERIFY2(greyBased, space.unparse().c_str());
    QVERIFY2(similarity >= 0.98, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::bilevelScanBecomesG4()
{
    // A 1-bit scan of text-like marks, stored as Flate: Group 4 codes it smaller, losslessly.
    const int width = 1600, height = 1600;
    // 1,600 pixels make exactly 200 bytes, so rows need no padding bits. A width that isn't a
    // multiple of 8 would need this rounded up.
    const size_t rowBytes = width / 8;
    // In 1-bit /DeviceGray a set bit is white, so the sheet starts blank and the marks are made by
    // clearing bits.
    std::string bits(rowBytes * height, char(0xff));
    // A fixed seed gives the same scan on each run. The arithmetic is unsigned, so it wraps around
    // without undefined behaviour.
    uint32_t seed = 7;
    for (int line = 40; line + 30 < height; line += 48) {
        // The step is taken at the end of the body because letters differ in width. The margin of
        // 30 keeps a letter inside the row, since the widest has 25 pixels.
        for (int x = 60; x + 30 < width;) {
            seed = seed * 1103515245u + 12345u;
            // Widths run from 8 to 25 pixels. The higher bits of the seed are used because the low
            // bits of such a generator repeat after short periods.
            const int letter = 8 + int((seed >> 16) % 18);
            // The top of a letter starts 0 to 5 rows down, and this start is worked out once,
            // before the body changes the seed. It is above the bar at rows 12 and 13, so each
            // letter gets its bar in full.
            for (int y = line + int((seed >> 8) % 6); y < line + 24; ++y) {
                // Strokes: each letter's two stems and a bar, with the ragged edges of a scan.
                seed = seed * 1103515245u + 12345u;
                const int left = 2 + int((seed >> 16) % 3), right = 2 + int((seed >> 24) % 3);
                for (int i = x; i < x + letter; ++i) {
                    // The leftmost pixel is the highest bit of its byte. For i = 10 that is byte 1
                    // and mask 0x80 >> 2 = 0x20, which is cleared to make the pixel black.
                    if (i < x + left || i >= x + letter - right || y == line + 12 || y == line + 13)
                        bits[size_t(y) * rowBytes + size_t(i / 8)] &= char(~(0x80 >> (i % 8)));
                }
            }
            // The gap after a letter is 4, 10 or 16 pixels, so the white runs vary as well as the
            // black ones.
            x += letter + 4 + int((seed >> 20) % 3) * 6;
        }
    }
    auto pdf = emptyDocument();
    QPDFObjectHandle image = imageStream(*pdf, ImageCodecs::deflate(reinterpret_cast<const uint8_t *>(bits.data()),
                                                                    rowBytes, height, 0).data,
                                         "/FlateDecode", width, height, QPDFObjectHandle::newName("/DeviceGray"), 1);
    addPage(*pdf, image, fullPage);
    const size_t before = rawSize(firstImage(*pdf));

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    // The change of coding counts as a conversion, although the picture stays at one bit a pixel.
    QCOMPARE(report.converted, 1);
    QVERIFY(firstImage(*pdf).getDict().getKey("/Filter").isNameAndEquals("/CCITTFaxDecode"));
    QVERIFY(rawSize(firstImage(*pdf)) < before);
    // Black stays black: the page draws exactly what it drew.
    QVERIFY2(similarity >= 0.999, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::twoTonesBecomeOneBit_data()
{
    QTest::addColumn<int>("components");
    QTest::newRow("grey") << 1;
    QTest::newRow("rgb") << 3;
}

// The stored image has 8 bits a component in one or three components. Both rows must end as one
// bit a pixel in plain /DeviceGray, so the colour row also loses two of its channels.
void ImageOptimizerTest::twoTonesBecomeOneBit()
{
    QFETCH(int, components);
    auto pdf = emptyDocument();
    addPage(*pdf, flateImage(*pdf, twoTone(800, 800, components)), fullPage);
    const size_t before = rawSize(firstImage(*pdf));

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    QCOMPARE(report.converted, 1);
    QPDFObjectHandle dict = firstImage(*pdf).getDict();
    QCOMPARE(dict.getKey("/BitsPerComponent").getIntValue(), 1);
    QVERIFY(dict.getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
    QVERIFY(rawSize(firstImage(*pdf)) < before);
    // Lossless: the page draws exactly what it drew.
    QVERIFY2(similarity >= 0.999, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::overResolvedImageIsDownsampled_data()
{
    QTest::addColumn<std::string>("content");
    QTest::addColumn<int>("width");
    // 1,200 pixels over one inch, drawn through a scaled matrix: 1,200 ppi, down to 300.
    QTest::newRow("scaled matrix") << std::string("q 0.5 0 0 0.5 0 0 cm 144 0 0 144 0 0 cm /Im0 Do Q") << 300;
    // Also drawn over four inches elsewhere on the page: its largest placement rules.
    QTest::newRow("largest placement")
        << std::string("q 72 0 0 72 0 0 cm /Im0 Do Q q 288 0 0 288 100 100 cm /Im0 Do Q") << 1200;
    // One inch within a form drawn at half size: 2,400 ppi, down to 300.
    QTest::newRow("inside a form") << std::string("q 0.5 0 0 0.5 0 0 cm /Fm0 Do Q") << 150;
}

// The target follows from the drawn size at 300 ppi. One inch gives 300 pixels and half an inch
// gives 150, while four inches would take the full 1,200, so that image must keep its size.
void ImageOptimizerTest::overResolvedImageIsDownsampled()
{
    QFETCH(std::string, content);
    QFETCH(int, width);
    auto pdf = emptyDocument();
    // The image is made indirect so that the page and the form refer to one object. The handle
    // held here then also shows what the optimiser did to it.
    QPDFObjectHandle image = pdf->makeIndirectObject(jpegImage(*pdf, photo(1200, 1200), 92));
    addPage(*pdf, image, content);
    // The form draws the image over 72 points in its own space. The halving in the page's content
    // acts on top of that, so the image covers 36 points, and its size can be found only by
    // carrying the matrix into the form.
    QPDFObjectHandle form = QPDFObjectHandle::newStream(pdf.get(), "q 72 0 0 72 0 0 cm /Im0 Do Q");
    form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    form.getDict().replaceKey("/BBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 400)));
    // Names inside a form are looked up in the form's own resources, so /Im0 has to be listed here
    // as well as on the page.
    form.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary(
        {{"/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}})}}));
    // The form is added to the page's resources on each row, but only the content of the last row
    // draws it. Passing false takes the dictionary as it is, without a copy, so the new entry
    // lands in the page's own resources.
    QPDFPageDocumentHelper(*pdf).getAllPages().front().getAttribute("/Resources", false).getKey("/XObject")
        .replaceKey("/Fm0", form);

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    // A row that expects the full 1,200 pixels must also report no downsampling, so an image
    // rewritten at the same size is not counted as one.
    QCOMPARE(report.downsampled, width < 1200 ? 1 : 0);
    QCOMPARE(image.getDict().getKey("/Width").getIntValue(), width);
    QCOMPARE(image.getDict().getKey("/Height").getIntValue(), width);
}

// Each row's name is also the string imagesLeftAlone compares to choose its change. The spellings
// must match, or the row would test an ordinary photograph.
void ImageOptimizerTest::imagesLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"decode array", "16-bit", "indexed", "image mask", "soft mask", "jpeg 2000 of garbage",
                             "colour key", "tiny"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void ImageOptimizerTest::imagesLeftAlone()
{
    QFETCH(QString, kind);
    auto pdf = emptyDocument();
    const Pixels pixels = photo(400, 400);
    // Each kind starts from this RGB photograph in Flate and alters it, apart from the tiny one,
    // which takes another image in its place.
    QPDFObjectHandle image = pdf->makeIndirectObject(flateImage(*pdf, pixels));
    QPDFObjectHandle dict = image.getDict();
    // This handle marks the object whose bytes and dictionary must stay the same. It is the image
    // itself except in the soft mask case, where it is moved to the mask.
    QPDFObjectHandle watched = image;
    if (kind == QLatin1String("decode array")) {
        // The array turns each channel over, so a stored 0 is drawn as full intensity. Samples
        // converted without regard to it would come out as a negative.
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0]"));
    } else if (kind == QLatin1String("16-bit")) {
        image.replaceStreamData(deflated(photo(400, 200)), QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(16));
    } else if (kind == QLatin1String("indexed")) {
        // The samples are positions in a table, not shades. Lossy coding would move them to
        // neighbouring entries, which can be quite different colours.
        Pixels indices = photo(400, 400, 1);
        image.replaceStreamData(deflated(indices), QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
        std::string lookup;
        // The table has 256 entries of three bytes. Index 10, for example, stands for red 10,
        // green 245 and blue 5.
        for (int i = 0; i < 256; ++i)
            lookup += {char(i), char(255 - i), char(i / 2)};
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newArray(
            {QPDFObjectHandle::newName("/Indexed"), QPDFObjectHandle::newName("/DeviceRGB"),
             QPDFObjectHandle::newInteger(255), QPDFObjectHandle::newString(lookup)}));
    } else if (kind == QLatin1String("image mask")) {
        // At one bit a pixel, 400 by 400 takes 20,000 bytes, which is what 400 by 50 samples of
        // one byte supply. The dictionary keeps its width and height of 400.
        image.replaceStreamData(deflated(photo(400, 50, 1)), QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
        dict.replaceKey("/ImageMask", QPDFObjectHandle::newBool(true));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
        // An image mask only says where the current colour is painted, and PDF does not allow it a
        // colour space.
        dict.removeKey("/ColorSpace");
    } else if (kind == QLatin1String("soft mask")) {
        // The image that carries the mask may still be changed, so only the mask is watched, and
        // the last check of the test exempts this kind.
        QPDFObjectHandle mask = pdf->makeIndirectObject(flateImage(*pdf, photo(400, 400, 1)));
        dict.replaceKey("/SMask", mask);
        watched = mask;
    } else if (kind == QLatin1String("jpeg 2000 of garbage")) {
        // The filter names JPEG 2000 but the bytes hold no such data, so the image can't be
        // decoded and has to be kept as found.
        image.replaceStreamData(std::string(8000, 'j'), QPDFObjectHandle::newName("/JPXDecode"),
                                QPDFObjectHandle::newNull());
    } else if (kind == QLatin1String("colour key")) {
        // Pixels whose three samples all lie between 0 and 10 are transparent. Lossy coding shifts
        // samples a little, which would move pixels across that limit and open or close holes in
        // the picture.
        dict.replaceKey("/Mask", QPDFObjectHandle::parse("[0 10 0 10 0 10]"));
    } else if (kind == QLatin1String("tiny")) {
        image = pdf->makeIndirectObject(flateImage(*pdf, twoTone(16, 16, 3)));
        watched = image;
    }
    // The page is added only after the branches, because the tiny case points `image` at a new
    // object.
    addPage(*pdf, image, fullPage);
    const std::shared_ptr<Buffer> raw = watched.getRawStreamData();
    const std::string before(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
    const std::string dictBefore = watched.getDict().unparse();

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    const std::shared_ptr<Buffer> after = watched.getRawStreamData();
    QCOMPARE(std::string(reinterpret_cast<const char *>(after->getBuffer()), after->getSize()), before);
    // The dictionary is compared as well as the bytes, since a changed colour space or filter
    // entry would alter the drawing even over the same data.
    QCOMPARE(watched.getDict().unparse(), dictBefore);
    QVERIFY(!report.changedPages.at(0) || kind == QLatin1String("soft mask"));
}

void ImageOptimizerTest::jpeg2000BecomesJpeg_data()
{
    QTest::addColumn<int>("components");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("codestream");
    QTest::addColumn<bool>("explicitColour");
    QTest::addColumn<bool>("icc");
    QTest::addColumn<QString>("space");
    QTest::newRow("jp2 with /ColorSpace") << 3 << 0.0 << false << true << false << "/DeviceRGB";
    QTest::newRow("lossy jp2") << 3 << 4.0 << false << true << false << "/DeviceRGB";
    QTest::newRow("jp2 without /ColorSpace") << 3 << 0.0 << false << false << false << "/DeviceRGB";
    QTest::newRow("codestream without /ColorSpace") << 3 << 0.0 << true << false << false << "/DeviceRGB";
    QTest::newRow("grey jp2") << 1 << 0.0 << false << false << false << "/DeviceGray";
    QTest::newRow("grey codestream") << 1 << 4.0 << true << true << false << "/DeviceGray";
    // The name in the last column is not compared on this row. With a profile, the test looks for
    // an /ICCBased array and checks the profile inside it.
    QTest::newRow("jp2 with an ICC profile") << 3 << 0.0 << false << false << true << "/ICCBased";
}

void ImageOptimizerTest::jpeg2000BecomesJpeg()
{
    QFETCH(int, components);
    QFETCH(double, rate);
    QFETCH(bool, codestream);
    QFETCH(bool, explicitColour);
    QFETCH(bool, icc);
    QFETCH(QString, space);
    // A smooth render stored at a generous rate, as archives and scanners write them.
    const Pixels pixels = photo(800, 800, components, rate > 0 ? 1 : 0);
    Jpeg2000Form form;
    form.rate = rate;
    form.codestream = codestream;
    // The profile goes into the JPEG 2000 data and the image gets no /ColorSpace, so the optimiser
    // can find it only by reading that data.
    if (icc)
        form.iccProfile = QColorSpace(QColorSpace::SRgb).iccProfile().toStdString();
    const std::string data = jpeg2000(pixels, form);
    QVERIFY(!data.empty());
    // A bare codestream opens with its start and size markers, FF4F and FF51. A JP2 file opens
    // with a box of 12 bytes, whose length comes first. The explicit 4 is needed because that
    // string begins with zero bytes and would otherwise be read as empty.
    QCOMPARE(data.substr(0, 4), codestream ? std::string("\xff\x4f\xff\x51") : std::string("\0\0\0\x0c", 4));
    auto pdf = emptyDocument();
    addPage(*pdf, jpeg2000Image(*pdf, data, pixels, explicitColour), fullPage);

    ImageOptimizer::Report report;
    const double similarity = optimizeAndCompare(*pdf, report);
    QCOMPARE(report.converted, 1);
    QVERIFY(report.changedPages.at(0));
    QPDFObjectHandle dict = firstImage(*pdf).getDict();
    QVERIFY(dict.getKey("/Filter").isNameAndEquals("/DCTDecode"));
    QCOMPARE(dict.getKey("/BitsPerComponent").getIntValue(), 8);
    QPDFObjectHandle colourSpace = dict.getKey("/ColorSpace");
    // A profile in the source must be carried over as a stream with three components and the same
    // bytes once decoded. Without it the JPEG's samples would be read in another colour space.
    if (icc) {
        QVERIFY2(colourSpace.isArray() && colourSpace.getArrayItem(0).isNameAndEquals("/ICCBased"),
                 colourSpace.unparse().c_str());
        QPDFObjectHandle profile = colourSpace.getArrayItem(1);
        QCOMPARE(profile.getDict().getKey("/N").getIntValue(), 3);
        QCOMPARE(std::string(reinterpret_cast<const char *>(profile.getStreamData()->getBuffer()),
                             profile.getStreamData()->getSize()),
                 form.iccProfile);
    } else {
        QVERIFY2(colourSpace.isNameAndEquals(space.toStdString()), colourSpace.unparse().c_str());
    }
    // The comparison is with the JPEG 2000 data put in, and the JPEG has to take less than half of
    // it.
    QVERIFY2(rawSize(firstImage(*pdf)) < data.size() / 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(data.size()).arg(rawSize(firstImage(*pdf)))));
    QVERIFY2(similarity >= 0.98, qPrintable(QString::number(similarity)));
}

void ImageOptimizerTest::jpeg2000LeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"truncated", "cut before its end", "damaged header", "garbage after the signature",
                             "alpha channel", "16-bit", "sYCC", "profile of CMYK", "already small", "colour space disagrees",
                             "alpha in the data"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Each kind is a JPEG 2000 image with one property that should stop the conversion. The stored
// bytes, the dictionary and the report must all show that nothing was done.
void ImageOptimizerTest::jpeg2000LeftAlone()
{
    QFETCH(QString, kind);
    const Pixels pixels = photo(400, 400);
    Jpeg2000Form form;
    form.rate = 4;
    form.alpha = kind == QLatin1String("alpha channel");
    form.precision = kind == QLatin1String("16-bit") ? 16 : 8;
    form.ycc = kind == QLatin1String("sYCC");
    if (kind == QLatin1String("profile of CMYK")) {
        // What the profile's header says it maps from is what counts.
        form.iccProfile = QColorSpace(QColorSpace::SRgb).iccProfile().toStdString();
        // Bytes 16 to 19 of an ICC header name the colour space of the data. Both names have four
        // characters, so the rest of the profile keeps its place.
        form.iccProfile.replace(16, 4, "CMYK");
    }
    // This replaces the rate of 4 set above, so it has to come before the data is encoded.
    if (kind == QLatin1String("already small"))
        form.rate = 180;
    std::string data = jpeg2000(pixels, form);
    QVERIFY(!data.empty());
    // The damage is done to finished data. Two kinds shorten it, by half or by 64 bytes. One
    // overwrites eight bytes from the size marker on, and the last keeps the opening 12 bytes and
    // fills the rest with one letter at the same length.
    if (kind == QLatin1String("truncated"))
        data.resize(data.size() / 2);
    else if (kind == QLatin1String("cut before its end"))
        data.resize(data.size() - 64);
    else if (kind == QLatin1String("damaged header"))
        data.replace(data.find("\xff\x51"), 8, std::string(8, '\xff'));
    else if (kind == QLatin1String("garbage after the signature"))
        data.replace(12, data.size() - 12, std::string(data.size() - 12, 'j'));
    auto pdf = emptyDocument();
    QPDFObjectHandle image = pdf->makeIndirectObject(jpeg2000Image(*pdf, data, pixels, false));
    // These two kinds leave the data intact and change only the dictionary. One calls
    // three-component data grey. The other declares alpha inside the data, and that entry alone
    // must be enough to leave the image as it is.
    if (kind == QLatin1String("colour space disagrees"))
        image.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
    else if (kind == QLatin1String("alpha in the data"))
        image.getDict().replaceKey("/SMaskInData", QPDFObjectHandle::newInteger(1));
    addPage(*pdf, image, fullPage);
    // Keeps the sample above 2,048 bytes, so that the unchanged result is shown on a stream of
    // some size and not on a tiny one.
    QVERIFY2(rawSize(image) > 2048, qPrintable(QString::number(rawSize(image))));
    const std::string dictBefore = image.getDict().unparse();

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    QCOMPARE(rawData(image), data);
    QCOMPARE(image.getDict().unparse(), dictBefore);
    QVERIFY(!report.changedAny());
    QVERIFY(!report.changedPages.at(0));
    // Here the data is sound and only the gain is missing, so the image must have been examined
    // before it was kept.
    if (kind == QLatin1String("already small"))
        QCOMPARE(report.examined, 1);
}

void ImageOptimizerTest::damagedJpeg2000IsSurvived()
{
    // Copies of one image, each with a run of bytes overwritten somewhere: every one is either
    // left as it was or replaced by an image that decodes.
    const Pixels pixels = photo(300, 300, 3, 0);
    const std::string data = jpeg2000(pixels);
    QVERIFY(!data.empty());
    auto pdf = emptyDocument();
    std::vector<std::pair<QPDFObjectHandle, std::string>> copies;
    uint32_t seed = 99;
    for (int i = 0; i < 48; ++i) {
        std::string damaged = data;
        seed = seed * 1103515245u + 12345u;
        // The first 12 bytes, the JP2 signature, are spared so that the data is still recognised.
        // The largest offset is the size less 9, so the four bytes written from there stay inside
        // the data.
        const size_t at = 12 + size_t(seed >> 8) % (damaged.size() - 20);
        for (size_t j = 0; j < 4; ++j)
            damaged[at + j] = char(seed >> (8 * j));
        // Every second copy has an explicit /ColorSpace, so damage is met both with and without a
        // colour space given by the dictionary.
        QPDFObjectHandle image = pdf->makeIndirectObject(jpeg2000Image(*pdf, damaged, pixels, i % 2 == 0));
        addPage(*pdf, image, fullPage);
        copies.emplace_back(image, damaged);
    }

    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
    // Damage must not stop the run: all 48 images are counted, including those that can't be
    // decoded.
    QCOMPARE(report.examined, 48);
    for (auto &[image, damaged] : copies) {
        // The handles refer to the objects in the document, so a replacement shows here as
        // different bytes. An untouched image needs no further check.
        if (rawData(image) == damaged)
            continue;
        QVERIFY(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
        // The limit passed is 1,048,576, well above the image's 90,000 pixels and even its 270,000
        // samples, so it can't be the cause of a failure. The check is that the JPEG decodes, not
        // that it resembles the undamaged picture.
        QVERIFY(ImageCodecs::decodeJpeg(rawData(image), qint64(1) << 20).has_value());
    }
}

void ImageOptimizerTest::stopEndsTheWork()
{
    auto pdf = emptyDocument();
    for (int i = 0; i < 3; ++i)
        addPage(*pdf, jpegImage(*pdf, photo(600, 600), 95), fullPage);
    // The flag is set before the call, so no image may be changed at all. The optimiser gets only
    // its address, so the flag has to outlive the call.
    const std::atomic<bool> stop{true};
    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf, {.stopRequested = &stop});
    QVERIFY(report.stopped);
    QVERIFY(!report.changedAny());
}

void ImageOptimizerTest::cleanup()
{
    // The size belongs to a pool shared by the whole process. Without this call the 1 or 4 set by
    // one test would carry over to the next.
    WorkerPool::setSize(0);
}

// Images are worked on by several threads and applied in turn on the calling one: the document
// comes out byte for byte as one thread writes it.
void ImageOptimizerTest::sameBytesOnAnyNumberOfWorkers()
{
    QByteArray single;
    ImageOptimizer::Report singleReport;
    // One worker gives the reference. Four are tried twice because threads finish in a different
    // order from run to run, and one match could be luck.
    for (const int workers : {1, 4, 4}) {
        WorkerPool::setSize(workers);
        auto pdf = documentOfManyImages();
        const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf);
        QVERIFY(!report.stopped);
        const QByteArray bytes = written(*pdf);
        // The first pass only records its bytes and report for the later ones to be held against.
        if (single.isEmpty()) {
            single = bytes;
            singleReport = report;
            // Every kind of change is among them.
            QVERIFY(report.reencoded > 0 && report.converted > 0 && report.downsampled > 0 && report.merged > 0);
            continue;
        }
        // The counts and changed pages are compared before the bytes, so a failure first tells
        // which decision differed and not merely that the files do.
        QCOMPARE(report.examined, singleReport.examined);
        QCOMPARE(report.summary(), singleReport.summary());
        QCOMPARE(report.changedPages, singleReport.changedPages);
        QCOMPARE(bytes.size(), single.size());
        QVERIFY(bytes == single);
    }
}

// A stop raised while workers encode ends the work soon: each image is either as it was or
// wholly replaced, and no worker is left running.
void ImageOptimizerTest::stopWhileWorkersRun()
{
    WorkerPool::setSize(4);
    auto pdf = emptyDocument();
    for (int i = 0; i < 16; ++i)
        addPage(*pdf, flateImage(*pdf, photo(700, 700, 3, 0)), fullPage);
    // `finished` lets the stopping thread leave its loop if the optimiser returns before any
    // active worker was seen. Without it the join below could wait for ever.
    std::atomic<bool> stop = false, finished = false;
    QElapsedTimer sinceStop;
    // Raised once a worker has taken an image.
    std::thread stopper([&] {
        while (WorkerPool::pool().activeThreadCount() == 0 && !finished)
            std::this_thread::yield();
        // The clock starts before the flag is raised, so the measured time covers the optimiser's
        // whole response.
        sinceStop.start();
        stop = true;
    });
    const ImageOptimizer::Report report = ImageOptimizer::optimize(*pdf, {.stopRequested = &stop});
    finished = true;
    // The thread uses local variables by reference and must end before they go. Joining also makes
    // it proper to read the timer it started, and destroying a thread that was not joined would
    // end the program.
    stopper.join();
    QVERIFY(report.stopped);
    QVERIFY2(sinceStop.elapsed() < 5000, QByteArray::number(sinceStop.elapsed())); // a guard against a hang
    // The optimiser returning is not enough: a worker still running could touch the document while
    // the test reads it.
    QVERIFY(WorkerPool::pool().waitForDone(5000));
    QCOMPARE(WorkerPool::pool().activeThreadCount(), 0);
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
        QPDFObjectHandle image = page.getImages().begin()->second;
        QPDFObjectHandle dict = image.getDict();
        // The image may be the original Flate stream or its replacement, and either must be of a
        // kind the optimiser accepts and can decode. A dictionary changed without its data, or the
        // reverse, would fail one of these checks.
        const std::optional<ImageOptimizer::Eligible> kind = ImageOptimizer::eligible(dict);
        QVERIFY(kind.has_value());
        const std::optional<ImageOptimizer::Decoded> decoded = ImageOptimizer::decode(
            image, *kind, int(dict.getKey("/Width").getIntValue()), int(dict.getKey("/Height").getIntValue()));
        QVERIFY2(decoded.has_value(), dict.unparse().c_str());
    }
}

void ImageOptimizerTest::automaticKeepsTheOptimisedCopy()
{
    TestSupport::useBuiltBundle();
    auto pdf = emptyDocument();
    for (int i = 0; i < 3; ++i)
        addPage(*pdf, jpegImage(*pdf, photo(900, 900), 95), fullPage);
    const QString source = m_dir->filePath(QStringLiteral("photos.pdf"));
    write(*pdf, source);
    // The job works in a folder of its own, apart from the source, so the later listing shows only
    // what the job left there.
    QDir(m_dir->path()).mkdir(QStringLiteral("work"));

    // No quality is set, so the request keeps its default, under which the copy with optimised
    // images is expected to win.
    CompressionRequest request;
    request.source = source;
    request.workingFolder = m_dir->filePath(QStringLiteral("work"));
    request.pageWidth = 400;
    request.pageHeight = 400;
    const CompressionResult result = CompressionJob(request).run();
    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::ImagesOptimized);
    // The photo's three copies are stored once before the images are optimised, and so are the
    // three pages' identical contents.
    QCOMPARE(result.mergedStreams, 4);
    QCOMPARE(result.images.reencoded, 1);
    // The saving is measured on the whole file and must exceed three tenths: a source of 1,000,000
    // bytes has to end below 700,000.
    QVERIFY(result.outputSize < QFileInfo(source).size() * 7 / 10);
    // Nothing but the result is left in the working folder.
    QCOMPARE(QDir(request.workingFolder).entryList(QDir::Files), QStringList{QStringLiteral("output.pdf")});
    // The source file is rendered against the job's output, so this covers the whole path to the
    // written file and not only the optimiser.
    const double similarity =
        PageSimilarity::blockSimilarity(renderFirstPage(source, 100), renderFirstPage(result.outputPath, 100));
    QVERIFY2(similarity >= 0.98, qPrintable(QString::number(similarity)));
}

// The same kind of photograph would gain from optimising, yet with a chosen quality no candidate
// of that kind may appear, and the result must report no changed images.
void ImageOptimizerTest::fixedSizeModesMakeNoSuchCandidate()
{
    TestSupport::useBuiltBundle();
    auto pdf = emptyDocument();
    addPage(*pdf, jpegImage(*pdf, photo(600, 600), 95), fullPage);
    const QString source = m_dir->filePath(QStringLiteral("photo.pdf"));
    write(*pdf, source);
    QDir(m_dir->path()).mkdir(QStringLiteral("work"));

    CompressionRequest request;
    request.source = source;
    request.workingFolder = m_dir->filePath(QStringLiteral("work"));
    request.pageWidth = 400;
    request.pageHeight = 400;
    request.settings.quality = Quality::Ebook;
    request.checkEveryCandidate = true;
    const CompressionResult result = CompressionJob(request).run();
    for (const CandidateReport &candidate : result.candidates)
        QVERIFY(candidate.kind != CandidateKind::ImagesOptimized);
    QVERIFY(!result.images.changedAny());
}

// Starts the tests under a QCoreApplication, so no display is needed. Drawing into a QImage works
// without one.
QTEST_GUILESS_MAIN(ImageOptimizerTest)
#include "tst_imageoptimizer.moc"
