// Compressing to a size limit: the search that lowers image quality and resolution until a copy
// fits, on small generated documents with the real Ghostscript.

#include "engine/check/pagesimilarity.h"
#include "engine/fit/sizesearch.h"
#include "engine/images/imagecodecs.h"
#include "engine/images/imagereduction.h"
#include "engine/job/compressionjob.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace PdfFixture;

namespace {

// Pages that each draw a large photograph: 1500 pixels over 400 points is 270 ppi.
QString writePhotos(const QString &path, int pages, int side = 1500)
{
    auto pdf = emptyDocument();
    // Each page gets an image object of its own, so a document of n pages has n images to encode.
    // limitMetByLoweringImages counts on this when it allows a step at most 3 encodes for 3 pages.
    for (int i = 0; i < pages; ++i)
        addPage(*pdf, jpegImage(*pdf, photo(side, side, 3, 12 + i), 92), fullPage);
    write(*pdf, path);
    return path;
}

// A page of text and nothing else: no image to reduce.
QString writeText(const QString &path)
{
    auto pdf = emptyDocument();
    // TL sets a line spacing of 14 points, and the ' operator moves down by it before showing its
    // string. The 20 lines therefore run from y = 346 (360 - 14) to y = 80 (360 - 20 * 14), all
    // within the 400 point page.
    std::string content = "BT /F1 11 Tf 40 360 Td 14 TL";
    for (int line = 0; line < 20; ++line)
        content += " (Line " + std::to_string(line) + " of a page that holds only words.) '";
    content += " ET";
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 400)));
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(pdf.get(), content));
    QPDFObjectHandle font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                      {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}}));
    // The page must be an indirect object to stand in the page tree; false appends it after the
    // pages already there.
    QPDFPageDocumentHelper(*pdf).addPage(QPDFPageObjectHelper(pdf->makeIndirectObject(page)), false);
    write(*pdf, path);
    return path;
}

} // namespace

// Most tests here run a whole CompressionJob on a generated PDF and read its result, while the
// first ones call the codecs, the threshold and the reduction directly. Qt Test calls init()
// before every test function and every data row, so no test sees the files of another.
class TestSizeSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void estimatedJpegQuality_data();
    void estimatedJpegQuality();
    void stepThreshold_data();
    void stepThreshold();
    void reductionNeverGrowsAnImage();
    void otherImagesAreReducedToo_data();
    void otherImagesAreReducedToo();

    void limitMetByLoweringImages();
    void automaticCopyWithinTheLimitIsKept();
    void limitThatCannotBeMet_data();
    void limitThatCannotBeMet();
    void stopDuringTheSearch();

private:
    CompressionRequest request(const QString &source, qint64 limit) const;
    QStringList leftInWorkingFolder() const;

    // Held by pointer so that init() can replace it: a QTemporaryDir cannot be assigned a new
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSizeSearch::init()
{
    TestSupport::useBuiltBundle();
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its folder with
    // all the files in it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The job works in a subfolder, apart from the source PDFs that the tests write straight into
    // m_dir. Without it, leftInWorkingFolder() would list the sources too.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("work")));
}

CompressionRequest TestSizeSearch::request(const QString &source, qint64 limit) const
{
    CompressionRequest request;
    request.source = source;
    request.workingFolder = m_dir->filePath(QStringLiteral("work"));
    // The same 400 by 400 points as the MediaBox that writeText() gives its page.
    request.pageWidth = 400;
    request.pageHeight = 400;
    // A limit of 0 asks for the automatic copy with no size to meet; limitMetByLoweringImages uses
    // that to learn the automatic size first.
    request.settings.maxSize = limit;
    return request;
}

