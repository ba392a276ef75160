/*
 * Exercises LosslessPass::rewrite on small PDFs that the tests build themselves with qpdf or
 * Ghostscript, sometimes patching the saved bytes afterwards. A test saves its fixture into a
 * temporary folder, notes what the input looks like, runs the pass and then judges the output from
 * outside: qpdf reads its objects and raw stream bytes, Poppler its texts, pixels and
 * destinations. Helpers in the anonymous namespace build documents, pages and streams, pack Flate
 * data that inflates to 1 GiB, and limit or measure resources of the process. Fixtures must be
 * closed before the pass reads them, which is why they are built in blocks of their own. Several
 * tests also compare folder listings, so a helper must not leave files behind.
 */
#include "engine/rewrite/losslesspass.h"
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
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <zlib.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

using LosslessPass::Outcome;

// Needed at global scope so that Outcome can be a column type in the data tables and be read back
// with QFETCH.
Q_DECLARE_METATYPE(LosslessPass::Outcome)

namespace LosslessPass {
// Names the outcome in QCOMPARE's failure messages.
char *toString(Outcome outcome)
{
    // QCOMPARE finds this overload through the namespace of its argument, so it has to stay in
    // LosslessPass. Qt Test frees the returned text with delete[], which is why the names go
    // through qstrdup and are not returned as literals.
    switch (outcome) {
    case Outcome::Written: return qstrdup("Written");
    case Outcome::Damaged: return qstrdup("Damaged");
    case Outcome::Protected: return qstrdup("Protected");
    case Outcome::Stopped: return qstrdup("Stopped");
    case Outcome::WriteFailed: return qstrdup("WriteFailed");
    }
    // Reached for a value outside the enumerators; leaving out a default label lets the compiler
    // warn when a new outcome has no name here.
    return qstrdup("?");
}
} // namespace LosslessPass

