#pragma once

#include "base/password.h"

#include <QByteArray>
#include <QString>

#include <qpdf/Constants.h>

#include <atomic>
#include <vector>

class QCryptographicHash;
class QPDF;
class QPDFObjectHandle;

// What a page's content streams hold, read without drawing them: enough to tell that two pages
// draw the same thing, and to notice one that lost most of its drawing or its pictures.
struct PageContent
{
    // Decoded bytes of the content streams, at most the cap; the raw bytes for a page over it.
    qint64 size = 0;
    // A digest of the decoded content streams (of the raw ones for a page over the cap).
    QByteArray digest;
    int images = 0;        // image XObjects the page and its forms use, each once
    int rotation = 0;      // the page's /Rotate (inherited too), in quarter turns 0-3
    bool overCap = false;  // decodes to more than the cap: too heavy to parse, draw or read
    bool unreadable = false; // a content stream could not be decoded
};

namespace PageContents {

// A content stream that decodes past this is treated as a decompression bomb: real pages stay far
// below it (a dense vector map is a few MiB), and parsing it would take seconds and memory.
constexpr qint64 kCap = qint64(64) << 20;

// Thrown from inside libqpdf when the stop flag is raised during reading. Not a std::exception,
// so that no handler inside libqpdf swallows it.
struct Stopped
{
};

// The content streams of a page, in drawing order.
std::vector<QPDFObjectHandle> streamsOf(QPDFObjectHandle page);

struct Decoded
{
    qint64 size = 0;         // bytes decoded, at most the cap
    bool overCap = false;    // decoding stopped once past the cap
    bool unreadable = false; // a stream's filters could not be undone (libqpdf warned)
};

// Decodes `streams` one after another at `level`, holding none of it: counts the bytes, gives
// them to `hash` when there is one, and stops reading once they pass `cap`. Throws Stopped.
Decoded decode(const std::vector<QPDFObjectHandle> &streams, qint64 cap, qpdf_stream_decode_level_e level,
               QCryptographicHash *hash = nullptr, const std::atomic<bool> *stopRequested = nullptr);

// Every page's content, in page order. Throws what libqpdf throws on a damaged file, and Stopped.
std::vector<PageContent> read(QPDF &pdf, const std::atomic<bool> *stopRequested = nullptr);

// Whether page `index` (zero-based) of the file at `path` decodes past the cap: Poppler takes
// seconds per GiB to draw or read such a page and cannot be interrupted, so it is left undrawn.
// False when libqpdf cannot read the file (`password` opens an encrypted one) or find the page.
bool pageOverCap(const QString &path, int index, const Password &password = {});

} // namespace PageContents
