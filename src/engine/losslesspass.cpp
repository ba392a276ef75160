#include "engine/losslesspass.h"

#include "engine/namedestinations.h"
#include "engine/pagecontents.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Pl_Flate.hh>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace LosslessPass {
namespace {

// Options::compressionLevel defaults to 9: against 6 it made Ghostscript-written manuals 0.7-1% smaller
// (+16-25% CPU, 1.5 s for 311 pages) and a scanned one 3.3% smaller (0.45 s instead of 0.11 s).
// Streams already deflated at zlib's best level, and those over 16 KiB at its default, are left
// alone: on 11 real manuals that cut the pass's CPU time by half to two thirds (a screenshot-heavy
// one: 6.2 s -> 1.9 s, Ghostscript itself takes 9 s) for at most 0.6 % of size.
constexpr size_t wellPackedLimit = 16 * 1024;

// Streams whose raw data is larger than this are left as they are (libqpdf holds raw data whole).
constexpr size_t maxStreamSize = size_t(512) << 20;

// Recompression gives up once a stream inflates past this: memory no longer depends on it (data
// flows through in chunks), but deflating a bomb of zeros to the end would take seconds for
// nothing. Real streams this large are uncompressed scans, which producers rarely leave unpacked.
constexpr size_t maxInflatedSize = size_t(256) << 20;

// Pruning resources parses a page's contents, and libqpdf first decodes them whole into one buffer
// (each form XObject in turn, then the page), then tokenizes them at about 6-9 MiB a second, with
// no way to stop it: a page whose contents (its forms included) decode to more than this is left
// unpruned, so that a stop acts within a second. The pages of four real manuals decode to 64 KiB
// at most, dense charts and maps to a few MiB; what pruning drops is a fraction of a percent.
constexpr size_t maxPrunedContent = size_t(4) << 20;

// And all pages together: pages can share one content stream, so that a small file could make the
// pass parse the same 4 MiB ten thousand times. Pages after this much are left unpruned: at most
// about 7 s of parsing, while a 2,415-page manual's pages decode to 15 MiB in all.
constexpr size_t maxPrunedDocument = size_t(64) << 20;

// Metadata streams are decoded whole by the writer (it writes XMP uncompressed): a pass with one
// that decodes to more ends as Damaged.
constexpr size_t maxMetadataSize = size_t(64) << 20;

// How many warning messages a Result keeps.
constexpr int keptWarningMessages = 8;

constexpr size_t chunkSize = 64 * 1024;

// Thrown from inside libqpdf (a progress reporter, a pipeline) to abandon its work when the stop
// flag is raised: the one the content measuring throws too.
using Stopping = PageContents::Stopped;

// Thrown by prunableSize once a page's contents pass the cap; not a std::exception, so that no
// handler inside libqpdf swallows it.
struct OverCap
{
};

bool stopRaised(const std::atomic<bool> *stopRequested)
{
    return stopRequested && stopRequested->load();
}

// What `stream` decodes to (as content parsing decodes it), or nothing when the data cannot be
// decoded (libqpdf warns) or passes `cap` (then `overCap` is set). Holds none of it. Throws
// Stopping.
std::optional<size_t> decodedSize(QPDFObjectHandle stream, size_t cap,
                                  const std::atomic<bool> *stopRequested, bool *overCap = nullptr)
{
    const PageContents::Decoded decoded =
        PageContents::decode({stream}, qint64(cap), qpdf_dl_specialized, nullptr, stopRequested);
    if (overCap)
        *overCap = decoded.overCap;
    if (decoded.overCap || decoded.unreadable)
        return std::nullopt;
    return size_t(decoded.size);
}

void noteWarnings(const std::vector<QPDFExc> &warnings, int &count, QStringList &messages)
{
    count += int(warnings.size());
    for (const QPDFExc &warning : warnings) {
        if (messages.size() >= keptWarningMessages)
            break;
        messages.append(QString::fromStdString(warning.what()));
    }
}

enum class Packing { Smaller, NoGain, Damaged, Stopped };

struct Inflater
{
    z_stream zs{};
    bool ready = inflateInit(&zs) == Z_OK;
    ~Inflater()
    {
        if (ready)
            inflateEnd(&zs);
    }
};

struct Deflater
{
    explicit Deflater(int level) : ready(deflateInit(&zs, level) == Z_OK) {}
    ~Deflater()
    {
        if (ready)
            deflateEnd(&zs);
    }
    z_stream zs{};
    bool ready;
};

enum class Inflation { Whole, GaveUp, Damaged, Stopped };

// Inflates zlib data chunk by chunk into `consume`, which returns false to give up. Gives up too
// once the data inflates past maxInflatedSize.
template<typename Consume>
Inflation inflateChunks(const Buffer &raw, const std::atomic<bool> *stopRequested, Consume consume)
{
    Inflater in;
    if (!in.ready)
        return Inflation::GaveUp;
    in.zs.next_in = const_cast<Bytef *>(raw.getBuffer());
    in.zs.avail_in = uInt(raw.getSize());
    unsigned char inflated[chunkSize];
    size_t total = 0;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        if (stopRaised(stopRequested))
            return Inflation::Stopped;
        in.zs.next_out = inflated;
        in.zs.avail_out = sizeof inflated;
        rc = inflate(&in.zs, Z_NO_FLUSH);
        // Z_BUF_ERROR: the data ends before the zlib stream does.
        if (rc != Z_OK && rc != Z_STREAM_END)
            return Inflation::Damaged;
        const size_t got = sizeof inflated - in.zs.avail_out;
        total += got;
        if (total > maxInflatedSize || !consume(inflated, got))
            return Inflation::GaveUp;
    }
    return Inflation::Whole;
}