namespace {

// Every entry of a folder, hidden ones included, so that a stray temporary file shows.
QStringList entries(const QString &folder)
{
    // The default sorting is by name, so the result can be compared directly with a list written
    // in alphabetical order.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A bare zlib stream; qCompress puts the uncompressed length in front of it.
QByteArray zlibStream(const QByteArray &data, int level)
{
    // That length takes four bytes. Level 0 gives stored blocks, slightly longer than the data,
    // and level 9 the strongest packing, so the level decides how much the pass can still gain.
    return qCompress(data, level).mid(4);
}

// Copies the bytes, so the result stays valid after the qpdf buffer has been released.
QByteArray bytesOf(const std::shared_ptr<Buffer> &buffer)
{
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Runs the pass on a thread of its own and raises the stop once that thread has spent
// `cpuSeconds` of processor time: inside the work, however fast or slow the machine. `busy` tells
// whether the stop came before the pass had ended.
LosslessPass::Result rewriteStoppedMidway(const QString &input, const QString &output, double cpuSeconds,
                                          bool &busy)
{
    // Both flags are shared with the worker and must be atomic; the result is a plain object, and
    // is read here after join, when the worker can no longer write it.
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    LosslessPass::Result result;
    std::thread worker([&] {
        result = LosslessPass::rewrite(input, output, {.stopRequested = &stop});
        // Set after the result has been assigned, so a false value means that rewrite had not yet
        // handed its result over.
        finished = true;
    });
    clockid_t clock{};
    busy = false;
    // This clock counts the processor time of the worker alone, so neither the polling below nor
    // other processes bring the stop forward.
    if (::pthread_getcpuclockid(worker.native_handle(), &clock) == 0) {
        // Polls until the pass ends, the clock can no longer be read or the threshold is reached.
        // In the first two cases busy stays false, and the caller's check on it fails.
        for (timespec used{}; !finished && ::clock_gettime(clock, &used) == 0;) {
            // Seconds and nanoseconds are joined into one number: 0 s and 20,000,000 ns make 0.02,
            // which reaches the threshold stopWhileRunning passes.
            if (double(used.tv_sec) + double(used.tv_nsec) / 1e9 >= cpuSeconds) {
                stop = true;
                // Read after raising the stop: a pass that had finished before that moment cannot
                // be reported as busy.
                busy = !finished;
                break;
            }
            std::this_thread::yield();
        }
    }
    // Raised on every way out of the loop, so that join does not wait for a whole pass when the
    // clock could not be used.
    stop = true;
    // Must come before the return: the worker holds references to the local flags and the result,
    // and destroying a thread that is still joinable ends the program.
    worker.join();
    return result;
}

// Text parsed without a document cannot refer to indirect objects, so fonts, pages and streams are
// put in afterwards with replaceKey.
QPDFObjectHandle parse(const char *text)
{
    return QPDFObjectHandle::parse(text);
}

// Makes an indirect stream whose dictionary takes the entries of `dict`. The bytes are stored as
// they come: `raw` must already be encoded the way /Filter says, because nothing here encodes it.
QPDFObjectHandle makeStream(QPDF &pdf, const QByteArray &raw, QPDFObjectHandle dict)
{
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    for (const std::string &key : dict.getKeys())
        stream.getDict().replaceKey(key, dict.getKey(key));
    // An absent /Filter or /DecodeParms reads as null, and setting null leaves the key out, so an
    // empty dictionary gives an unfiltered stream. qpdf sets /Length from the data.
    stream.replaceStreamData(raw.toStdString(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    return stream;
}

// Makes a new font object at each call. Tests rely on that for fonts that look alike but are
// separate objects, and keep one handle where pages should share a font.
QPDFObjectHandle helvetica(QPDF &pdf)
{
    return pdf.makeIndirectObject(
        parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

// Appends a page with unfiltered contents and returns its indirect handle. Tests use the handle to
// replace /Contents later or to point destinations at the page. The resources are kept by handle,
// not copied here.
QPDFObjectHandle addPage(QPDF &pdf, const QByteArray &content, QPDFObjectHandle resources)
{
    QPDFObjectHandle page = pdf.makeIndirectObject(parse("<< /Type /Page /MediaBox [0 0 300 200] >>"));
    page.replaceKey("/Contents", makeStream(pdf, content, QPDFObjectHandle::newDictionary()));
    page.replaceKey("/Resources", resources);
    // False puts the page after the existing ones, so the order of the calls is the page order
    // that the tests index by.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    return page;
}

// The text goes into a PDF literal string unescaped, so it must not hold backslashes or unbalanced
// parentheses. The page or form that uses the content has to reach a font named /F1.
QByteArray textContent(const QByteArray &text)
{
    return "BT /F1 24 Tf 20 120 Td (" + text + ") Tj ET\n";
}

// Writes the fixture as built: no object streams and no stream recoded.
void save(QPDF &pdf, const QString &path)
{
    // The three settings belong together. Without object streams the file ends with a classic
    // cross-reference table that tests can patch as text, and with compression and decoding off,
    // streams that are stored, badly packed or cut short reach the file exactly as the test made
    // them.
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

// Three pages of text; content streams Flate-compressed at `level`, or left uncompressed when negative.
void writeTextDocument(const QString &path, int level = -1)
{
    // The page texts are repeated in warningsReported, which compares them with what Poppler reads
    // from the output, so the two places must change together.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/F1", helvetica(pdf)}}));
    for (const char *text : {"Page one", "Page two", "Page three"}) {
        QPDFObjectHandle page = addPage(pdf, textContent(text), resources);
        // Level 0 counts as compressed too: it gives a Flate stream of stored blocks. A negative
        // level keeps the plain contents that addPage made.
        if (level >= 0)
            page.getKey("/Contents").replaceStreamData(zlibStream(textContent(text), level).toStdString(),
                                                      QPDFObjectHandle::newName("/FlateDecode"),
                                                      QPDFObjectHandle::newNull());
    }
    save(pdf, path);
}

// Turns PostScript into a PDF with the `gs` found on the path. Returns false when the source
// cannot be written, the program does not start or finish within 60 seconds, or it ends with a
// crash or a nonzero code.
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
    // Removed whether or not Ghostscript succeeded: the caller later expects the folder to hold
    // just the input and the output.
    QFile::remove(source);
    return ran;
}

// What Poppler makes of a document: page count, each page's text and a small rendering of it.
struct Rendering
{
    // Stays -1 when the document cannot be opened or is locked, so an unreadable file differs from
    // one without pages. Two unreadable files would still compare equal, which is why a test
    // should check the source's count by itself.
    int pages = -1;
    QStringList texts;
    QList<QByteArray> images;
};

// Poppler hands over a raw pointer that the caller owns. A file that cannot be loaded gives null,
// which both users of this function test for.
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
    // Taken from Poppler, not from qpdf, so the comparison does not depend on the library that
    // built the fixture.
    rendering.pages = document->pages();
    poppler::page_renderer renderer;
    for (int i = 0; i < rendering.pages; ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        const poppler::byte_array text = page->text().to_utf8();
        // Trimmed so that white space around a page's text does not count as a difference.
        rendering.texts.append(QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed());
        // 36 dots per inch is half a pixel per point: a fixture page of 300 by 200 points becomes
        // 150 by 100 pixels, enough to show a lost image or font and cheap to compare.
        const poppler::image image = renderer.render_page(page.get(), 36, 36);
        // Copies the pixels, because the image that owns them ends with this turn of the loop.
        // Multiplying by the bytes per row keeps any padding at the end of the rows in the count.
        rendering.images.append(QByteArray(image.const_data(), image.bytes_per_row() * image.height()));
    }
    return rendering;
}

// The named destinations as Poppler resolves them: name bytes to one-based page number.
std::map<std::string, int> popplerDestinations(const QString &path)
{
    // Stays empty when the document cannot be opened; reading a name from it with at() then throws
    // instead of quietly giving page 0.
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

// Takes the bytes as they are, without any change of encoding. The UTF-16 key depends on this,
// with its byte order mark and its zero bytes; text that should be encoded goes through
// newUnicodeString instead.
QPDFObjectHandle pdfString(const std::string &bytes)
{
    return QPDFObjectHandle::newString(bytes);
}

// Builds an explicit destination by putting the page in front of the view: "[ /Fit ]" becomes
// page, /Fit. The page has to be an indirect object, so that the array holds a reference and not a
// copy of it.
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

    // /Limits repeats the least and the greatest key of the leaf, which lets a reader skip leaves
    // that cannot hold a name. It has to be changed together with /Names.
    QPDFObjectHandle leafA = QPDFObjectHandle::newDictionary();
    leafA.replaceKey("/Limits", QPDFObjectHandle::newArray({pdfString("first"), pdfString("second")}));
    leafA.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   pdfString("first"),
                                   destination(p1, "[ /XYZ 0 200 0 ]"),
                                   pdfString("second"),
                                   pdf.makeIndirectObject(destination(p2, "[ /Fit ]")),
                               }));
    // The UTF-16 key starts with byte 0xFE, above any ASCII letter, so it sorts after "third" and
    // is the upper limit of this leaf.
    QPDFObjectHandle leafB = QPDFObjectHandle::newDictionary();
    leafB.replaceKey("/Limits",
                     QPDFObjectHandle::newArray({pdfString("third"), pdfString(utf16ChapterKey)}));
    leafB.replaceKey("/Names", QPDFObjectHandle::newArray({
                                   pdfString("third"),
                                   QPDFObjectHandle::newDictionary({{"/D", destination(p3, "[ /Fit ]")}}),
                                   pdfString(utf16ChapterKey),
                                   destination(p3, "[ /FitH 100 ]"),
                               }));
    // The root of the tree has just /Kids, so code that reads it must descend and cannot expect
    // /Names at the top.
    QPDFObjectHandle tree = QPDFObjectHandle::newDictionary();
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(
                                 {pdf.makeIndirectObject(leafA), pdf.makeIndirectObject(leafB)}));
    QPDFObjectHandle root = pdf.getRoot();
    root.replaceKey("/Names",
                    QPDFObjectHandle::newDictionary({{"/Dests", pdf.makeIndirectObject(tree)}}));
    // The older form of named destinations: a plain dictionary in the catalog, separate from the
    // name tree. The test expects its array to come through unwrapped whichever option is set.
    root.replaceKey("/Dests",
                    QPDFObjectHandle::newDictionary({{"/legacy", destination(p2, "[ /Fit ]")}}));

    // A count of three open items, matching the loop below.
    QPDFObjectHandle outlines = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 3 >>"));
    std::vector<QPDFObjectHandle> items;
    for (const char *name : {"first", "second", "third"}) {
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", pdfString(name));
        item.replaceKey("/Parent", outlines);
        // The items refer to their destinations by name, not by page, so they work only while the
        // keys in the name tree keep their bytes.
        item.replaceKey("/Dest", pdfString(name));
        // Links neighbours in both directions. The first item gets no /Prev and the last no /Next,
        // and that absent /Next is what ends the walk in namedDestinations.
        if (!items.empty()) {
            item.replaceKey("/Prev", items.back());
            items.back().replaceKey("/Next", item);
        }
        items.push_back(item);
    }
    // Set after the loop, when both ends of the chain are known; front and back need the list to
    // hold at least one item.
    outlines.replaceKey("/First", items.front());
    outlines.replaceKey("/Last", items.back());
    root.replaceKey("/Outlines", outlines);
    save(pdf, path);
}

// The leaves of a name tree, keyed by the raw bytes of each key.
std::map<std::string, QPDFObjectHandle> nameTreeLeaves(QPDFObjectHandle node)
{
    // Gathers the pairs of this node, then those of its kids by recursion, so the result does not
    // depend on how the output divides its leaves. A key found in two different nodes keeps the
    // value met first, because merge does not replace entries.
    std::map<std::string, QPDFObjectHandle> leaves;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
        // /Names alternates keys and values. The bound i + 1 leaves out a last key without a
        // value.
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

// Returns a zero-based position, one less than the page number Poppler gives for the same page,
// and -1 when the object is not among the pages.
int pageIndex(QPDF &pdf, QPDFObjectHandle page)
{
    const std::vector<QPDFObjectHandle> &pages = pdf.getAllPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        // Compares object and generation numbers, so it asks whether both handles are the same
        // object, not whether two pages look alike.
        if (pages[i].getObjGen() == page.getObjGen())
            return int(i);
    }
    return -1;
}

// An RGB gradient and the same pixels as PNG "Sub" rows (each byte less the one a pixel to its left).
constexpr int imageWidth = 64;
// With a width of 64 and a height of 32 the red and green values below reach 252 and 248, which
// still fit a byte. The same sizes are written out in the image dictionaries and in /Columns,
// which must follow when these change.
constexpr int imageHeight = 32;

// Gives 64 x 32 x 3 = 6144 bytes, row by row, with no padding between the rows.
QByteArray gradientPixels()
{
    QByteArray pixels;
    for (int y = 0; y < imageHeight; ++y) {
        for (int x = 0; x < imageWidth; ++x) {
            pixels += char(x * 4);
            pixels += char(y * 8);
            // The product reaches 63 x 31 = 1953, of which the low byte, 161, is kept.
            pixels += char((x * y) & 0xff);
        }
    }
    return pixels;
}

// Gives 32 rows of 193 bytes, 6176 in all: a filter byte and then 192 differences. A decoder
// recovers the pixels only if it undoes the predictor after inflating.
QByteArray pngSubRows(const QByteArray &pixels)
{
    const int stride = imageWidth * 3;
    QByteArray rows;
    for (int y = 0; y < imageHeight; ++y) {
        const char *row = pixels.constData() + y * stride;
        // Type 1 marks the row as "Sub". PNG predictors allow the type to change from row to row,
        // so each row carries its own.
        rows += char(1);
        // The first pixel has no left neighbour and is kept as it is. Differences wrap modulo 256;
        // red, for instance, grows by 4 per pixel, so its bytes after the first are all 4. The
        // neighbour is read from the original row, not from the differences already made.
        for (int i = 0; i < stride; ++i)
            rows += char(row[i] - (i >= 3 ? row[i - 3] : 0));
    }
    return rows;
}

// Returns an empty array when Qt cannot write JPEG; streamCodings_data checks for that before
// using the bytes.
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
    // Going past the limit raises SIGXFSZ, whose default action ends the process. With the signal
    // ignored, write fails with an error instead, which is what the code under test should meet.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, SIG_IGN);
        // Lowers just the soft limit. Lowering the hard one could not be undone by an ordinary
        // user, and the destructor would then fail to restore it.
        const rlimit limit{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal gets its default action back; in the other order a
    // write in between could end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, SIG_DFL);
    }

private:
    // The limits found on construction; the hard one is also reused for the lowered limit.
    rlimit m_old{};
};

// The ">" is the end-of-data mark of the ASCIIHex filter, not part of the data.
QByteArray hex(const QByteArray &data)
{
    return data.toHex() + '>';
}

// Lowers the peak resident memory that getrusage reports to what is resident now, so that one
// test's peak does not hide the next one's (Linux 4.0 and later).
bool resetPeakMemory()
{
    // The file object may hold the byte in its buffer, but closing it on return writes it out
    // before the caller goes on. False means the kernel offers no such file or refused it; the
    // tests then fail instead of measuring against an old peak.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// Peak resident memory of this process since the last reset, in bytes.
qint64 peakMemory()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux counts this field in KiB, so 50,000 stands for 51,200,000 bytes.
    return qint64(usage.ru_maxrss) * 1024;
}

// A zlib stream of `prefix` followed by `mebibytes` MiB of spaces, packed at `level` (whose mark
// the header carries), built without ever deflating more than two MiB: after a full flush the
// deflater keeps no history, so each further MiB packs to the same bytes.
QByteArray flateBomb(const QByteArray &prefix, int mebibytes, int level)
{
    // One MiB is the repeating unit; it is deflated once, however many are asked for.
    const QByteArray spaces(1 << 20, ' ');
    // Zeroed fields make zlib use its own allocator.
    z_stream zs{};
    deflateInit(&zs, level);
    // Deflates one piece in a single call. The output buffer has to hold the whole piece and the
    // flush marker: if it filled up, the rest would stay inside the deflater and be missing here.
    // deflateBound plus 64 bytes leaves room for both.
    auto pack = [&zs](const QByteArray &data, int flush) {
        QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        zs.avail_in = uInt(data.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, flush);
        // Cuts the buffer down to the bytes that deflate wrote; avail_out is what it left unused.
        out.truncate(out.size() - int(zs.avail_out));
        return out;
    };
    // The first piece carries the two-byte zlib header, so the prefix has to be packed before the
    // unit. The unit then comes without a header and can be repeated.
    QByteArray stream = pack(prefix, Z_FULL_FLUSH);
    // A flush ends on a byte boundary, which is why copies of the unit can simply be appended to
    // one another.
    const QByteArray unit = pack(spaces, Z_FULL_FLUSH);
    // The deflater is never asked to finish, so it writes neither a final block nor a checksum;
    // both are added by hand below.
    deflateEnd(&zs);
    // The inner call, without data, gives Adler-32's starting value of 1.
    uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(prefix.constData()),
                          uInt(prefix.size()));
    const uLong spacesAdler = adler32(adler32(0, nullptr, 0),
                                      reinterpret_cast<const Bytef *>(spaces.constData()),
                                      uInt(spaces.size()));
    for (int i = 0; i < mebibytes; ++i) {
        stream += unit;
        // Derives the checksum of the joined data from the two checksums and the length of the
        // second part, so a stream of 1 GiB needs no pass over its contents.
        adler = adler32_combine(adler, spacesAdler, z_off_t(spaces.size()));
    }
    // An empty final block with fixed codes, then the checksum, big-endian.
    stream += QByteArray("\x03\x00", 2);
    // Goes from the highest byte to the lowest, by shifts of 24, 16, 8 and 0. An inflater compares
    // this value with its own, so a wrong one would make the stream count as damaged.
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += char((adler >> shift) & 0xff);
    return stream;
}

