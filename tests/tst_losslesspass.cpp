#include "losslesspass.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <poppler/cpp/poppler-destination.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using LosslessPass::Outcome;

Q_DECLARE_METATYPE(LosslessPass::Outcome)

namespace LosslessPass {
// Names the outcome in QCOMPARE's failure messages.
char *toString(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Written: return qstrdup("Written");
    case Outcome::Damaged: return qstrdup("Damaged");
    case Outcome::Protected: return qstrdup("Protected");
    case Outcome::Stopped: return qstrdup("Stopped");
    case Outcome::WriteFailed: return qstrdup("WriteFailed");
    }
    return qstrdup("?");
}
} // namespace LosslessPass

namespace {

// Every entry of a folder, hidden ones included, so that a stray temporary file shows.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A bare zlib stream; qCompress puts the uncompressed length in front of it.
QByteArray zlibStream(const QByteArray &data, int level)
{
    return qCompress(data, level).mid(4);
}

QByteArray bytesOf(const std::shared_ptr<Buffer> &buffer)
{
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QPDFObjectHandle parse(const char *text)
{
    return QPDFObjectHandle::parse(text);
}

QPDFObjectHandle makeStream(QPDF &pdf, const QByteArray &raw, QPDFObjectHandle dict)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    for (const std::string &key : dict.getKeys())
        stream.getDict().replaceKey(key, dict.getKey(key));
    stream.replaceStreamData(raw.toStdString(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    return stream;
}

QPDFObjectHandle helvetica(QPDF &pdf)
{
    return pdf.makeIndirectObject(
        parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

QPDFObjectHandle addPage(QPDF &pdf, const QByteArray &content, QPDFObjectHandle resources)
{
    QPDFObjectHandle page = pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 300 200] >>"));
    page.replaceKey("/Contents", makeStream(pdf, content, QPDFObjectHandle::newDictionary()));
    page.replaceKey("/Resources", resources);
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

QByteArray textContent(const QByteArray &text)
{
    return "BT /F1 24 Tf 20 120 Td (" + text + ") Tj ET\n";
}

// Writes the fixture as built: no object streams and no stream recoded.
void save(QPDF &pdf, const QString &path)
{
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

// Three pages of text; content streams Flate-compressed at `level`, or left uncompressed when negative.
void writeTextDocument(const QString &path, int level = -1)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", helvetica(pdf)}}));
    for (const char *text : {"Page one", "Page two", "Page three"}) {
        QPDFObjectHandle page = addPage(pdf, textContent(text), resources);
        if (level >= 0)
            page.getKey("/Contents").replaceStreamData(zlibStream(textContent(text), level).toStdString(),
                                                      QPDFObjectHandle::newName("/FlateDecode"),
                                                      QPDFObjectHandle::newNull());
    }
    save(pdf, path);
}

bool runGhostscript(const QString &folder, const QByteArray &postscript, const QString &pdf,
                    const QStringList &extraArguments)
{
    const QString source = folder + QStringLiteral("/source.ps");
    if (!TestSupport::writeFile(source, postscript))
        return false;
    const QStringList arguments = QStringList{QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                                              QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                              QStringLiteral("-sDEVICE=pdfwrite")}
                                  + extraArguments
                                  + QStringList{QStringLiteral("-sOutputFile=") + pdf, source};
    QProcess gs;
    gs.start(QStringLiteral("gs"), arguments);
    const bool ran = gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit
                     && gs.exitCode() == 0;
    QFile::remove(source);
    return ran;
}

// What Poppler makes of a document: page count, each page's text and a small rendering of it.
struct Rendering
{
    int pages = -1;
    QStringList texts;
    QList<QByteArray> images;
};

std::unique_ptr<poppler::document> openWithPoppler(const QString &path)
{
    return std::unique_ptr<poppler::document>(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
}

Rendering render(const QString &path)
{
    Rendering rendering;
    const std::unique_ptr<poppler::document> document = openWithPoppler(path);
    if (!document || document->is_locked())
        return rendering;
    rendering.pages = document->pages();
    poppler::page_renderer renderer;
    for (int i = 0; i < rendering.pages; ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        const poppler::byte_array text = page->text().to_utf8();
        rendering.texts.append(QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed());
        const poppler::image image = renderer.render_page(page.get(), 36, 36);
        rendering.images.append(QByteArray(image.const_data(), image.bytes_per_row() * image.height()));
    }
    return rendering;
}

// The named destinations as Poppler resolves them: name bytes to one-based page number.
std::map<std::string, int> popplerDestinations(const QString &path)
{
    std::map<std::string, int> pages;
    const std::unique_ptr<poppler::document> document = openWithPoppler(path);
    if (!document)
        return pages;
    for (const auto &[name, destination] : document->create_destination_map())
        pages[name] = destination.page_number();
    return pages;
}

// "Chapter" as UTF-16BE: its bytes must survive as they are, or links naming it break.
const std::string utf16ChapterKey("\xFE\xFF\0C\0h\0a\0p\0t\0e\0r", 16);

QPDFObjectHandle pdfString(const std::string &bytes)
{
    return QPDFObjectHandle::newString(bytes);
}

QPDFObjectHandle destination(QPDFObjectHandle page, const char *view)
{
    QPDFObjectHandle array = parse(view);
    array.insertItem(0, page);
    return array;
}

// Three pages; named destinations in a two-leaf tree, keys in byte order, one value indirect, one
// already wrapped, one key in UTF-16; an outline item for three of them; a /Root /Dests entry.
void writeNamedDestinationDocument(const QString &path)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", helvetica(pdf)}}));
    const QPDFObjectHandle p1 = addPage(pdf, textContent("One"), resources);
    const QPDFObjectHandle p2 = addPage(pdf, textContent("Two"), resources);
    const QPDFObjectHandle p3 = addPage(pdf, textContent("Three"), resources);

    QPDFObjectHandle leafA = QPDFObjectHandle::newDictionary();
    leafA.replaceKey("/Limits", QPDFObjectHandle::newArray({pdfString("first"), pdfString("second")}));
    leafA.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   pdfString("first"),
                                   destination(p1, "[ /XYZ 0 200 0 ]"),
                                   pdfString("second"),
                                   pdf.makeIndirectObject(destination(p2, "[ /Fit ]")),
                               }));
    QPDFObjectHandle leafB = QPDFObjectHandle::newDictionary();
    leafB.replaceKey("/Limits",
                     QPDFObjectHandle::newArray({pdfString("third"), pdfString(utf16ChapterKey)}));
    leafB.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   pdfString("third"),
                                   QPDFObjectHandle::newDictionary({{"/D", destination(p3, "[ /Fit ]")}}),
                                   pdfString(utf16ChapterKey),
                                   destination(p3, "[ /FitH 100 ]"),
                               }));
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(
                                 {pdf.makeIndirectObject(leafA), pdf.makeIndirectObject(leafB)}));
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/Names",
                    QPDFObjectHandle::newDictionary({{"/Dests", pdf.makeIndirectObject(tree)}}));
    root.replaceKey("/Dests",
                    QPDFObjectHandle::newDictionary({{"/legacy", destination(p2, "[ /Fit ]")}}));

    QPDFObjectHandle outlines = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 3 >>"));
    std::vector<QPDFObjectHandle> items;
    for (const char *name : {"first", "second", "third"}) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", pdfString(name));
        item.replaceKey("/Parent", outlines);
        item.replaceKey("/Dest", pdfString(name));
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        items.push_back(item);
    }
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    root.replaceKey("/Outlines", outlines);
    save(pdf, path);
}