// Deflates `raw` (inflated first when `flate`, predictor bytes and all) chunk by chunk into
// `packed`, and gives up as soon as the result reaches the raw size or the data inflates past
// maxInflatedSize: nothing but `raw`, `packed` (smaller than `raw`) and two chunks is ever held.
Packing repack(const Buffer &raw, bool flate, int level, const std::atomic<bool> *stopRequested,
               std::string &packed)
{
    Deflater out(level);
    if (!out.ready)
        return Packing::NoGain;
    unsigned char deflated[chunkSize];
    // False once the output is no smaller than the raw data.
    auto feed = [&](const unsigned char *data, size_t size, int flush) {
        out.zs.next_in = const_cast<Bytef *>(data);
        out.zs.avail_in = uInt(size);
        do {
            out.zs.next_out = deflated;
            out.zs.avail_out = sizeof deflated;
            if (deflate(&out.zs, flush) == Z_STREAM_ERROR)
                return false;
            packed.append(reinterpret_cast<const char *>(deflated), sizeof deflated - out.zs.avail_out);
            if (packed.size() >= raw.getSize())
                return false;
        } while (out.zs.avail_out == 0);
        return true;
    };

    if (flate) {
        switch (inflateChunks(raw, stopRequested, [&](const unsigned char *data, size_t size) {
            return feed(data, size, Z_NO_FLUSH);
        })) {
        case Inflation::Whole: break;
        case Inflation::GaveUp: return Packing::NoGain;
        case Inflation::Damaged: return Packing::Damaged;
        case Inflation::Stopped: return Packing::Stopped;
        }
    } else {
        const unsigned char *data = raw.getBuffer();
        const size_t size = raw.getSize();
        for (size_t at = 0; at < size; at += chunkSize) {
            if (stopRaised(stopRequested))
                return Packing::Stopped;
            if (!feed(data + at, std::min(chunkSize, size - at), Z_NO_FLUSH))
                return Packing::NoGain;
        }
    }
    return feed(nullptr, 0, Z_FINISH) ? Packing::Smaller : Packing::NoGain;
}

// Whether deflating again could pay: the zlib header records the level the data was packed at
// (2 the default, 3 the best). Best-packed data never shrinks enough, default-packed data only in
// small streams.
bool worthRepacking(const Buffer &raw)
{
    const int packedLevel = raw.getSize() >= 2 ? raw.getBuffer()[1] >> 6 : 0;
    return packedLevel < 2 || (packedLevel == 2 && raw.getSize() <= wellPackedLimit);
}

