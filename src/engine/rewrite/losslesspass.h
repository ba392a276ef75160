#pragma once

#include "engine/fonts/fontrewrites.h"
#include "engine/images/imageoptimizer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A lossless rewrite of a PDF with libqpdf, in process: object streams generated, every Flate or
// unfiltered stream recompressed (the smaller of old and new kept), unreferenced page resources
// removed from pages whose contents decode to at most 4 MiB. Streams with any other filter are
// copied byte for byte, except that unencrypted XMP metadata comes out uncompressed (libqpdf always
// writes it so). Memory stays bounded on files built to inflate without end.
namespace LosslessPass {

struct Result;

enum class Outcome {
    Written,   // the output holds the rewritten document
    Damaged,   // the input cannot be read as a PDF structure, or its XMP metadata decodes past 64 MiB
    Protected, // the input needs a password to open
    Stopped,   // the stop flag was raised; no output remains
    WriteFailed, // the output could not be written (disk full, read-only folder); no output remains
};

struct Options
{
    // Wrap every bare-array value of the named destinations (/Root /Names /Dests) as << /D [...] >>,
    // the form Ghostscript keeps outlines and links for.
    bool wrapNamedDestinations = false;
    // Costs about 40 % of the pass (every content stream is parsed) for a fraction of a percent;
    // worth it on documents from other tools, not on Ghostscript's output, which has none to drop.
    bool removeUnreferencedResources = true;
    // Streams stored more than once with the same dictionary and data are written once
    // (IdenticalStreams): exact, so pages draw the same objects.
    bool mergeIdenticalStreams = false;
    // Other applications' private data is left out: page-piece dictionaries (/PieceInfo, an
    // editor's own copy of a page or form) and page thumbnails (/Thumb). Neither is drawn.
    bool dropPrivateData = false;
    // Font programs rewritten losslessly (FontRewrites): Type 1 converted to CFF, subsets of one
    // font merged, whole fonts subset. Pages then draw the same glyphs from other programs, so
    // the copy is checked on the pages that draw them (Result::fonts.pages).
    bool rewriteFonts = false;
    // zlib level for recompressed streams (see the note in streamrecompression.cpp on the choice).
    int compressionLevel = 9;
    // The document the input was redrawn from (the source of a Ghostscript copy): the output takes its
    // encryption (permissions, owner password) when it has one, instead of the input's own, its
    // named destinations when the input has fewer, mapped onto the input's pages, and its /Lang
    // when the input has none. Empty: the
    // output keeps the input's own. When it cannot be opened the pass fails (Protected or
    // Damaged) rather than write a copy without the restrictions asked for.
    QString original = {};
    // When set, the document is written a second time to this path (same rules as the output)
    // with its images optimised in place, provided that changes any.
    QString imagesOutput = {};
    // Called once the output is written, before the images copy is made: a reader of the output
    // may start then.
    std::function<void(const Result &)> outputWritten = {};
    // Checked while the pass runs (between streams and pages, and every 64 KiB of data decoded);
    // when it becomes true the pass ends with Stopped.
    const std::atomic<bool> *stopRequested = nullptr;
};

struct Result
{
    Outcome outcome = Outcome::Damaged;
    // True when the input was read only by repairing it (qpdf warned while reading).
    bool repaired = false;
    // libqpdf's warnings while reading (repairs, stream data that cannot be decoded) and while
    // writing (an object dropped). The output is then no better than what libqpdf made of the
    // input: callers treat it as unfaithful.
    int readWarnings = 0;
    int writeWarnings = 0;
    // Why the output (or else the images copy) could not be written, for a user (WriteFailure::text).
    QString writeFailure;
    // The first few of those messages, for a report.
    QStringList warningMessages;
    bool anyWarnings() const { return readWarnings > 0 || writeWarnings > 0; }
    // Flate streams found damaged while recompressing. Copied byte for byte, they are as the
    // input has them, so they are no warning.
    int damagedStreams = 0;
    // How many named destinations were wrapped.
    int wrappedDestinations = 0;
    // How many named destinations of the original were given back.
    int restoredDestinations = 0;
    // How many stored copies of another stream were left out (Options::mergeIdenticalStreams).
    int mergedStreams = 0;
    // How many page-piece dictionaries and thumbnails were left out (Options::dropPrivateData).
    int droppedPrivateData = 0;
    // What the font rewrites changed (Options::rewriteFonts).
    FontRewrites::Report fonts;
    // Whether the original's /Lang was given back.
    bool restoredLanguage = false;
    int restoredScripts = 0; // document scripts given back (DocumentScripts::restore)
    // What optimising the images changed, and whether that copy was written (Options::imagesOutput).
    ImageOptimizer::Report images;
    Outcome imagesOutcome = Outcome::Damaged;
    int imagesWriteWarnings = 0;
};

// What Options::dropPrivateData leaves out, for a reader: "other applications' private data".
QString privateDataText();

// Reads `input` and writes the rewritten document to `output`, which must not exist yet (it is
// created exclusively, never replaced). On any outcome but Written, nothing is left at `output`.
// Never modifies `input`. Safe to call from any thread; one document per call.
Result rewrite(const QString &input, const QString &output, const Options &options = {});

} // namespace LosslessPass
