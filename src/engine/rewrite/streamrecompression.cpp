#include "engine/rewrite/streamrecompression.h"

#include "engine/job/stoprequest.h"

#include <qpdf/Buffer.hh>

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>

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

constexpr size_t chunkSize = 64 * 1024;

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

} // namespace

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

} // namespace LosslessPass