enum class Coding { Plain, Flate, Other };

Coding codingOf(QPDFObjectHandle dict)
{
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isArray()) {
        const int count = filter.getArrayNItems();
        if (count == 0)
            return Coding::Plain;
        if (count > 1)
            return Coding::Other;
        filter = filter.getArrayItem(0);
    }
    if (filter.isNull())
        return Coding::Plain;
    return filter.isNameAndEquals("/FlateDecode") ? Coding::Flate : Coding::Other;
}

// Deflates the stream anew and keeps the result only when it is smaller. Flate data is inflated
// without undoing its predictor, so /DecodeParms stay valid: stripping predictors grew real files.
Packing recompress(QPDFObjectHandle stream, int level, const std::atomic<bool> *stopRequested)
{
    QPDFObjectHandle dict = stream.getDict();
    const Coding coding = codingOf(dict);
    if (coding == Coding::Other)
        return Packing::NoGain;
    const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    if (raw->getSize() > maxStreamSize)
        return Packing::NoGain;
    if (coding == Coding::Flate && !worthRepacking(*raw))
        return Packing::NoGain;

    std::string packed;
    const Packing packing = repack(*raw, coding == Coding::Flate, level, stopRequested, packed);
    if (packing != Packing::Smaller)
        return packing;
    if (coding == Coding::Plain)
        stream.replaceStreamData(packed, QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
    else
        stream.replaceStreamData(packed, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    return Packing::Smaller;
}

enum class Reading { Finished, Stopped, MetadataTooLarge };

// Object and cross-reference streams are rebuilt by the writer anyway, and XMP metadata is left to
// libqpdf, which writes it uncompressed unless encrypted (so it is only measured here). Damaged
// Flate data found on the way is copied as it is, and counted.
Reading recompressStreams(QPDF &pdf, const Options &options, Result &result)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (stopRaised(options.stopRequested))
            return Reading::Stopped;
        if (!object.isStream())
            continue;
        QPDFObjectHandle type = object.getDict().getKey("/Type");
        if (type.isNameAndEquals("/ObjStm") || type.isNameAndEquals("/XRef"))
            continue;
        try {
            if (type.isNameAndEquals("/Metadata")) {
                bool overCap = false;
                decodedSize(object, maxMetadataSize, options.stopRequested, &overCap);
                if (overCap)
                    return Reading::MetadataTooLarge;
                continue;
            }
            if (recompress(object, options.compressionLevel, options.stopRequested) == Packing::Damaged)
                ++result.damagedStreams;
        } catch (const Stopping &) {
            return Reading::Stopped;
        } catch (const std::exception &) {
            // Unreadable stream data: the writer copies the stream as it finds it.
        }
        if (stopRaised(options.stopRequested))
            return Reading::Stopped;
    }
    return Reading::Finished;
}

// What the page's content streams and the form XObjects it draws (nested ones too, each once)
// decode to together, or nothing when that passes maxPrunedContent or some cannot be decoded.
// Streams shared between pages are decoded once: `sizes` keeps what each decoded to (nothing for
// those that failed or passed the cap). Throws Stopping.
std::optional<size_t> prunableSize(QPDFPageObjectHelper page,
                                   std::map<QPDFObjGen, std::optional<size_t>> &sizes,
                                   const std::atomic<bool> *stopRequested)
{
    size_t total = 0;
    std::set<QPDFObjGen> seen;
    auto add = [&](QPDFObjectHandle stream) {
        if (!stream.isStream() || !seen.insert(stream.getObjGen()).second)
            return;
        auto known = sizes.find(stream.getObjGen());
        if (known == sizes.end())
            known = sizes.emplace(stream.getObjGen(), decodedSize(stream, maxPrunedContent, stopRequested))
                        .first;
        if (!known->second || (total += *known->second) > maxPrunedContent)
            throw OverCap();
    };
    try {
        for (QPDFObjectHandle stream : PageContents::streamsOf(page.getObjectHandle()))
            add(stream);
        page.forEachFormXObject(true, [&](QPDFObjectHandle &form, QPDFObjectHandle &, const std::string &) {
            add(form);
        });
    } catch (const OverCap &) {
        return std::nullopt;
    }
    return total;
}