// The leaves of a name tree, keyed by the raw bytes of each key.
std::map<std::string, QPDFObjectHandle> nameTreeLeaves(QPDFObjectHandle node)
{
    std::map<std::string, QPDFObjectHandle> leaves;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
        for (int i = 0; i + 1 < names.getArrayNItems(); i += 2)
            leaves[names.getArrayItem(i).getStringValue()] = names.getArrayItem(i + 1);
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
        for (QPDFObjectHandle kid : kids.aitems())
            leaves.merge(nameTreeLeaves(kid));
    }
    return leaves;
}

int pageIndex(QPDF &pdf, QPDFObjectHandle page)
{
    const std::vector<QPDFObjectHandle> &pages = pdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].getObjGen() == page.getObjGen())
            return int(i);
    }
    return -1;
}

// An RGB gradient and the same pixels as PNG "Sub" rows (each byte less the one a pixel to its left).
constexpr int imageWidth = 64;
constexpr int imageHeight = 32;

QByteArray gradientPixels()
{
    QByteArray pixels;
    for (int y = 0; y < imageHeight; ++y) {
        for (int x = 0; x < imageWidth; ++x) {
            pixels += char(x * 4);
            pixels += char(y * 8);
            pixels += char((x * y) & 0xff);
        }
    }
    return pixels;
}

