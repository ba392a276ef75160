#include "engine/fonts/fontprogram.h"

#include <qpdf/Buffer.hh>

#include <zlib.h>

#include <memory>

namespace FontProgram {

std::optional<std::string> decoded(QPDFObjectHandle stream)
{
    try {
        // The filters are checked before any data is read: an unknown one means the program
        // cannot be rewritten.
        std::string data;
        auto buffer = stream.getStreamData(qpdf_dl_generalized);
        if (!buffer || buffer->getSize() > kMaxProgramSize)
            return std::nullopt;
        data.assign(reinterpret_cast<const char *>(buffer->getBuffer()), buffer->getSize());
        return data;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

qint64 storedSize(QPDFObjectHandle stream)
{
    try {
        auto raw = stream.getRawStreamData();
        return raw ? qint64(raw->getSize()) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

std::string deflated(std::string_view data)
{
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
    stream.replaceStreamData(deflated(program), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
}

} // namespace FontProgram