// Page by page, so that a stop acts between pages; a page that is too large to parse, or whose
// contents cannot be decoded or parsed, or that comes after maxPrunedDocument, keeps its resources. What libqpdf says while decoding
// the contents counts as a read warning; what its parser says about tokens does not, since the
// contents are copied as they are. False when stopped.
bool removeUnreferencedResources(QPDF &pdf, const Options &options, Result &result)
{
    std::map<QPDFObjGen, std::optional<size_t>> sizes;
    size_t parsed = 0;
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        if (stopRaised(options.stopRequested))
            return false;
        try {
            const std::optional<size_t> size = prunableSize(page, sizes, options.stopRequested);
            noteWarnings(pdf.getWarnings(), result.readWarnings, result.warningMessages);
            if (size && (parsed += *size) > maxPrunedDocument)
                break;
            if (size)
                page.removeUnreferencedResources();
        } catch (const Stopping &) {
            return false;
        } catch (const std::exception &) {
        }
        pdf.getWarnings();
    }
    return true;
}

// Returns how many values were wrapped.
int wrapNamedDestinations(QPDF &pdf)
{
    int wrapped = 0;
    try {
        forEachNamedDestination(pdf.getRoot(), [&](QPDFObjectHandle &names, int key) {
            QPDFObjectHandle value = names.getArrayItem(key + 1);
            if (!value.isArray())
                return;
            QPDFObjectHandle array = value.isIndirect() ? value.shallowCopy() : value;
            names.setArrayItem(key + 1, QPDFObjectHandle::newDictionary({{"/D", array}}));
            ++wrapped;
        });
    } catch (const std::exception &) {
        // A tree this broken is left as far as it was wrapped; every value stays a valid destination.
    }
    return wrapped;
}

// Removes the files this call created unless the write went through.
class CreatedFiles
{
public:
    ~CreatedFiles()
    {
        if (m_kept)
            return;
        for (const QByteArray &path : m_paths)
            ::unlink(path.constData());
    }
    void add(const QByteArray &path) { m_paths.push_back(path); }
    void keep() { m_kept = true; }

private:
    std::vector<QByteArray> m_paths;
    bool m_kept = false;
};

// `output` is first created empty with O_EXCL, which claims the name without ever replacing a
// file; the document goes to a temporary file beside it, which takes its place once complete.
Outcome writeExclusively(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested,
                         QPDF *encryptionSource)
{
    CreatedFiles created;
    const QByteArray target = QFile::encodeName(output);
    const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0)
        return Outcome::WriteFailed;
    created.add(target);
    // The claimed file's mode is the umask's choice; the temporary file takes it over.
    struct stat claimed;
    const bool statted = ::fstat(claim, &claimed) == 0;
    ::close(claim);
    if (!statted)
        return Outcome::WriteFailed;

    // Named after the output, so that the working folder's clean-up at quit also finds it.
    QByteArray temporary = target + ".partial-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Outcome::WriteFailed;
    created.add(temporary);
    std::unique_ptr<FILE, int (*)(FILE *)> file(::fdopen(fd, "wb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return Outcome::WriteFailed;
    }
    if (::fchmod(fd, claimed.st_mode & 0777) != 0)
        return Outcome::WriteFailed;

    // Object streams are deflated by the writer itself, at the level set for the whole process.
    static const bool bestLevel = (Pl_Flate::setCompressionLevel(Z_BEST_COMPRESSION), true);
    Q_UNUSED(bestLevel);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputFile(temporary.constData(), file.get(), false);
        if (encryptionSource)
            writer.copyEncryptionParameters(*encryptionSource);
        writer.setObjectStreamMode(qpdf_o_generate);
        // Streams were recompressed above; everything else is copied byte for byte.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>(
            [stopRequested](int) {
                if (stopRaised(stopRequested))
                    throw Stopping();
            }));
        writer.write();
    } catch (const Stopping &) {
        return Outcome::Stopped;
    } catch (const QPDFExc &e) {
        // Objects are read lazily, so damage can first show while writing.
        return e.getErrorCode() == qpdf_e_damaged_pdf ? Outcome::Damaged : Outcome::WriteFailed;
    } catch (...) {
        return Outcome::WriteFailed;
    }

    // libqpdf ignores a failed flush at the end, so the stream's error flag has the last word.
    const bool flushed = std::fflush(file.get()) == 0 && !std::ferror(file.get()) && ::fsync(fd) == 0;
    if (std::fclose(file.release()) != 0 || !flushed)
        return Outcome::WriteFailed;
    if (stopRaised(stopRequested))
        return Outcome::Stopped;
    if (::rename(temporary.constData(), target.constData()) != 0)
        return Outcome::WriteFailed;
    created.keep();
    return Outcome::Written;
}

} // namespace