QByteArray pngSubRows(const QByteArray &pixels)
{
    const int stride = imageWidth * 3;
    QByteArray rows;
    for (int y = 0; y < imageHeight; ++y) {
        const char *row = pixels.constData() + y * stride;
        rows += char(1);
        for (int i = 0; i < stride; ++i)
            rows += char(row[i] - (i >= 3 ? row[i - 3] : 0));
    }
    return rows;
}

QByteArray jpegBytes()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// While it lives, files of this process cannot grow past `bytes`: writes fail as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, SIG_DFL);
    }

private:
    rlimit m_old{};
};

QByteArray hex(const QByteArray &data)
{
    return data.toHex() + '>';
}

} // namespace

class TestLosslessPass : public QObject
{
    Q_OBJECT

private slots:
    void rewritesSmallerAndFaithful_data();
    void rewritesSmallerAndFaithful();
    void predictorKeptAndPixelsIdentical();
    void streamCodings_data();
    void streamCodings();
    void namedDestinations_data();
    void namedDestinations();
    void unreferencedResourcesRemoved();
    void ownerPasswordOnlyStaysEncrypted();
    void repairedReportsRecovery_data();
    void repairedReportsRecovery();
    void failures_data();
    void failures();
    void stopWhileRunning();
};

void TestLosslessPass::rewritesSmallerAndFaithful_data()
{
    QTest::addColumn<QString>("producer");
    QTest::newRow("Ghostscript, uncompressed") << QStringLiteral("gs");
    QTest::newRow("Ghostscript, as it compresses") << QStringLiteral("gs-default");
    QTest::newRow("qpdf, uncompressed") << QStringLiteral("qpdf");
    QTest::newRow("qpdf, Flate level 1") << QStringLiteral("qpdf-level1");
}

void TestLosslessPass::rewritesSmallerAndFaithful()
{
    QFETCH(QString, producer);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    if (producer.startsWith(QLatin1String("gs"))) {
        const QByteArray postscript = "/Helvetica findfont 20 scalefont setfont\n"
                                      "72 700 moveto (The first page of text) show showpage\n"
                                      "72 700 moveto (The second page of text) show showpage\n";
        QStringList arguments;
        if (producer == QLatin1String("gs"))
            arguments = QStringList{QStringLiteral("-dCompressPages=false"),
                                    QStringLiteral("-dCompressFonts=false"),
                                    QStringLiteral("-dCompressStreams=false")};
        QVERIFY(runGhostscript(dir.path(), postscript, input, arguments));
    } else {
        writeTextDocument(input, producer == QLatin1String("qpdf") ? -1 : 1);
    }
    const QByteArray before = TestSupport::readFile(input);
    const Rendering source = render(input);
    QVERIFY(source.pages > 0);

    const LosslessPass::Result result = LosslessPass::rewrite(input, output);

    QCOMPARE(result.outcome, Outcome::Written);
    QVERIFY(!result.repaired);
    QCOMPARE(TestSupport::readFile(input), before);
    const qint64 after = QFileInfo(output).size();
    QVERIFY2(after < before.size(),
             qPrintable(QStringLiteral("%1 -> %2 bytes").arg(before.size()).arg(after)));
    const Rendering rewritten = render(output);
    QCOMPARE(rewritten.pages, source.pages);
    QCOMPARE(rewritten.texts, source.texts);
    QVERIFY(rewritten.images == source.images);
    const QStringList expectedEntries{QStringLiteral("input.pdf"), QStringLiteral("output.pdf")};
    QCOMPARE(entries(dir.path()), expectedEntries);
}