// The same, Flate-packed once more: a few KiB that decode through two filters to the whole.
QByteArray nestedFlateBomb(const QByteArray &prefix, int mebibytes)
{
    // The inner stream is itself a long run of identical units, and that is why it shrinks again
    // so far. A reader has to undo two Flate filters to get back to the prefix.
    return zlibStream(flateBomb(prefix, mebibytes, 9), 9);
}

// A stream that decodes to `prefix` and 1 GiB of spaces, through one Flate filter (packed at a
// level the pass would try to improve on) or two.
QPDFObjectHandle bombStream(QPDF &pdf, const QByteArray &prefix, bool nested, const char *dict = "<< >>")
{
    // `dict` adds entries such as /Type and /BBox; filters do not belong in it, since the calls
    // below set them to fit the data.
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf);
    QPDFObjectHandle extra = parse(dict);
    for (const std::string &key : extra.getKeys())
        stream.getDict().replaceKey(key, extra.getKey(key));
    // 1024 units of one MiB make the 1 GiB. The inner stream of the nested form is packed at level
    // 9, the single one at level 1, and these are the two levels bombsInBoundedMemory tries on a
    // small stream first.
    if (nested)
        stream.replaceStreamData(nestedFlateBomb(prefix, 1024).toStdString(),
                                 parse("[ /FlateDecode /FlateDecode ]"), QPDFObjectHandle::newNull());
    else
        stream.replaceStreamData(flateBomb(prefix, 1024, 1).toStdString(),
                                 QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    return stream;
}

// Fonts /F1 (used by the page) and /F2 (used by nothing), and the XObjects given.
QPDFObjectHandle fontsAndForms(QPDF &pdf, std::map<std::string, QPDFObjectHandle> xobjects = {})
{
    // Whether /F2 is still in the output tells the tests whether the pass cleaned a page's
    // resources: it is gone where the page's use of fonts was worked out and stays where it was
    // not.
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font",
                         QPDFObjectHandle::newDictionary({{"/F1", helvetica(pdf)}, {"/F2", helvetica(pdf)}}));
    // Left out when empty, so a page without forms has no /XObject entry at all.
    if (!xobjects.empty())
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary(xobjects));
    return resources;
}

// Has no /Resources of its own, so a font name inside the form is looked up in the page that draws
// it. What a page uses can therefore be known only by reading its forms as well.
const char *const formDict = "<< /Type /XObject /Subtype /Form /BBox [ 0 0 300 200 ] >>";

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in this order. A slot
// ending in _data fills the table for the slot it is named after, which then runs once per row.
// The class keeps no members: a test makes its own temporary folder and documents, so rows do not
// depend on one another's files.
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
    void warningsReported_data();
    void warningsReported();
    void encryptionCopied_data();
    void encryptionCopied();
    void languageGivenBack_data();
    void languageGivenBack();
    void identicalStreamsStoredOnce_data();
    void identicalStreamsStoredOnce();
    void privateDataLeftOut_data();
    void privateDataLeftOut();
    void bombsInBoundedMemory_data();
    void bombsInBoundedMemory();
    void stopDuringBomb();
    void failures_data();
    void failures();
    void stopWhileRunning();
};

void TestLosslessPass::rewritesSmallerAndFaithful_data()
{
    // The test branches on these values, not on the row names: a leading "gs" means Ghostscript
    // and anything else goes to writeTextDocument.
    QTest::addColumn<QString>("producer");
    QTest::newRow("Ghostscript, uncompressed") << QStringLiteral("gs");
    QTest::newRow("Ghostscript, as it compresses") << QStringLiteral("gs-default");
    QTest::newRow("qpdf, uncompressed") << QStringLiteral("qpdf");
    QTest::newRow("qpdf, Flate level 1") << QStringLiteral("qpdf-level1");
}

// Checks the basic promise for different producers: a smaller file with the same texts and pixels,
// an untouched input and no extra files.
void TestLosslessPass::rewritesSmallerAndFaithful()
{
    QFETCH(QString, producer);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    if (producer.startsWith(QLatin1String("gs"))) {
        // Two pages, drawn in a standard font.
        const QByteArray postscript = "/Helvetica findfont 20 scalefont setfont\n"
                                      "72 700 moveto (The first page of text) show showpage\n"
                                      "72 700 moveto (The second page of text) show showpage\n";
        QStringList arguments;
        // Switches Ghostscript's own compression off for pages, fonts and other streams. The other
        // row leaves the list empty, so the pass has to gain on a file that is already compressed.
        if (producer == QLatin1String("gs"))
            arguments = QStringList{QStringLiteral("-dCompressPages=false"),
                                    QStringLiteral("-dCompressFonts=false"),
                                    QStringLiteral("-dCompressStreams=false")};
        QVERIFY(runGhostscript(dir.path(), postscript, input, arguments));
    } else {
        // -1 leaves the contents plain; 1 packs them with zlib's fastest level.
        writeTextDocument(input, producer == QLatin1String("qpdf") ? -1 : 1);
    }
    const QByteArray before = TestSupport::readFile(input);
    const Rendering source = render(input);
    // Without this, two failed renderings, both with -1 pages, would pass the comparisons below.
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
    // Neither a temporary file nor the PostScript source may be left; entries() also lists hidden
    // names.
    const QStringList expectedEntries{QStringLiteral("input.pdf"), QStringLiteral("output.pdf")};
    QCOMPARE(entries(dir.path()), expectedEntries);
    // The writer's own streams, the object streams, are packed at zlib's best level too.
    QPDF written;
    written.processFile(QFile::encodeName(output).constData());
    // Counted so that the loop cannot pass by finding nothing to check.
    int objectStreams = 0;
    for (QPDFObjectHandle object : written.getAllObjects()) {
        // The stream test comes first because getDict needs a stream.
        if (!object.isStream() || !object.getDict().getKey("/Type").isNameAndEquals("/ObjStm"))
            continue;
        ++objectStreams;
        const QByteArray raw = bytesOf(object.getRawStreamData());
        QVERIFY(raw.size() > 2);
        // The two top bits of the second zlib header byte hold the level mark. Level 9 writes 0xDA
        // there, and 0xDA >> 6 is 3; the default level writes 0x9C, which gives 2.
        QCOMPARE(quint8(raw.at(1)) >> 6, 3);
    }
    QVERIFY(objectStreams > 0);
}

// An image whose Flate data holds PNG differences must be repacked without undoing them: if the
// bytes were stored as plain pixels while /DecodeParms stayed, a reader would apply the predictor
// to the wrong data.
void TestLosslessPass::predictorKeptAndPixelsIdentical()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    const QByteArray pixels = gradientPixels();
    // Three colours of eight bits in 64 columns make rows of 192 bytes, each after its filter
    // byte, just as pngSubRows writes them.
    const char *decodeParms = "<< /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 64 >>";
    {
        // The block closes the document before the pass opens the saved file.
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

    // Both documents have to outlive the image handles below, since qpdf reads stream data from
    // the file when it is asked for.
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
    // The filter must still be the single name it was. The parameters are compared through unparse
    // on both sides, so spacing and key order do not matter.
    QCOMPARE(newImage.getDict().getKey("/Filter").unparse(), std::string("/FlateDecode"));
    QCOMPARE(newImage.getDict().getKey("/DecodeParms").unparse(), parse(decodeParms).unparse());
    // Decoding runs the predictor: only bytes that still carry it come back as the same pixels.
    QCOMPARE(bytesOf(newImage.getStreamData(qpdf_dl_generalized)), pixels);
    QVERIFY(render(output).images == source.images);
}