QStringList TestSizeSearch::leftInWorkingFolder() const
{
    // Hidden and System are asked for so that dot files and special files count as leftovers as
    // well. Subfolders are not listed.
    return QDir(m_dir->filePath(QStringLiteral("work"))).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void TestSizeSearch::estimatedJpegQuality_data()
{
    QTest::addColumn<int>("quality");
    for (const int quality : {20, 40, 55, 75, 90, 98})
        QTest::addRow("quality %d", quality) << quality;
}

void TestSizeSearch::estimatedJpegQuality()
{
    QFETCH(int, quality);
    const std::string jpeg = ImageCodecs::encodeJpeg(photo(64, 64), quality, false);
    // The estimate may be one off, so a file encoded at 75 may read as 74, 75 or 76.
    QVERIFY(std::abs(ImageReduction::estimatedQuality(jpeg) - quality) <= 1);
    // Data that is not a JPEG gives 0, a value clear of the qualities tested above.
    QCOMPARE(ImageReduction::estimatedQuality("not a JPEG at all"), 0);
}

void TestSizeSearch::stepThreshold_data()
{
    QTest::addColumn<double>("ppi");
    QTest::addColumn<int>("quality");
    QTest::addColumn<double>("threshold");
    QTest::newRow("first step") << 300.0 << 85 << 0.95;
    // The end of one band meets the start of the next: 300 ppi at quality 40 and 225 ppi at
    // quality 85 both ask for 0.93, so the threshold does not rise when the search moves down a
    // band.
    QTest::newRow("lowest quality of the first band") << 300.0 << 40 << 0.93;
    QTest::newRow("second band") << 225.0 << 85 << 0.93;
    // Within a band the threshold falls in a straight line as quality goes from 85 to 40. Quality
    // 70 is 15 of those 45 points down, so a third of the band's 0.02 is taken off 0.91, which
    // gives about 0.9033.
    QTest::newRow("halfway down the third band") << 150.0 << 70 << 0.91 - 0.02 * 15 / 45;
    QTest::newRow("last step") << 72.0 << 40 << 0.85;
}

// The similarity a step's reduced pages must keep falls with the band and the quality, from 0.95
// at the first step to 0.85 at the last.
void TestSizeSearch::stepThreshold()
{
    QFETCH(double, ppi);
    QFETCH(int, quality);
    QFETCH(double, threshold);
    // QCOMPARE compares doubles with a small relative tolerance, so the computed 0.9033... need
    // not match to the last bit.
    QCOMPARE(SizeSearch::threshold(ppi, quality), threshold);
}

void TestSizeSearch::reductionNeverGrowsAnImage()
{
    // Already at quality 30: quality 85 would be larger, so the image stays as it is.
    auto pdf = emptyDocument();
    addPage(*pdf, jpegImage(*pdf, photo(800, 800), 30), fullPage);
    // The handle refers to the object inside the document, not to a copy of it, so reading it
    // again after reduce() shows what the reduction did to the stream.
    QPDFObjectHandle image = QPDFPageDocumentHelper(*pdf).getAllPages().front().getImages().begin()->second;
    // Raw data is the stream as stored, still JPEG. Comparing it catches a re-encode that decoded
    // pixels might hide.
    const std::shared_ptr<Buffer> raw = image.getRawStreamData();
    const std::string before(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize());
    // The 800 pixels cover 400 points, which is 144 ppi and already under 300. Resolution gives no
    // cause to touch the image, so the outcome rests on quality alone.
    const ImageReduction::Report report = ImageReduction::reduce(*pdf, {85, 300}, std::nullopt, nullptr);
    QCOMPARE(report.images.size(), size_t(1));
    // One encode is expected even though nothing changes: the JPEG is made, found to be no smaller
    // and dropped.
    QCOMPARE(report.encodes, 1);
    QCOMPARE(report.images.front().bytesAfter, report.images.front().bytesBefore);
    QVERIFY(!report.changedPages.at(0));
    const std::shared_ptr<Buffer> after = image.getRawStreamData();
    QCOMPARE(std::string(reinterpret_cast<const char *>(after->getBuffer()), after->getSize()), before);
}

void TestSizeSearch::otherImagesAreReducedToo_data()
{
    QTest::addColumn<bool>("jpeg2000");
    QTest::addColumn<QString>("space");
    // What Automatic makes of a screenshot: 256 colours, Flate.
    QTest::newRow("palette") << false << QStringLiteral("/DeviceRGB");
    // Grey, stored losslessly, its colour space named only inside its file: the JPEG made of it
    // must name one.
    QTest::newRow("jpeg 2000") << true << QStringLiteral("/DeviceGray");
}

void TestSizeSearch::otherImagesAreReducedToo()
{
    QFETCH(bool, jpeg2000);
    QFETCH(QString, space);
    auto pdf = emptyDocument();
    if (jpeg2000) {
        const Pixels picture = photo(900, 900, 1, 0);
        addPage(*pdf, jpeg2000Image(*pdf, PdfFixture::jpeg2000(picture), picture, false), fullPage);
    } else {
        const Pixels picture = photo(900, 900);
        const std::optional<Palette> palette = ImageCodecs::quantize(picture, 256);
        QVERIFY(palette);
        const std::string lookup(palette->colours.begin(), palette->colours.end());
        // An Indexed space takes its highest index, not its number of colours: a palette of 256
        // gives 255. The lookup string holds the colours one after another, as RGB bytes.
        QPDFObjectHandle indexed = QPDFObjectHandle::newArray(
            {QPDFObjectHandle::newName("/Indexed"), QPDFObjectHandle::newName("/DeviceRGB"),
             QPDFObjectHandle::newInteger(palette->size() - 1), QPDFObjectHandle::newString(lookup)});
        const std::string indices = ImageCodecs::deflate(palette->indices.data(), 900, 900, 0).data;
        addPage(*pdf, imageStream(*pdf, indices, "/FlateDecode", 900, 900, indexed), fullPage);
    }
    // reduce() changes the document in place, so the state to compare with has to be on disk
    // before it runs.
    const QString before = m_dir->filePath(QStringLiteral("before.pdf"));
    write(*pdf, before);

    // 900 pixels over 400 points is 162 ppi, under the 300 allowed, so the saving has to come from
    // the new encoding and not from fewer pixels.
    const ImageReduction::Report report = ImageReduction::reduce(*pdf, {60, 300}, std::nullopt, nullptr);
    QCOMPARE(report.images.size(), size_t(1));
    QVERIFY(report.images.front().bytesAfter < report.images.front().bytesBefore / 2);
    QVERIFY(report.changedPages.at(0));
    QPDFObjectHandle image = QPDFPageDocumentHelper(*pdf).getAllPages().front().getImages().begin()->second;
    QVERIFY(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    // The palette row has to lose its Indexed space, because the samples of the new JPEG are
    // colours and no longer indices into a palette.
    QVERIFY(image.getDict().getKey("/ColorSpace").isNameAndEquals(space.toStdString()));
    QCOMPARE(image.getDict().getKey("/BitsPerComponent").getIntValue(), 8);
    const QString after = m_dir->filePath(QStringLiteral("reduced.pdf"));
    write(*pdf, after);
    const double similarity = PageSimilarity::blockSimilarity(renderFirstPage(before, 72), renderFirstPage(after, 72));
    QVERIFY2(similarity >= 0.95, qPrintable(QString::number(similarity)));
}

void TestSizeSearch::limitMetByLoweringImages()
{
    const QString source = writePhotos(m_dir->filePath(QStringLiteral("photos.pdf")), 3);
    const CompressionResult automatic = CompressionJob(request(source, 0)).run();
    QCOMPARE(automatic.reason, FailureReason::None);
    // Both runs share one working folder, and the last check of this test expects a single
    // output.pdf there.
    QVERIFY(QFile::remove(automatic.outputPath));

    // 40 percent of the automatic size, so the automatic copy cannot fit and the search has to
    // run. An automatic copy of 500000 bytes gives a limit of 200000.
    const qint64 limit = automatic.outputSize * 4 / 10;
    const CompressionResult result = CompressionJob(request(source, limit)).run();
    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::SizeFitted);
    QVERIFY2(result.outputSize <= limit, qPrintable(QStringLiteral("%1 > %2").arg(result.outputSize).arg(limit)));
    QCOMPARE(QFileInfo(result.outputPath).size(), result.outputSize);
    // Said as a reader reads it, and true of the copy's images.
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^images at (\\d+) ppi, JPEG quality (\\d+)$")).match(result.qualityUsed);
    QVERIFY2(said.hasMatch(), qPrintable(result.qualityUsed));
    // The list must be known to hold a step before constLast() is called on it.
    QVERIFY(!result.sizeSteps.isEmpty() && result.sizeSteps.size() <= SizeSearch::kMostSteps);
    // The search ends with the step it keeps, so the last entry describes the delivered copy: its
    // size and JPEG quality must match the result.
    const SizeStep &kept = result.sizeSteps.constLast();
    QVERIFY(kept.faithful);
    QCOMPARE(kept.size, result.outputSize);
    QCOMPARE(said.captured(2).toInt(), kept.jpegQuality);
    for (const SizeStep &step : result.sizeSteps)
        QVERIFY(step.encodes <= 3); // once per image and step
    // Still the same pictures, within what the last step allowed.
    const double similarity =
        PageSimilarity::blockSimilarity(renderFirstPage(source, 72), renderFirstPage(result.outputPath, 72));
    // The first page is measured again here on its own 72 ppi renders, so 0.02 of slack is given:
    // a step with threshold 0.91 passes from 0.89.
    QVERIFY2(similarity >= kept.threshold - 0.02, qPrintable(QString::number(similarity)));
    QCOMPARE(leftInWorkingFolder(), QStringList{QStringLiteral("output.pdf")});
}

void TestSizeSearch::automaticCopyWithinTheLimitIsKept()
{
    const QString source = writePhotos(m_dir->filePath(QStringLiteral("photos.pdf")), 1);
    // One byte less than the source: the source itself is over the limit, but the automatic copy
    // fits, so the job must stop there without a single search step.
    const qint64 limit = QFileInfo(source).size() - 1;
    const CompressionResult result = CompressionJob(request(source, limit)).run();
    QCOMPARE(result.reason, FailureReason::None);
    QCOMPARE(result.winner, CandidateKind::ImagesOptimized);
    QCOMPARE(result.qualityUsed, QStringLiteral("Automatic quality"));
    QVERIFY(result.sizeSteps.isEmpty());
    QVERIFY(result.outputSize <= limit);
}

void TestSizeSearch::limitThatCannotBeMet_data()
{
    QTest::addColumn<bool>("photos");
    QTest::newRow("photographs, a limit below any quality") << true;
    QTest::newRow("text, nothing to lower") << false;
}

void TestSizeSearch::limitThatCannotBeMet()
{
    QFETCH(bool, photos);
    const QString source = photos ? writePhotos(m_dir->filePath(QStringLiteral("photos.pdf")), 2)
                                  : writeText(m_dir->filePath(QStringLiteral("text.pdf")));
    // Even the text page alone takes more than 300 bytes, as the next line confirms for either
    // source.
    const qint64 limit = 300;
    QVERIFY(QFileInfo(source).size() > limit);
    const CompressionResult result = CompressionJob(request(source, limit)).run();
    QCOMPARE(result.reason, FailureReason::NoCopyFits);
    QVERIFY(result.outputPath.isEmpty());
    QCOMPARE(result.outputSize, qint64(-1));
    QVERIFY(leftInWorkingFolder().isEmpty());
    QVERIFY(result.sizeSteps.size() <= SizeSearch::kMostSteps);
    // The reader is told the smallest faithful size reached, which is over the limit.
    const QString text = failureReasonText(result.reason, result.reasonDetail);
    QVERIFY2(text.startsWith(QStringLiteral("No faithful copy fits the size limit. The smallest faithful copy is ")),
             qPrintable(text));
    // Stays at the maximum when no step was faithful or none was made, which is why it is compared
    // with the source size in the photograph case alone.
    qint64 smallest = std::numeric_limits<qint64>::max();
    for (const SizeStep &step : result.sizeSteps) {
        // A step at or under the limit would have been a copy that fits, which contradicts
        // NoCopyFits.
        QVERIFY(step.size > limit);
        if (step.faithful)
            smallest = std::min(smallest, step.size);
    }
    if (photos) {
        // The search went down to its last step before giving up.
        QCOMPARE(result.sizeSteps.constLast().maxPpi, 72.0);
        QCOMPARE(result.sizeSteps.constLast().jpegQuality, 40);
        QVERIFY(smallest < QFileInfo(source).size());
    }
    QVERIFY(!anotherQualityMayHelp(result.reason));
}

void TestSizeSearch::stopDuringTheSearch()
{
    const QString source = writePhotos(m_dir->filePath(QStringLiteral("photos.pdf")), 3);
    // 2000 bytes is far too little for three photographs, so the job has to reach the Fitting
    // stage.
    CompressionJob job(request(source, 2000));
    int stepsStarted = 0;
    job.stageChanged = [&](CompressionJob::Stage stage, int, int) {
        if (stage == CompressionJob::Stage::Fitting) {
            ++stepsStarted;
            // Stops the job from inside its own callback, as the first step is announced. If the
            // search did not heed this before its next step, stepsStarted would reach 2.
            job.stop();
        }
    };
    const CompressionResult result = job.run();
    QCOMPARE(stepsStarted, 1);
    QCOMPARE(result.reason, FailureReason::Stopped);
    QVERIFY(result.outputPath.isEmpty());
    QVERIFY(leftInWorkingFolder().isEmpty());
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSizeSearch)

#include "tst_sizesearch.moc"