void TestLosslessPass::predictorKeptAndPixelsIdentical()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    const QByteArray pixels = gradientPixels();
    const char *decodeParms = "<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 64 >>";
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle dict = parse("<< /Type /XObject /Subtype /Image /Width 64 /Height 32 /ColorSpace"
                                      " /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode >>");
        dict.replaceKey("/DecodeParms", parse(decodeParms));
        // Stored, not compressed: the pass must find something to gain.
        QPDFObjectHandle image = makeStream(pdf, zlibStream(pngSubRows(pixels), 0), dict);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}}));
        addPage(pdf, "q 256 0 0 128 20 40 cm /Im0 Do Q\n", resources);
        save(pdf, input);
    }
    const Rendering source = render(input);

    QCOMPARE(LosslessPass::rewrite(input, output).outcome, Outcome::Written);

    QPDF before;
    before.processFile(QFile::encodeName(input).constData());
    QPDF after;
    after.processFile(QFile::encodeName(output).constData());
    auto imageOf = [](QPDF &pdf) {
        QPDFObjectHandle page = pdf.getAllPages().at(0);
        return page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
    };
    QPDFObjectHandle oldImage = imageOf(before);
    QPDFObjectHandle newImage = imageOf(after);
    QVERIFY(newImage.isStream());
    QVERIFY(bytesOf(newImage.getRawStreamData()).size() < bytesOf(oldImage.getRawStreamData()).size());
    QCOMPARE(newImage.getDict().getKey("/Filter").unparse(), std::string("/FlateDecode"));
    QCOMPARE(newImage.getDict().getKey("/DecodeParms").unparse(), parse(decodeParms).unparse());
    // Decoding runs the predictor: only bytes that still carry it come back as the same pixels.
    QCOMPARE(bytesOf(newImage.getStreamData(qpdf_dl_generalized)), pixels);
    QVERIFY(render(output).images == source.images);
}

void TestLosslessPass::streamCodings_data()
{
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("decoded");
    // "same": byte-identical; "smaller": recompressed; "plain": written without a filter.
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("filterAfter");

    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "0 0 m 100 " + QByteArray::number(i) + " l S\n";
    const QByteArray stored = zlibStream(text, 0);
    const QByteArray jpeg = jpegBytes();
    QVERIFY(!jpeg.isEmpty());
    const QByteArray flate("<< /Filter /FlateDecode >>");
    const QString same = QStringLiteral("same");
    const QString smaller = QStringLiteral("smaller");

    QTest::newRow("unfiltered")
        << QByteArray("<< >>") << text << text << smaller << QByteArray("/FlateDecode");
    // Deflating three bytes makes them longer.
    QTest::newRow("tiny unfiltered")
        << QByteArray("<< >>") << QByteArray("q Q") << QByteArray("q Q") << same << QByteArray("null");
    QTest::newRow("weak Flate") << flate << stored << text << smaller << QByteArray("/FlateDecode");
    QTest::newRow("Flate in a one-element array")
        << QByteArray("<< /Filter [ /FlateDecode ] >>") << stored << text << smaller
        << QByteArray("[ /FlateDecode ]");
    QTest::newRow("Flate already at level 9")
        << flate << zlibStream(text, 9) << text << same << QByteArray("/FlateDecode");
    QTest::newRow("Flate cut short")
        << flate << stored.left(stored.size() / 2) << QByteArray() << same << QByteArray("/FlateDecode");
    QTest::newRow("ASCIIHex")
        << QByteArray("<< /Filter /ASCIIHexDecode >>") << hex(text) << text << same
        << QByteArray("/ASCIIHexDecode");
    QTest::newRow("ASCIIHex over Flate")
        << QByteArray("<< /Filter [ /ASCIIHexDecode /FlateDecode ] >>") << hex(stored) << text << same
        << QByteArray("[ /ASCIIHexDecode /FlateDecode ]");
    QTest::newRow("JPEG")
        << QByteArray("<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB"
                      " /BitsPerComponent 8 /Filter /DCTDecode >>")
        << jpeg << QByteArray() << same << QByteArray("/DCTDecode");
    QTest::newRow("metadata")
        << QByteArray("<< /Type /Metadata /Subtype /XML >>") << text << text << same
        << QByteArray("null");
    // libqpdf always writes unencrypted XMP metadata uncompressed, whatever the writer is told.
    QTest::newRow("Flate metadata")
        << QByteArray("<< /Type /Metadata /Subtype /XML /Filter /FlateDecode >>") << stored << text
        << QStringLiteral("plain") << QByteArray("null");
}