// Each row is a dictionary, the stored bytes, what they decode to and what the pass should make of
// them. An empty `decoded` means that there is nothing to compare after decoding.
void TestLosslessPass::streamCodings_data()
{
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("decoded");
    // "same": byte-identical; "smaller": recompressed; "plain": written without a filter.
    QTest::addColumn<QString>("expected");
    // The /Filter entry as qpdf prints it, where "null" stands for a stream without a filter. This
    // also tells a name from an array with that one name in it.
    QTest::addColumn<QByteArray>("filterAfter");

    // 200 similar lines, 3490 bytes in all, so any real deflating gains clearly.
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "0 0 m 100 " + QByteArray::number(i) + " l S\n";
    // Level 0 makes the data a little longer than the text, so repacking has much to gain.
    const QByteArray stored = zlibStream(text, 0);
    const QByteArray jpeg = jpegBytes();
    // Stops here when Qt could not make the JPEG, since the JPEG row would otherwise test an empty
    // stream.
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
    // The array must stay an array, even though it holds a single filter.
    QTest::newRow("Flate in a one-element array")
        << QByteArray("<< /Filter [ /FlateDecode ] >>") << stored << text << smaller
        << QByteArray("[ /FlateDecode ]");
    // The header already names the best level, and the row expects the bytes to be kept.
    QTest::newRow("Flate already at level 9")
        << flate << zlibStream(text, 9) << text << same << QByteArray("/FlateDecode");
    // Half of the data is gone, so it cannot be inflated to the end. The pass has to copy it, not
    // replace it with whatever part could be read.
    QTest::newRow("Flate cut short")
        << flate << stored.left(stored.size() / 2) << QByteArray() << same << QByteArray("/FlateDecode");
    // ASCIIHex would shrink if it were decoded and deflated, yet this row and the next expect such
    // streams to be left as they are.
    QTest::newRow("ASCIIHex")
        << QByteArray("<< /Filter /ASCIIHexDecode >>") << hex(text) << text << same
        << QByteArray("/ASCIIHexDecode");
    QTest::newRow("ASCIIHex over Flate")
        << QByteArray("<< /Filter [ /ASCIIHexDecode /FlateDecode ] >>") << hex(stored) << text << same
        << QByteArray("[ /ASCIIHexDecode /FlateDecode ]");
    // `decoded` is empty because the decoding used for the check handles general filters such as
    // Flate but not JPEG.
    QTest::newRow("JPEG")
        << QByteArray("<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB"
                      " /BitsPerComponent 8 /Filter /DCTDecode >>")
        << jpeg << QByteArray() << same << QByteArray("/DCTDecode");
    // XMP metadata is expected to stay readable as plain text, although it would compress well.
    QTest::newRow("metadata")
        << QByteArray("<< /Type /Metadata /Subtype /XML >>") << text << text << same
        << QByteArray("null");
    // libqpdf always writes unencrypted XMP metadata uncompressed, whatever the writer is told.
    QTest::newRow("Flate metadata")
        << QByteArray("<< /Type /Metadata /Subtype /XML /Filter /FlateDecode >>") << stored << text
        << QStringLiteral("plain") << QByteArray("null");
}

// Puts the row's stream into a document with one ordinary page, runs the pass and compares the
// stored bytes, the filter and the decoded data.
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
        // Hung on the catalog so that the stream is reachable, and therefore written, and can be
        // found again in the output without belonging to a page.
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
        // A recompressed stream has no predictor, so leftover parameters would describe the data
        // wrongly.
        QVERIFY(!stream.getDict().hasKey("/DecodeParms"));
    } else {
        QCOMPARE(rawAfter, decoded);
    }
    // Decodes through the filters named in the output, which shows that the dictionary and the
    // bytes still fit together.
    if (!decoded.isEmpty())
        QCOMPARE(bytesOf(stream.getStreamData(qpdf_dl_generalized)), decoded);
}

void TestLosslessPass::namedDestinations_data()
{
    QTest::addColumn<bool>("wrap");
    QTest::newRow("wrapped") << true;
    QTest::newRow("left as arrays") << false;
}

// Runs the same document with wrapping on and off. In both cases names must lead to the same
// pages; what may differ is whether a value is a bare array or a dictionary with /D.
void TestLosslessPass::namedDestinations()
{
    QFETCH(bool, wrap);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    writeNamedDestinationDocument(input);
    const std::map<std::string, int> sourceDestinations = popplerDestinations(input);
    // Checks the fixture itself: if Poppler could not resolve its names, comparing input and
    // output further down would prove little.
    QCOMPARE(sourceDestinations.at("first"), 1);
    QCOMPARE(sourceDestinations.at("second"), 2);

    LosslessPass::Options options;
    options.wrapNamedDestinations = wrap;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);
    QCOMPARE(result.outcome, Outcome::Written);
    // Three bare arrays; the fourth value was wrapped already.
    QCOMPARE(result.wrappedDestinations, wrap ? 3 : 0);

    // A reader must not notice the wrapping, so the whole map of names to pages has to be equal.
    QCOMPARE(popplerDestinations(output), sourceDestinations);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    const std::map<std::string, QPDFObjectHandle> leaves =
        nameTreeLeaves(pdf.getRoot().getKey("/Names").getKey("/Dests"));
    QCOMPARE(leaves.size(), size_t(4));
    // Zero-based page positions, where Poppler's map counts from one. Two keys lead to the third
    // page.
    const std::map<std::string, int> expectedPages{
        {"first", 0}, {"second", 1}, {"third", 2}, {utf16ChapterKey, 2}};
    for (const auto &[key, page] : expectedPages) {
        QVERIFY2(leaves.count(key), key.c_str());
        QPDFObjectHandle value = leaves.at(key);
        // The value under "third" was a dictionary in the fixture already and stays one even when
        // wrapping is off.
        const bool wasWrapped = key == "third";
        QCOMPARE(value.isDictionary(), wrap || wasWrapped);
        // Takes the array out of either form, so the checks on the page are the same for both
        // rows.
        QPDFObjectHandle array = value.isDictionary() ? value.getKey("/D") : value;
        QVERIFY(array.isArray());
        // Looks the page up in the output document: a destination that pointed at a stale copy of
        // a page would give -1.
        QCOMPARE(pageIndex(pdf, array.getArrayItem(0)), page);
    }
    QVERIFY(pdf.getRoot().getKey("/Dests").getKey("/legacy").isArray());

    // Resolved by hand as a reader does: QPDFOutlineObjectHelper neither unwraps << /D >> nor finds
    // keys in a tree sorted by bytes rather than by their UTF-8 form.
    QList<int> outlinePages;
    // Follows /Next from the first item. The key is absent on the last one and reads as null,
    // which is not a dictionary and ends the loop.
    for (QPDFObjectHandle item = pdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
        // Throws when a key's bytes have changed, since the outline still asks for the name it had
        // in the source.
        QPDFObjectHandle destination = leaves.at(item.getKey("/Dest").getStringValue());
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        outlinePages.append(pageIndex(pdf, destination.getArrayItem(0)));
    }
    // Three items in their old order, each on its old page; this also catches a broken /Next
    // chain.
    QCOMPARE(outlinePages, QList<int>({0, 1, 2}));
}

// Two pages share one resource dictionary but use different parts of it. Cleaning must work per
// page: removing the image from the shared object for the first page would take it from the second
// as well.
void TestLosslessPass::unreferencedResourcesRemoved()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        QPDF pdf;
        pdf.emptyPDF();
        // 4 x 4 pixels of three bytes, 48 bytes without a filter.
        QPDFObjectHandle image = makeStream(
            pdf, QByteArray(4 * 4 * 3, '\x7f'),
            parse("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB"
                  " /BitsPerComponent 8 >>"));
        // One resource dictionary shared by both pages; only the second page draws the image and
        // neither uses /F2.
        QPDFObjectHandle resources = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        // Indirect, so that both pages refer to this very object and not to copies written into
        // them.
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
    // The two sets are examined apart: the image is gone from the first and present in the second,
    // so the pages cannot be sharing a dictionary any more.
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