Result rewrite(const QString &input, const QString &output, const Options &options)
{
    Result result;
    // Cheap early answer; writeExclusively's O_EXCL is what actually protects an existing file.
    struct stat existing;
    if (::lstat(QFile::encodeName(output).constData(), &existing) == 0) {
        result.outcome = Outcome::WriteFailed;
        return result;
    }

    // Opened first: without it there is nothing to write.
    std::unique_ptr<QPDF> original;
    if (!options.original.isEmpty()) {
        auto source = std::make_unique<QPDF>();
        source->setSuppressWarnings(true);
        try {
            source->processFile(QFile::encodeName(options.original).constData());
        } catch (const QPDFExc &e) {
            result.outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
            return result;
        } catch (...) {
            return result;
        }
        original = std::move(source);
    }

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    auto noteReading = [&] {
        const std::vector<QPDFExc> warnings = pdf.getWarnings();
        result.repaired = result.repaired || !warnings.empty();
        noteWarnings(warnings, result.readWarnings, result.warningMessages);
    };
    try {
        pdf.processFile(QFile::encodeName(input).constData());
        const Reading reading = recompressStreams(pdf, options, result);
        // Objects are resolved lazily, so reading is complete only once every stream was visited.
        noteReading();
        if (reading != Reading::Finished) {
            result.outcome = reading == Reading::Stopped ? Outcome::Stopped : Outcome::Damaged;
            return result;
        }
    } catch (const QPDFExc &e) {
        noteReading();
        result.outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
        return result;
    } catch (...) {
        noteReading();
        result.outcome = Outcome::Damaged;
        return result;
    }

    if (options.removeUnreferencedResources && !removeUnreferencedResources(pdf, options, result)) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (options.wrapNamedDestinations)
        result.wrappedDestinations = wrapNamedDestinations(pdf);
    if (original)
        result.restoredDestinations = restoreNamedDestinations(pdf, *original);
    QPDF *encryption = original && original->isEncrypted() ? original.get() : nullptr;
    result.outcome = writeExclusively(pdf, output, options.stopRequested, encryption);
    noteWarnings(pdf.getWarnings(), result.writeWarnings, result.warningMessages);
    if (result.outcome != Outcome::Written || options.imagesOutput.isEmpty())
        return result;

    try {
        result.images = ImageOptimizer::optimize(pdf, {.stopRequested = options.stopRequested});
    } catch (const std::exception &) {
        // The document as written stands; there is no second copy.
        pdf.getWarnings();
        return result;
    }
    // Images that could not be decoded were left as they are: nothing to warn about.
    pdf.getWarnings();
    if (result.images.stopped || stopRaised(options.stopRequested)) {
        result.imagesOutcome = Outcome::Stopped;
        return result;
    }
    if (!result.images.changedAny())
        return result;
    result.imagesOutcome = writeExclusively(pdf, options.imagesOutput, options.stopRequested, encryption);
    std::vector<QPDFExc> warnings = pdf.getWarnings();
    result.imagesWriteWarnings = int(warnings.size());
    return result;
}

} // namespace LosslessPass