void TestLosslessPass::streamCodings()
{
    QFETCH(QByteArray, dict);
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, decoded);
    QFETCH(QString, expected);
    QFETCH(QByteArray, filterAfter);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        QPDF pdf;
        pdf.emptyPDF();
        addPage(pdf, "0 0 m 10 10 l S\n", QPDFObjectHandle::newDictionary());
        pdf.getRoot().replaceKey("/Fixture", makeStream(pdf, raw, parse(dict.constData())));
        save(pdf, input);
    }

    QCOMPARE(LosslessPass::rewrite(input, output).outcome, Outcome::Written);

    QPDF after;
    after.processFile(QFile::encodeName(output).constData());
    QPDFObjectHandle stream = after.getRoot().getKey("/Fixture");
    QVERIFY(stream.isStream());
    const QByteArray rawAfter = bytesOf(stream.getRawStreamData());
    QCOMPARE(QByteArray::fromStdString(stream.getDict().getKey("/Filter").unparse()), filterAfter);
    if (expected == QLatin1String("same")) {
        QCOMPARE(rawAfter, raw);
    } else if (expected == QLatin1String("smaller")) {
        QVERIFY(rawAfter.size() < raw.size());
        QVERIFY(!stream.getDict().hasKey("/DecodeParms"));
    } else {
        QCOMPARE(rawAfter, decoded);
    }
    if (!decoded.isEmpty())
        QCOMPARE(bytesOf(stream.getStreamData(qpdf_dl_generalized)), decoded);
}

void TestLosslessPass::namedDestinations_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("wrapped") << true;
    QTest::newRow("left as arrays") << false;
}

void TestLosslessPass::namedDestinations()
{
    QFETCH(bool, wrap);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    writeNamedDestinationDocument(input);
    const std::map<std::string, int> sourceDestinations = popplerDestinations(input);
    QCOMPARE(sourceDestinations.at("first"), 1);
    QCOMPARE(sourceDestinations.at("second"), 2);

    LosslessPass::Options options;
    options.wrapNamedDestinations = wrap;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);
    QCOMPARE(result.outcome, Outcome::Written);
    // Three bare arrays; the fourth value was wrapped already.
    QCOMPARE(result.wrappedDestinations, wrap ? 3 : 0);

    QCOMPARE(popplerDestinations(output), sourceDestinations);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    const std::map<std::string, QPDFObjectHandle> leaves =
        nameTreeLeaves(pdf.getRoot().getKey("/Names").getKey("/Dests"));
    QCOMPARE(leaves.size(), size_t(4));
    const std::map<std::string, int> expectedPages{
        {"first", 0}, {"second", 1}, {"third", 2}, {utf16ChapterKey, 2}};
    for (const auto &[key, page] : expectedPages) {
        QVERIFY2(leaves.count(key), key.c_str());
        QPDFObjectHandle value = leaves.at(key);
        const bool wasWrapped = key == "third";
        QCOMPARE(value.isDictionary(), wrap || wasWrapped);
        QPDFObjectHandle array = value.isDictionary() ? value.getKey("/D") : value;
        QVERIFY(array.isArray());
        QCOMPARE(pageIndex(pdf, array.getArrayItem(0)), page);
    }
    QVERIFY(pdf.getRoot().getKey("/Dests").getKey("/legacy").isArray());

    // Resolved by hand as a reader does: QPDFOutlineObjectHelper neither unwraps << /D >> nor finds
    // keys in a tree sorted by bytes rather than by their UTF-8 form.
    QList<int> outlinePages;
    for (QPDFObjectHandle item = pdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
        QPDFObjectHandle destination = leaves.at(item.getKey("/Dest").getStringValue());
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        outlinePages.append(pageIndex(pdf, destination.getArrayItem(0)));
    }
    QCOMPARE(outlinePages, QList<int>({0, 1, 2}));
}