// A file that opens without a password but carries restrictions must come out with the same kind
// of encryption and the same restrictions.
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
        // Leaves the contents uncompressed under the encryption, so that there is something for
        // the pass to do.
        writer.setCompressStreams(false);
        // Text extraction forbidden, so that the permissions show whether encryption was kept as is.
        writer.setR6EncryptionParameters("", "owner", true, false, true, true, true, false, qpdf_r3p_full,
                                         true);
        writer.write();
    }
    const Rendering source = render(input);

    QCOMPARE(LosslessPass::rewrite(input, output).outcome, Outcome::Written);

    QPDF pdf;
    // Opens without a password, which works as long as the user password is still empty.
    pdf.processFile(QFile::encodeName(output).constData());
    // Filled in by isEncrypted. Revision 6 is the AES-256 scheme that the fixture was written
    // with.
    int revision = 0;
    int permissions = 0;
    QVERIFY(pdf.isEncrypted(revision, permissions));
    QCOMPARE(revision, 6);
    QVERIFY(!pdf.allowExtractAll());
    QVERIFY(!pdf.allowModifyAll());
    QVERIFY(!pdf.allowModifyOther());
    QVERIFY(pdf.allowPrintHighRes());
    QCOMPARE(render(output).texts, source.texts);
}

// Separates two kinds of damage: a broken file structure, which counts as repaired, and broken
// stream data, which does not.
void TestLosslessPass::warningsReported_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("repaired");
    // Part of the first warning message; empty when none is expected.
    QTest::addColumn<QString>("message");
    // The control row: neither a repair nor a warning may be reported for a whole file.
    QTest::newRow("intact") << QStringLiteral("none") << false << QString();
    QTest::newRow("cross-reference offset wrong")
        << QStringLiteral("xref") << true << QStringLiteral("reconstruct");
    QTest::newRow("/Length past the data") << QStringLiteral("length") << true << QStringLiteral("endstream");
    QTest::newRow("content stream cut short")
        << QStringLiteral("content") << false << QStringLiteral("input stream is complete");
    // Found damaged while repacking and copied as it is: counted, not a warning.
    QTest::newRow("image stream cut short") << QStringLiteral("image") << false << QString();
    // Not worth repacking: never inflated, copied as it is.
    QTest::newRow("image stream at zlib's best, cut short") << QStringLiteral("image9") << false << QString();
}

