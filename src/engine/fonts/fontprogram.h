#pragma once

#include <QtGlobal>

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading and storing the font program streams the font rewrites work on. Programs are small
// (a few hundred KiB at most in real documents), so they are held whole in memory.
namespace FontProgram {

// Embedded programs past this are left as they are: no sound font comes near it, and a stream
// built to inflate without end stays bounded.
constexpr size_t kMaxProgramSize = size_t(16) << 20;

// The program streams a font descriptor embeds (/FontFile, /FontFile2, /FontFile3), in that order;
// none when it is not a dictionary.
std::vector<QPDFObjGen> embedded(QPDFObjectHandle descriptor);

// The program's data, its filters undone, or nothing when it cannot be decoded or passes
// kMaxProgramSize.
std::optional<std::string> decoded(QPDFObjectHandle stream);

// What the stream stores now: its data as it will be written.
qint64 storedSize(QPDFObjectHandle stream);

// `data` deflated at zlib's best level, as the pass stores every stream it writes anew.
std::string deflated(std::string_view data);

// Replaces the stream's data with `program`, deflated, leaving its other keys to the caller.
void store(QPDFObjectHandle stream, std::string_view program);

} // namespace FontProgram
