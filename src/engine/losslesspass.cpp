#include "losslesspass.h"

#include "namedestinations.h"

#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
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

// Streams larger than this, raw or inflated, are left as they are: it bounds the memory one stream
// takes, also on files built to inflate without end.
constexpr size_t maxStreamSize = size_t(512) << 20;

// Thrown from the writer's progress reporter to abandon the write. Deliberately not a
// std::exception, so that no handler inside libqpdf swallows it.
struct StopWriting
{
};

bool stopRaised(const std::atomic<bool> *stopRequested)
{
    return stopRequested && stopRequested->load();
}

// The whole zlib stream inflated, predictor bytes and all; nothing when it does not end cleanly.
std::optional<std::string> inflateWhole(const Buffer &raw)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    zs.next_in = const_cast<Bytef *>(raw.getBuffer());
    zs.avail_in = uInt(raw.getSize());
    std::string inflated;
    char chunk[64 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK && inflated.size() <= maxStreamSize) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        inflated.append(chunk, sizeof chunk - zs.avail_out);
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || inflated.size() > maxStreamSize)
        return std::nullopt;
    return inflated;
}

std::optional<std::string> deflateWhole(const unsigned char *data, size_t size, int level)
{
    std::string packed(compressBound(uLong(size)), '\0');
    uLongf packedSize = packed.size();
    Bytef *into = reinterpret_cast<Bytef *>(packed.data());
    if (compress2(into, &packedSize, data, uLong(size), level) != Z_OK)
        return std::nullopt;
    packed.resize(packedSize);
    return packed;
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
void recompress(QPDFObjectHandle stream, int level)
{
    QPDFObjectHandle dict = stream.getDict();
    const Coding coding = codingOf(dict);
    if (coding == Coding::Other)
        return;
    const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
    if (raw->getSize() > maxStreamSize)
        return;
    if (coding == Coding::Flate && !worthRepacking(*raw))
        return;

    std::optional<std::string> packed;
    if (coding == Coding::Plain) {
        packed = deflateWhole(raw->getBuffer(), raw->getSize(), level);
    } else if (const std::optional<std::string> inflated = inflateWhole(*raw)) {
        packed = deflateWhole(reinterpret_cast<const unsigned char *>(inflated->data()),
                              inflated->size(), level);
    }
    if (!packed || packed->size() >= raw->getSize())
        return;

    if (coding == Coding::Plain)
        stream.replaceStreamData(*packed, QPDFObjectHandle::newName("/FlateDecode"),
                                 QPDFObjectHandle::newNull());
    else
        stream.replaceStreamData(*packed, dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
}

// False when stopped. Object and cross-reference streams are rebuilt by the writer anyway, and XMP
// metadata is left to libqpdf, which writes it uncompressed unless encrypted.
bool recompressStreams(QPDF &pdf, const Options &options)
{
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (stopRaised(options.stopRequested))
            return false;
        if (!object.isStream())
            continue;
        QPDFObjectHandle type = object.getDict().getKey("/Type");
        if (type.isNameAndEquals("/ObjStm") || type.isNameAndEquals("/XRef")
            || type.isNameAndEquals("/Metadata"))
            continue;
        try {
            recompress(object, options.compressionLevel);
        } catch (const std::exception &) {
            // Unreadable stream data: the writer copies the stream as it finds it.
        }
    }
    return true;
}

// Best effort: pages whose contents cannot be parsed keep their resources.
void removeUnreferencedResources(QPDF &pdf)
{
    try {
        QPDFPageDocumentHelper(pdf).removeUnreferencedResources();
    } catch (const std::exception &) {
    }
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
Outcome writeExclusively(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested)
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

    try {
        QPDFWriter writer(pdf);
        writer.setOutputFile(temporary.constData(), file.get(), false);
        writer.setObjectStreamMode(qpdf_o_generate);
        // Streams were recompressed above; everything else is copied byte for byte.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(false);
        writer.registerProgressReporter(std::make_shared<QPDFWriter::FunctionProgressReporter>(
            [stopRequested](int) {
                if (stopRaised(stopRequested))
                    throw StopWriting();
            }));
        writer.write();
    } catch (const StopWriting &) {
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

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(QFile::encodeName(input).constData());
        const bool finished = recompressStreams(pdf, options);
        // Objects are resolved lazily, so reading is complete only once every stream was visited.
        result.repaired = pdf.anyWarnings();
        if (!finished) {
            result.outcome = Outcome::Stopped;
            return result;
        }
    } catch (const QPDFExc &e) {
        result.repaired = pdf.anyWarnings();
        result.outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
        return result;
    } catch (...) {
        result.repaired = pdf.anyWarnings();
        result.outcome = Outcome::Damaged;
        return result;
    }

    if (options.removeUnreferencedResources)
        removeUnreferencedResources(pdf);
    if (options.wrapNamedDestinations)
        result.wrappedDestinations = wrapNamedDestinations(pdf);
    result.outcome = writeExclusively(pdf, output, options.stopRequested);
    return result;
}

} // namespace LosslessPass