// Damages a document in the way the row says, either while building it or by patching the saved
// bytes, and checks how the pass reports it. In each row the outcome stays Written.
void TestLosslessPass::warningsReported()
{
    QFETCH(QString, damage);
    QFETCH(bool, repaired);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    const QStringList threePages{QStringLiteral("Page one"), QStringLiteral("Page two"),
                                 QStringLiteral("Page three")};
    // Covers both "image" and "image9"; the two differ only in the level at which the image was
    // packed before the cut.
    const bool damagedImage = damage.startsWith(QLatin1String("image"));
    if (damage == QLatin1String("content") || damagedImage) {
        // Cut inside the zlib data, with /Length telling the truth: only decoding sees it.
        QPDF pdf;
        pdf.emptyPDF();
        const QByteArray flate("<< /Filter /FlateDecode >>");
        QByteArray drawing;
        for (int i = 0; i < 200; ++i)
            drawing += "0 0 m 100 " + QByteArray::number(i) + " l S\n";
        // 60 bytes are far fewer than the packed drawing needs, so inflating stops before the end.
        // The cut happens before makeStream, which is why /Length fits the shortened data.
        const QByteArray cut = zlibStream(drawing, 1).left(60);
        // When the contents are the damaged part, the image stays whole, so the count of damaged
        // streams comes from one stream alone.
        QPDFObjectHandle image = makeStream(
            pdf, damagedImage ? zlibStream(gradientPixels(), damage == QLatin1String("image9") ? 9 : 1).left(200)
                       : zlibStream(gradientPixels(), 1),
            parse("<< /Type /XObject /Subtype /Image /Width 64 /Height 32 /ColorSpace /DeviceRGB"
                  " /BitsPerComponent 8 /Filter /FlateDecode >>"));
        QPDFObjectHandle page =
            addPage(pdf, "q 64 0 0 32 10 10 cm /Im0 Do Q\n",
                    QPDFObjectHandle::newDictionary({{"/XObject", QPDFObjectHandle::newDictionary(
                                                                      {{"/Im0", image}})}}));
        // The page is made with proper contents first and gets the cut ones here, leaving the
        // image's own row with a page that can be read.
        if (damage == QLatin1String("content"))
            page.replaceKey("/Contents", makeStream(pdf, cut, parse(flate.constData())));
        save(pdf, input);
    } else {
        writeTextDocument(input);
        QByteArray bytes = TestSupport::readFile(input);
        if (damage == QLatin1String("xref")) {
            // Searches from the end, because the last startxref is the one readers go by.
            const qsizetype at = bytes.lastIndexOf("startxref\n");
            QVERIFY(at > 0);
            // Points into the middle of the file, where no cross-reference table starts, so the
            // reader has to rebuild the table by scanning for objects.
            bytes.replace(at, bytes.size() - at, "startxref\n17\n%%EOF\n");
        } else if (damage == QLatin1String("length")) {
            // The same width, so that every offset stays right and only the stream is wrong.
            const qsizetype at = bytes.indexOf("/Length ") + 8;
            // A failed search gives -1, and with the 8 added that is 7, so this also catches a
            // pattern that was not found.
            QVERIFY(at > 8);
            // Overwrites the digits in place: a length of 40, for instance, becomes 99, which runs
            // past the end of the data. The cast to an unsigned type is needed because isdigit
            // accepts no negative values.
            for (qsizetype i = at; i < bytes.size() && std::isdigit(uchar(bytes[i])); ++i)
                bytes[i] = '9';
        }
        QVERIFY(TestSupport::writeFile(input, bytes));
    }

    const LosslessPass::Result result = LosslessPass::rewrite(input, output);

    QCOMPARE(result.outcome, Outcome::Written);
    QCOMPARE(result.repaired, repaired);
    QCOMPARE(result.writeWarnings, 0);
    // Warnings are expected exactly in the rows that name a message; a damaged image is counted in
    // damagedStreams instead.
    QCOMPARE(result.anyWarnings(), !message.isEmpty());
    QCOMPARE(result.readWarnings > 0, !message.isEmpty());
    // The messages stop at eight while the count goes on: ten warnings would come with eight
    // texts.
    QCOMPARE(result.warningMessages.size(), qMin(result.readWarnings, 8));
    // The row "image9" expects 0: its data is cut as well, but it is not inflated, so the damage
    // goes unseen.
    QCOMPARE(result.damagedStreams, damage == QLatin1String("image") || damage == QLatin1String("content") ? 1 : 0);
    if (damagedImage) {
        // The damaged picture is copied byte for byte.
        const auto imageBytes = [](const QString &path) {
            QPDF pdf;
            // Must come before processFile, or qpdf would print its warnings about the damaged
            // file to the error output.
            pdf.setSuppressWarnings(true);
            pdf.processFile(QFile::encodeName(path).constData());
            for (QPDFObjectHandle object : pdf.getAllObjects()) {
                if (object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                    return bytesOf(object.getRawStreamData());
            }
            return QByteArray();
        };
        // Guards the next comparison, which would also hold if the image were found in neither
        // file.
        QVERIFY(!imageBytes(input).isEmpty());
        QCOMPARE(imageBytes(output), imageBytes(input));
    }
    if (!message.isEmpty()) {
        QVERIFY2(result.warningMessages.join(QLatin1Char('\n')).contains(message),
                 qPrintable(result.warningMessages.join(QLatin1Char('\n'))));
    }
    // Just the rows that started from writeTextDocument hold these three texts.
    if (damage != QLatin1String("content") && !damagedImage)
        QCOMPARE(render(output).texts, threePages);
}

// A restricted document: no user password, the owner's "owner"; printing allowed, text
// extraction and changes not.
void encryptRestricted(const QString &plain, const QString &path, const QString &how)
{
    // `how` selects the scheme: "r3" is RC4, anything else AES-256, and "user" is AES-256 with a
    // user password that is not empty.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(plain).constData());
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    const char *user = how == QLatin1String("user") ? "user" : "";
    // The flags after the passwords run in qpdf's order: accessibility and page assembly granted,
    // then extraction, annotating, form filling and other changes refused where they are false.
    // Both calls have to grant the same rights, since the test checks both against one set of
    // expectations. The last argument of the second call encrypts the metadata too.
    if (how == QLatin1String("r3"))
        writer.setR3EncryptionParametersInsecure(user, "owner", true, false, true, false, false, false,
                                                 qpdf_r3p_full);
    else
        writer.setR6EncryptionParameters(user, "owner", true, false, true, false, false, false,
                                         qpdf_r3p_full, true);
    writer.write();
}

void TestLosslessPass::encryptionCopied_data()
{
    QTest::addColumn<QString>("source");
    // Anything but Written means that no output file may exist.
    QTest::addColumn<Outcome>("expected");
    // The revision of the output's encryption; 0 for none.
    QTest::addColumn<int>("revision");
    QTest::newRow("owner password, AES-256") << QStringLiteral("r6") << Outcome::Written << 6;
    QTest::newRow("owner password, RC4") << QStringLiteral("r3") << Outcome::Written << 3;
    QTest::newRow("not encrypted") << QStringLiteral("plain") << Outcome::Written << 0;
    // The source cannot be opened without a password, so its encryption cannot be read; the whole
    // rewrite is refused and no unprotected file is written.
    QTest::newRow("user password") << QStringLiteral("user") << Outcome::Protected << 0;
    QTest::newRow("missing") << QStringLiteral("missing") << Outcome::Damaged << 0;
}

// The pass reads its pages from one file and takes the encryption from another, given as
// options.original. The output must have the pages of the first and the restrictions of the
// second.
void TestLosslessPass::encryptionCopied()
{
    QFETCH(QString, source);
    QFETCH(Outcome, expected);
    QFETCH(int, revision);
    QTemporaryDir dir;
    // The input stands for Ghostscript's unrestricted copy of the restricted source.
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString restricted = dir.filePath(QStringLiteral("restricted.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    writeTextDocument(input);
    // For "missing" neither branch runs, and the path keeps naming a file that does not exist.
    if (source == QLatin1String("plain"))
        QVERIFY(QFile::copy(input, restricted));
    else if (source != QLatin1String("missing"))
        encryptRestricted(input, restricted, source);
    const Rendering before = render(input);

    LosslessPass::Options options;
    options.original = restricted;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);

    QCOMPARE(result.outcome, expected);
    // A copy without the restrictions must not be left behind when they could not be taken over.
    if (expected != Outcome::Written) {
        QVERIFY(!QFileInfo::exists(output));
        return;
    }
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    int outputRevision = 0;
    int permissions = 0;
    // Revision 0 in the table means that the output must not be encrypted at all.
    QCOMPARE(pdf.isEncrypted(outputRevision, permissions), revision > 0);
    QCOMPARE(render(output).texts, before.texts);
    if (revision == 0)
        return;
    QCOMPARE(outputRevision, revision);
    QPDF sourcePdf;
    sourcePdf.processFile(QFile::encodeName(restricted).constData());
    int sourceRevision = 0;
    int sourcePermissions = 0;
    QVERIFY(sourcePdf.isEncrypted(sourceRevision, sourcePermissions));
    // Compares the whole permission value with the source's; the checks after it name the single
    // rights for a clearer failure.
    QCOMPARE(permissions, sourcePermissions);
    QVERIFY(!pdf.allowModifyAll());
    QVERIFY(!pdf.allowModifyOther());
    QVERIFY(!pdf.allowExtractAll());
    QVERIFY(pdf.allowPrintHighRes());
    // The file was opened with an empty password. Had that matched the owner password as well,
    // anyone could lift the restrictions.
    QVERIFY(!pdf.ownerPasswordMatched());
    QPDF asOwner;
    // The owner's password has to work on the output just as on the source, so it must have been
    // carried over and not replaced.
    asOwner.processFile(QFile::encodeName(output).constData(), "owner");
    QVERIFY(asOwner.ownerPasswordMatched());
}

void TestLosslessPass::bombsInBoundedMemory_data()
{
    QTest::addColumn<bool>("nested");
    QTest::newRow("Flate inside Flate") << true;
    QTest::newRow("one Flate, weakly packed") << false;
}

// Streams of a few KiB or MiB stand for 1 GiB of content. The pass has to give up on reading them
// without holding them in memory, still write the file, and go on cleaning the pages it can read.
void TestLosslessPass::bombsInBoundedMemory()
{
    QFETCH(bool, nested);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    const QByteArray words = textContent("Words");
    // The fixture's zlib data is whole: a small one inflates to what it stands for.
    const QByteArray whole = words + QByteArray(3 << 20, ' ');
    // Filled from the highest byte down, the order in which qCompress would have written it.
    QByteArray sizeFirst; // what qUncompress expects in front: the inflated size, big-endian
    for (int shift = 24; shift >= 0; shift -= 8)
        sizeFirst += char((whole.size() >> shift) & 0xff);
    // Tries both levels used by bombStream on 3 MiB. qUncompress also checks the checksum, so a
    // mistake in the hand-made ending shows here and not as a puzzling result further down.
    for (int level : {1, 9})
        QCOMPARE(qUncompress(sizeFirst + flateBomb(words, 3, level)), whole);
    {
        // Every page uses /F1 and not /F2. The second page's contents and the third page's form
        // each decode to 1 GiB; the fourth page draws a small form.
        QPDF pdf;
        pdf.emptyPDF();
        addPage(pdf, words, fontsAndForms(pdf));
        // The page is made with empty contents, which the large stream then replaces.
        addPage(pdf, QByteArray(), fontsAndForms(pdf)).replaceKey("/Contents", bombStream(pdf, words, nested));
        addPage(pdf, words + "/Fm0 Do\n",
                fontsAndForms(pdf, {{"/Fm0", bombStream(pdf, words, nested, formDict)}}));
        // The page's own contents name no font; /F1 appears in the form alone. The check that /F1
        // survives on this page therefore shows that forms are read too.
        addPage(pdf, "/Fm0 Do\n", fontsAndForms(pdf, {{"/Fm0", makeStream(pdf, words, parse(formDict))}}));
        save(pdf, input);
    }
    // The limits are 64 KiB for the nested form and 16 MiB for the single one. They make sure that
    // the input is really small compared with what it decodes to.
    QVERIFY(QFileInfo(input).size() < (nested ? 64 << 10 : 16 << 20));

    // Has to follow the building of the fixture, whose own use of memory would otherwise be the
    // peak and hide that of the pass.
    QVERIFY(resetPeakMemory());
    const qint64 peakBefore = peakMemory();
    const LosslessPass::Result result = LosslessPass::rewrite(input, output);
    // Taken before the checks open both files, so their memory does not count.
    const qint64 growth = peakMemory() - peakBefore;

    QCOMPARE(result.outcome, Outcome::Written);
    QVERIFY(!result.anyWarnings());
    // 256 MiB is a quarter of what one of the large streams decodes to, so holding even one of
    // them whole would go over it.
    QVERIFY2(growth < qint64(256) << 20, qPrintable(QStringLiteral("peak grew %1 MiB").arg(growth >> 20)));
    QPDF before;
    before.processFile(QFile::encodeName(input).constData());
    QPDF after;
    after.processFile(QFile::encodeName(output).constData());
    std::vector<QPDFObjectHandle> pagesBefore = before.getAllPages();
    std::vector<QPDFObjectHandle> pagesAfter = after.getAllPages();
    QCOMPARE(pagesAfter.size(), size_t(4));
    for (size_t i = 0; i < pagesAfter.size(); ++i) {
        QPDFObjectHandle resources = pagesAfter[i].getKey("/Resources");
        QVERIFY(resources.getKey("/Font").hasKey("/F1"));
        // Positions 1 and 2 are the second and third page. Their use of fonts is not known to the
        // end, so /F2 has to stay; on the other two pages it has to go.
        const bool bomb = i == 1 || i == 2;
        QVERIFY2(resources.getKey("/Font").hasKey("/F2") == bomb, qPrintable(QString::number(i + 1)));
        if (i >= 2)
            QVERIFY(resources.getKey("/XObject").getKey("/Fm0").isStream());
    }
    // The bombs are copied as they are.
    QCOMPARE(bytesOf(pagesAfter[1].getKey("/Contents").getRawStreamData()),
             bytesOf(pagesBefore[1].getKey("/Contents").getRawStreamData()));
    // Fetches the stored bytes of the form, without decoding them, which for the third page would
    // mean 1 GiB.
    auto form = [](QPDFObjectHandle page) {
        return page.getKey("/Resources").getKey("/XObject").getKey("/Fm0").getRawStreamData();
    };
    QCOMPARE(bytesOf(form(pagesAfter[2])), bytesOf(form(pagesBefore[2])));
}

void TestLosslessPass::languageGivenBack_data()
{
    // An empty string stands for a document without /Lang, both in the fixtures and in the
    // expected result.
    QTest::addColumn<QString>("originalLanguage");
    QTest::addColumn<QString>("inputLanguage");
    QTest::addColumn<QString>("outputLanguage");
    QTest::addColumn<bool>("restored");
    // The input stands for Ghostscript's copy, which has lost the source's /Lang.
    QTest::newRow("lost by the copy") << "de-CH" << QString() << "de-CH" << true;
    QTest::newRow("not in the original") << QString() << QString() << QString() << false;
    // A language already present in the input wins over the one in the original, and nothing is
    // reported as restored.
    QTest::newRow("the copy names its own") << "de-CH" << "fr-CH" << "fr-CH" << false;
    QTest::newRow("beyond ASCII") << "sr-Cyrl-RS \u0441\u0440" << QString() << "sr-Cyrl-RS \u0441\u0440" << true;
}

void TestLosslessPass::languageGivenBack()
{
    QFETCH(QString, originalLanguage);
    QFETCH(QString, inputLanguage);
    QFETCH(QString, outputLanguage);
    QFETCH(bool, restored);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString original = dir.filePath(QStringLiteral("original.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    // Writes a copy of the plain document with the given /Lang. newUnicodeString takes UTF-8 and
    // picks a PDF encoding that can hold it, which the row with Cyrillic letters needs.
    const auto withLanguage = [](const QString &plain, const QString &path, const QString &language) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        if (!language.isEmpty())
            pdf.getRoot().replaceKey("/Lang", QPDFObjectHandle::newUnicodeString(language.toUtf8().toStdString()));
        save(pdf, path);
    };
    const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
    writeTextDocument(plain);
    // Original and input come from the same plain file, so the language is the difference between
    // them that the test looks at.
    withLanguage(plain, original, originalLanguage);
    withLanguage(plain, input, inputLanguage);

    LosslessPass::Options options;
    options.original = original;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);

    QCOMPARE(result.outcome, Outcome::Written);
    QCOMPARE(result.restoredLanguage, restored);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    QPDFObjectHandle language = pdf.getRoot().getKey("/Lang");
    // An absent key is not a string and becomes an empty QString, which matches the rows that
    // expect no language. getUTF8Value undoes the PDF encoding.
    QCOMPARE(language.isString() ? QString::fromStdString(language.getUTF8Value()) : QString(),
             outputLanguage);
}

void TestLosslessPass::identicalStreamsStoredOnce_data()
{
    QTest::addColumn<QString>("copies");
    // Counts the copies removed, not the groups found: three equal forms leave one and give 2.
    QTest::addColumn<int>("merged");
    // Three pages, each drawing a form XObject of its own (a logo on every slide).
    QTest::newRow("the same form three times") << QStringLiteral("same") << 2;
    QTest::newRow("forms drawing other words") << QStringLiteral("data") << 0;
    // The second page's form is framed otherwise; the first and third stay one.
    QTest::newRow("a form with another bounding box") << QStringLiteral("dictionary") << 1;
    // Same words, but through fonts stored apart: the forms' resources differ by reference.
    QTest::newRow("forms naming other font objects") << QStringLiteral("resources") << 0;
    // Two copies side by side in one page's /Contents array, and a form that is merged.
    QTest::newRow("copies in an array") << QStringLiteral("array") << 3;
}

// Streams may be merged only when both data and dictionary agree. The rows vary one of these at a
// time, and the rendering shows whether a page has lost its own form.
void TestLosslessPass::identicalStreamsStoredOnce()
{
    QFETCH(QString, copies);
    QFETCH(int, merged);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        QPDF pdf;
        pdf.emptyPDF();
        // One font object for the pages and, except in the row "resources", for the forms too, so
        // that their dictionaries refer to the same object.
        QPDFObjectHandle font = helvetica(pdf);
        for (int page = 0; page < 3; ++page) {
            const QByteArray words = copies == QLatin1String("data") ? "Logo " + QByteArray::number(page) : "Logo";
            // For "resources" each form gets a new font object. The fonts are equal in content,
            // but the references to them are not, and the row expects no merging.
            QPDFObjectHandle formFonts = QPDFObjectHandle::newDictionary(
                {{"/F1", copies == QLatin1String("resources") ? helvetica(pdf) : font}});
            QPDFObjectHandle form = makeStream(
                pdf, textContent(words),
                parse(copies == QLatin1String("dictionary") && page == 1
                          ? "<< /Type /XObject /Subtype /Form /BBox [ 0 0 300 150 ] >>"
                          : "<< /Type /XObject /Subtype /Form /BBox [ 0 0 300 200 ] >>"));
            form.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary({{"/Font", formFonts}}));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary(
                {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})},
                 {"/XObject", QPDFObjectHandle::newDictionary({{"/Logo", form}})}});
            // Each page's own contents differ, so that only what the row puts twice can merge.
            QPDFObjectHandle added =
                addPage(pdf, "% page " + QByteArray::number(page) + "\nq 1 0 0 1 0 -60 cm /Logo Do Q\n", resources);
            // Adds two equal text streams to the first page. One of them is merged, and with the
            // two copies of the form that makes the 3 of this row.
            if (copies == QLatin1String("array") && page == 0) {
                QPDFObjectHandle text = makeStream(pdf, textContent("Twice"), QPDFObjectHandle::newDictionary());
                QPDFObjectHandle again = makeStream(pdf, textContent("Twice"), QPDFObjectHandle::newDictionary());
                added.replaceKey("/Contents",
                                 QPDFObjectHandle::newArray({added.getKey("/Contents"), text, again}));
            }
        }
        save(pdf, input);
    }
    const QByteArray before = TestSupport::readFile(input);
    const Rendering source = render(input);

    LosslessPass::Options options;
    options.mergeIdenticalStreams = true;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);

    QCOMPARE(result.outcome, Outcome::Written);
    // The count reported by the pass; it is checked again further down against the streams really
    // found in the file.
    QCOMPARE(result.mergedStreams, merged);
    QCOMPARE(TestSupport::readFile(input), before);
    const Rendering copy = render(output);
    QCOMPARE(copy.pages, source.pages);
    QCOMPARE(copy.texts, source.texts);
    QCOMPARE(copy.images, source.images);
    // The copies are gone from the file, not only unreferenced.
    const auto streamsIn = [](const QString &path) {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(path).constData());
        int streams = 0;
        for (QPDFObjectHandle object : pdf.getAllObjects()) {
            // A stream's dictionary can be asked for its type; for other objects the handle stays
            // empty, and the && below keeps it from being used.
            QPDFObjectHandle type = object.isStream() ? object.getDict().getKey("/Type") : QPDFObjectHandle();
            // Object streams and cross-reference streams belong to the way the output is stored,
            // not to the document, and would upset the count. The condition adds 0 or 1.
            streams += object.isStream() && !type.isNameAndEquals("/ObjStm") && !type.isNameAndEquals("/XRef");
        }
        return streams;
    };
    // For the row "same" that is three contents and three forms, 6 streams, in the input and 4 in
    // the output; for "array" it is 8 and 5.
    QCOMPARE(streamsIn(output), streamsIn(input) - merged);

    // Off by default: the pass over Ghostscript's copy and the fixed sizes keep every stream.
    QVERIFY(QFile::remove(output));
    // The earlier output had to be removed first, because the pass refuses to write over an
    // existing file, as failures() checks.
    QCOMPARE(LosslessPass::rewrite(input, output).mergedStreams, 0);
}