void TestLosslessPass::unreferencedResourcesRemoved()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle image = makeStream(
            pdf, QByteArray(4 * 4 * 3, '\x7f'),
            parse("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB"
                  " /BitsPerComponent 8 >>"));
        // One resource dictionary shared by both pages; only the second page draws the image and
        // neither uses /F2.
        QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        resources.replaceKey("/Font", QPDFObjectHandle::newDictionary(
                                          {{"/F1", helvetica(pdf)}, {"/F2", helvetica(pdf)}}));
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}}));
        addPage(pdf, textContent("Words only"), resources);
        addPage(pdf, textContent("Words and a picture") + "q 40 0 0 40 200 20 cm /Im0 Do Q\n", resources);
        save(pdf, input);
    }
    const Rendering source = render(input);

    QCOMPARE(LosslessPass::rewrite(input, output).outcome, Outcome::Written);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
    QCOMPARE(pages.size(), size_t(2));
    QPDFObjectHandle first = pages[0].getKey("/Resources");
    QPDFObjectHandle second = pages[1].getKey("/Resources");
    QVERIFY(first.getKey("/Font").hasKey("/F1"));
    QVERIFY(!first.getKey("/Font").hasKey("/F2"));
    QVERIFY(!first.getKey("/XObject").hasKey("/Im0"));
    QVERIFY(second.getKey("/Font").hasKey("/F1"));
    QVERIFY(!second.getKey("/Font").hasKey("/F2"));
    QVERIFY(second.getKey("/XObject").getKey("/Im0").isStream());
    const Rendering rewritten = render(output);
    QCOMPARE(rewritten.texts, source.texts);
    QVERIFY(rewritten.images == source.images);
}

void TestLosslessPass::ownerPasswordOnlyStaysEncrypted()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    writeTextDocument(plain);
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        QPDFWriter writer(pdf, QFile::encodeName(input).constData());
        writer.setCompressStreams(false);
        // Text extraction forbidden, so that the permissions show whether encryption was kept as is.
        writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full,
                                         true);
        writer.write();
    }
    const Rendering source = render(input);

    QCOMPARE(LosslessPass::rewrite(input, output).outcome, Outcome::Written);

    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    int revision = 0;
    int permissions = 0;
    QVERIFY(pdf.isEncrypted(revision, permissions));
    QCOMPARE(revision, 6);
    QVERIFY(!pdf.allowExtractAll());
    QCOMPARE(render(output).texts, source.texts);
}

void TestLosslessPass::repairedReportsRecovery_data()
{
    QTest::addColumn<bool>("breakXref");
    QTest::newRow("intact") << false;
    QTest::newRow("cross-reference offset wrong") << true;
}

void TestLosslessPass::repairedReportsRecovery()
{
    QFETCH(bool, breakXref);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    writeTextDocument(input);
    if (breakXref) {
        QByteArray bytes = TestSupport::readFile(input);
        const qsizetype at = bytes.lastIndexOf("startxref\n");
        QVERIFY(at > 0);
        bytes.replace(at, bytes.size() - at, "startxref\n17\n%%EOF\n");
        QVERIFY(TestSupport::writeFile(input, bytes));
    }

    const LosslessPass::Result result = LosslessPass::rewrite(input, output);

    QCOMPARE(result.outcome, Outcome::Written);
    QCOMPARE(result.repaired, breakXref);
    QCOMPARE(render(output).texts, QStringList({QStringLiteral("Page one"), QStringLiteral("Page two"),
                                                 QStringLiteral("Page three")}));
}

void TestLosslessPass::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Outcome>("expected");
    QTest::newRow("random bytes") << QStringLiteral("random") << Outcome::Damaged;
    QTest::newRow("text file") << QStringLiteral("text") << Outcome::Damaged;
    QTest::newRow("empty file") << QStringLiteral("empty") << Outcome::Damaged;
    QTest::newRow("PDF cut short") << QStringLiteral("cut") << Outcome::Damaged;
    QTest::newRow("missing input") << QStringLiteral("missing") << Outcome::Damaged;
    QTest::newRow("user password, AES-256") << QStringLiteral("r6") << Outcome::Protected;
    QTest::newRow("user password, RC4") << QStringLiteral("r3") << Outcome::Protected;
    QTest::newRow("output exists") << QStringLiteral("exists") << Outcome::WriteFailed;
    QTest::newRow("output names the input") << QStringLiteral("same") << Outcome::WriteFailed;
    QTest::newRow("output folder missing") << QStringLiteral("nofolder") << Outcome::WriteFailed;
    QTest::newRow("output folder read-only") << QStringLiteral("readonly") << Outcome::WriteFailed;
    QTest::newRow("disk full") << QStringLiteral("full") << Outcome::WriteFailed;
    QTest::newRow("stop raised before the start") << QStringLiteral("stop") << Outcome::Stopped;
}

