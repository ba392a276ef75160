/*
 * Locates the program streams of a font descriptor, decodes them into memory under a size cap, and
 * stores replacements as Flate data. Failures to read come back as an empty optional or a zero
 * size, not as exceptions.
 */
#include "engine/fonts/fontprogram.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

#include <zlib.h>

namespace FontProgram {
namespace {

// Collects decoded data, giving up once it passes kMaxProgramSize.
class BoundedSink : public Pipeline
{
public:
    // Not a std::exception, so handlers for those let it by and decoded() catches it separately.
    struct OverCap
    {
    };

    explicit BoundedSink(std::string &data)
        : Pipeline("font program", nullptr)
        , m_data(data)
    {
    }
    void write(const unsigned char *bytes, size_t length) override
    {
        // Tested before appending, so the string never grows past the cap; data of exactly that
        // size is still accepted.
        if (m_data.size() + length > kMaxProgramSize)
            throw OverCap();
        m_data.append(reinterpret_cast<const char *>(bytes), length);
    }
    void finish() override {}

private:
    std::string &m_data;
};

} // namespace

std::vector<QPDFObjGen> embedded(QPDFObjectHandle descriptor)
{
    std::vector<QPDFObjGen> programs;
    if (!descriptor.isDictionary())
        return programs;
    for (const char *key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
        QPDFObjectHandle program = descriptor.getKey(key);
        if (program.isStream())
            programs.push_back(program.getObjGen());
    }
    return programs;
}

std::optional<std::string> decoded(QPDFObjectHandle stream)
{
    std::string data;
    BoundedSink sink(data);
    try {
        // False when a filter is not one libqpdf decodes, or the data is damaged.
        if (!stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_generalized, true, false))
            return std::nullopt;
    } catch (const BoundedSink::OverCap &) {
        return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return data;
}

qint64 storedSize(QPDFObjectHandle stream)
{
    try {
        auto raw = stream.getRawStreamData();
        return raw ? qint64(raw->getSize()) : 0;
    } catch (const std::exception &) {
        // Zero makes an unreadable stream look free to keep, so a rule that asks for a gain in
        // bytes leaves it alone.
        return 0;
    }
}

std::string deflated(std::string_view data)
{
    // `size` goes in as the room available, the worst case for this input, and comes back from
    // compress2 as the bytes written, hence the resize below.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
                  uLong(data.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return {};
    out.resize(size);
    return out;
}

void store(QPDFObjectHandle stream, std::string_view program)
{
    // The null drops any old /DecodeParms, which would otherwise be applied to the new data. The
    // stream keeps its object id, so descriptors sharing it all see the new program.
    stream.replaceStreamData(deflated(program), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
}

} // namespace FontProgram