void TestLosslessPass::privateDataLeftOut_data()
{
    QTest::addColumn<bool>("drop");
    QTest::newRow("asked for") << true;
    QTest::newRow("not asked for") << false;
}

// An editor's own copy of the page (/PieceInfo, on the page and on a form it draws) and a page
// thumbnail: none of them drawn.
void TestLosslessPass::privateDataLeftOut()
{
    // With the option on, the data must go and the page still look the same; with it off, the same
    // data must be kept.
    QFETCH(bool, drop);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    // Noise, so that recompression cannot make it small.
    QByteArray editorData(200'000, Qt::Uninitialized);
    // The length is divided by four because the range is filled in 32-bit values: 50,000 of them
    // for 200,000 bytes. The fixed seed gives the same noise in each run.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(editorData.data()), editorData.size() / 4);
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle font = helvetica(pdf);
        QPDFObjectHandle form = makeStream(pdf, textContent("Drawn"),
                                           parse("<< /Type /XObject /Subtype /Form /BBox [ 0 0 300 200 ] >>"));
        form.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary(
                                                    {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}})}}));
        // Builds the nested dictionaries around a stream of its own. The endings "form" and "page"
        // given to the data make the two streams differ.
        const auto piece = [&](const QByteArray &data) {
            return QPDFObjectHandle::newDictionary(
                {{"/Editor", QPDFObjectHandle::newDictionary(
                                 {{"/LastModified", QPDFObjectHandle::newString("D:20200101")},
                                  {"/Private", makeStream(pdf, data, QPDFObjectHandle::newDictionary())}})}});
        };
        form.getDict().replaceKey("/PieceInfo", piece(editorData + "form"));
        QPDFObjectHandle page = addPage(pdf, "/Logo Do\n",
                                        QPDFObjectHandle::newDictionary(
                                            {{"/XObject", QPDFObjectHandle::newDictionary({{"/Logo", form}})}}));
        page.replaceKey("/PieceInfo", piece(editorData + "page"));
        // 10 x 30 grey pixels of one byte each, which is the 300 bytes given.
        page.replaceKey("/Thumb", makeStream(pdf, QByteArray(300, '\x80'),
                                             parse("<< /Width 10 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8 >>")));
        save(pdf, input);
    }
    const Rendering source = render(input);

    LosslessPass::Options options;
    options.dropPrivateData = drop;
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);

    QCOMPARE(result.outcome, Outcome::Written);
    // Two /PieceInfo entries, on the page and on the form, and one /Thumb.
    QCOMPARE(result.droppedPrivateData, drop ? 3 : 0);
    const Rendering copy = render(output);
    QCOMPARE(copy.texts, source.texts);
    QCOMPARE(copy.images, source.images);
    QPDF pdf;
    pdf.processFile(QFile::encodeName(output).constData());
    QPDFObjectHandle page = pdf.getAllPages().at(0);
    QCOMPARE(page.hasKey("/PieceInfo"), !drop);
    QCOMPARE(page.hasKey("/Thumb"), !drop);
    // The form is reached through the page's resources; an entry there is easy to miss when only
    // the pages themselves are cleaned.
    QCOMPARE(page.getKey("/Resources").getKey("/XObject").getKey("/Logo").getDict().hasKey("/PieceInfo"), !drop);
    // The editor's data goes with them, not only the references to it.
    QCOMPARE(QFileInfo(output).size() < editorData.size(), drop);
}