void TestLosslessPass::failures()
{
    QFETCH(QString, setup);
    QFETCH(Outcome, expected);
    if (setup == QLatin1String("readonly") && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    QString output = folder + QStringLiteral("/output.pdf");
    LosslessPass::Options options;
    std::atomic<bool> stop{false};
    options.stopRequested = &stop;

    if (setup == QLatin1String("random")) {
        QByteArray noise(4096, '\0');
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(TestSupport::writeFile(input, noise));
    } else if (setup == QLatin1String("text")) {
        QVERIFY(TestSupport::writeFile(input, "Dear reader,\nthis is not a PDF.\n"));
    } else if (setup == QLatin1String("empty")) {
        QVERIFY(TestSupport::writeFile(input, QByteArray()));
    } else if (setup == QLatin1String("cut")) {
        writeTextDocument(input);
        QVERIFY(TestSupport::writeFile(input, TestSupport::readFile(input).left(60)));
    } else if (setup == QLatin1String("r6") || setup == QLatin1String("r3")) {
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        writeTextDocument(plain);
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        QPDFWriter writer(pdf, QFile::encodeName(input).constData());
        if (setup == QLatin1String("r6"))
            writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true,
                                             qpdf_r3p_full, true);
        else
            writer.setR3EncryptionParametersInsecure("user", "owner", true, true, true, true, true, true,
                                                     qpdf_r3p_full);
        writer.write();
    } else if (setup != QLatin1String("missing")) {
        writeTextDocument(input);
    }
    if (setup == QLatin1String("exists"))
        QVERIFY(TestSupport::writeFile(output, "someone else's file"));
    if (setup == QLatin1String("same"))
        output = input;
    if (setup == QLatin1String("nofolder"))
        output = dir.filePath(QStringLiteral("absent/output.pdf"));
    if (setup == QLatin1String("readonly"))
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    if (setup == QLatin1String("stop"))
        stop = true;
    const QByteArray inputBefore = TestSupport::readFile(input);
    const QByteArray outputBefore = TestSupport::readFile(output);
    const QStringList topBefore = entries(dir.path());
    const QStringList folderBefore = entries(folder);

    std::optional<FileSizeLimit> fileSizeLimit;
    if (setup == QLatin1String("full"))
        fileSizeLimit.emplace(512);
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);
    fileSizeLimit.reset();

    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(result.outcome, expected);
    QCOMPARE(TestSupport::readFile(input), inputBefore);
    QCOMPARE(TestSupport::readFile(output), outputBefore);
    QCOMPARE(entries(dir.path()), topBefore);
    QCOMPARE(entries(folder), folderBefore);
}

void TestLosslessPass::stopWhileRunning()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        // Enough work that the pass is still busy when the flag goes up.
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", helvetica(pdf)}}));
        QRandomGenerator generator(11);
        for (int page = 0; page < 400; ++page) {
            QByteArray content;
            for (int line = 0; line < 400; ++line)
                content += "BT /F1 8 Tf 10 " + QByteArray::number(line) + " Td ("
                           + QByteArray::number(generator.generate()) + ") Tj ET\n";
            addPage(pdf, content, resources);
        }
        save(pdf, input);
    }
    const QByteArray before = TestSupport::readFile(input);
    std::atomic<bool> stop{false};
    LosslessPass::Options options;
    options.stopRequested = &stop;

    std::thread raiser([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);
    raiser.join();

    QCOMPARE(result.outcome, Outcome::Stopped);
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("input.pdf")}));
    QCOMPARE(TestSupport::readFile(input), before);
}

QTEST_GUILESS_MAIN(TestLosslessPass)
#include "tst_losslesspass.moc"