// Stopping has to work while a stream is being inflated and not merely between pages, with memory
// still bounded and no file left behind.
void TestLosslessPass::stopDuringBomb()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString output = dir.filePath(QStringLiteral("output.pdf"));
    {
        // Many pages of 1 GiB each: seconds of decoding, if the pass did not stop.
        QPDF pdf;
        pdf.emptyPDF();
        // Built once and used for a hundred separate streams, since making it takes far longer
        // than copying it.
        const std::string bomb = nestedFlateBomb(textContent("Words"), 1024).toStdString();
        for (int i = 0; i < 100; ++i) {
            QPDFObjectHandle contents = QPDFObjectHandle::newStream(&pdf);
            contents.replaceStreamData(bomb, parse("[ /FlateDecode /FlateDecode ]"),
                                       QPDFObjectHandle::newNull());
            addPage(pdf, QByteArray(), fontsAndForms(pdf)).replaceKey("/Contents", contents);
        }
        save(pdf, input);
    }
    const QByteArray before = TestSupport::readFile(input);
    QVERIFY(resetPeakMemory());
    // Process-wide, so it also covers the thread on which the pass runs.
    const qint64 peakBefore = peakMemory();

    // Reading the small file takes a few milliseconds; a tenth of a second in, the pass is decoding.
    bool busy = false;
    const LosslessPass::Result result = rewriteStoppedMidway(input, output, 0.1, busy);
    // Tells a pass that was too quick for the test from one that ignored the stop; without it the
    // outcome below would be hard to read.
    QVERIFY2(busy, "the pass ended before the stop was raised");

    QCOMPARE(result.outcome, Outcome::Stopped);
    QVERIFY(peakMemory() - peakBefore < qint64(256) << 20);
    // Neither a partial output nor a temporary file may be left after a stop.
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("input.pdf")}));
    QCOMPARE(TestSupport::readFile(input), before);
}

// Groups the rows by outcome: inputs that cannot be used, inputs that need a password, outputs
// that cannot be written, and a stop.
void TestLosslessPass::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<Outcome>("expected");
    QTest::newRow("random bytes") << QStringLiteral("random") << Outcome::Damaged;
    QTest::newRow("text file") << QStringLiteral("text") << Outcome::Damaged;
    QTest::newRow("empty file") << QStringLiteral("empty") << Outcome::Damaged;
    QTest::newRow("PDF cut short") << QStringLiteral("cut") << Outcome::Damaged;
    QTest::newRow("missing input") << QStringLiteral("missing") << Outcome::Damaged;
    // The writer would decode it whole, to write it uncompressed.
    QTest::newRow("metadata inflating to 1 GiB") << QStringLiteral("metadata") << Outcome::Damaged;
    QTest::newRow("user password, AES-256") << QStringLiteral("r6") << Outcome::Protected;
    QTest::newRow("user password, RC4") << QStringLiteral("r3") << Outcome::Protected;
    QTest::newRow("output exists") << QStringLiteral("exists") << Outcome::WriteFailed;
    QTest::newRow("output names the input") << QStringLiteral("same") << Outcome::WriteFailed;
    QTest::newRow("output folder missing") << QStringLiteral("nofolder") << Outcome::WriteFailed;
    QTest::newRow("output folder read-only") << QStringLiteral("readonly") << Outcome::WriteFailed;
    QTest::newRow("disk full") << QStringLiteral("full") << Outcome::WriteFailed;
    QTest::newRow("stop raised before the start") << QStringLiteral("stop") << Outcome::Stopped;
}

// One body serves all failures. It prepares the situation named by the row, records files and
// folders, runs the pass and requires that nothing has changed except the reported outcome.
void TestLosslessPass::failures()
{
    QFETCH(QString, setup);
    QFETCH(Outcome, expected);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    const QString folder = dir.filePath(QStringLiteral("out"));
    // The output gets a folder of its own, so that this one can be made read-only without
    // affecting the input beside it.
    QVERIFY(QDir().mkpath(folder));
    QString output = folder + QStringLiteral("/output.pdf");
    LosslessPass::Options options;
    std::atomic<bool> stop{false};
    // The pointer is set in each row; the flag stays false except in the row "stop", so the other
    // rows also run with a stop that is not raised.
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
        // 60 bytes keep the PDF header but lose the pages and the cross-reference table, so there
        // is nothing left to rebuild the document from.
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
    } else if (setup == QLatin1String("metadata")) {
        QPDF pdf;
        pdf.emptyPDF();
        addPage(pdf, textContent("Words"), QPDFObjectHandle::newDictionary());
        // Saved as another type of the same length, which the writer leaves packed, then renamed.
        pdf.getRoot().replaceKey(
            "/Metadata", bombStream(pdf, "<?xpacket begin?>", true, "<< /Type /Metadatx /Subtype /XML >>"));
        save(pdf, input);
        QByteArray bytes = TestSupport::readFile(input);
        // Exactly one match makes sure that the renaming below changes the stream's type and
        // nothing else. As both names have the same length, the offsets in the cross-reference
        // table stay right.
        QCOMPARE(bytes.count("/Metadatx"), 1);
        QVERIFY(TestSupport::writeFile(input, bytes.replace("/Metadatx", "/Metadata")));
    } else if (setup != QLatin1String("missing")) {
        // Rows that concern the output or the stop get an ordinary input; for "missing" the input
        // is left absent.
        writeTextDocument(input);
    }
    if (setup == QLatin1String("exists"))
        QVERIFY(TestSupport::writeFile(output, "someone else's file"));
    if (setup == QLatin1String("same"))
        output = input;
    if (setup == QLatin1String("nofolder"))
        output = dir.filePath(QStringLiteral("absent/output.pdf"));
    // Declared outside the if so that the folder stays read-only while the pass runs.
    std::optional<TestSupport::ReadOnlyFolder> readOnly;
    if (setup == QLatin1String("readonly")) {
        readOnly.emplace(folder);
        // Skips the row where the folder cannot be made read-only, because the write would then
        // succeed and prove nothing.
        if (!readOnly->isValid())
            QSKIP(qPrintable(readOnly->limitation()));
    }
    if (setup == QLatin1String("stop"))
        stop = true;
    // Recorded after the setup, which may have created the output, and before the pass. For a file
    // that does not exist, both readings are made the same way and must agree.
    const QByteArray inputBefore = TestSupport::readFile(input);
    const QByteArray outputBefore = TestSupport::readFile(output);
    const QStringList topBefore = entries(dir.path());
    const QStringList folderBefore = entries(folder);

    std::optional<FileSizeLimit> fileSizeLimit;
    // 512 bytes are fewer than the output needs, so the write fails partway and the pass has to
    // clean up a file it has already begun. The limit comes after the fixtures have been written.
    if (setup == QLatin1String("full"))
        fileSizeLimit.emplace(512);
    const LosslessPass::Result result = LosslessPass::rewrite(input, output, options);
    // Lifted at once, so that the test's own output and the checks below are not held to 512
    // bytes.
    fileSizeLimit.reset();

    // Gives the owner full access again, so that the folder can be listed and the temporary
    // directory removed even after the read-only row.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(result.outcome, expected);
    QCOMPARE(TestSupport::readFile(input), inputBefore);
    // In the row "exists" this is what shows that the other file was neither replaced nor cut
    // short.
    QCOMPARE(TestSupport::readFile(output), outputBefore);
    QCOMPARE(entries(dir.path()), topBefore);
    QCOMPARE(entries(folder), folderBefore);
}

// The counterpart of stopDuringBomb: the work here is spread over many ordinary pages, not held in
// streams that inflate to 1 GiB.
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
        // The fixed seed makes runs alike, and the random numbers keep the 400 x 400 = 160,000
        // lines from being near copies of one another, so deflating them takes real work.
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

    // The pass takes a good part of a second over these pages; 20 ms in, it is among them.
    bool busy = false;
    // The threshold is processor time of the pass itself, so a busy machine does not move the stop
    // to before the pages are reached.
    const LosslessPass::Result result = rewriteStoppedMidway(input, output, 0.02, busy);
    QVERIFY2(busy, "the pass ended before the stop was raised");

    QCOMPARE(result.outcome, Outcome::Stopped);
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("input.pdf")}));
    QCOMPARE(TestSupport::readFile(input), before);
}

// Starts the tests without a graphical session. Drawing into a QImage does not need one.
QTEST_GUILESS_MAIN(TestLosslessPass)
#include "tst_losslesspass.moc"
