#include "engine/rewrite/losslesspass.h"

#include "engine/enginelog.h"
#include "engine/job/stoprequest.h"
#include "engine/pdf/documentscripts.h"
#include "engine/pdf/namedestinations.h"
#include "engine/pdf/pagecontents.h"
#include "engine/rewrite/exclusivewrite.h"
#include "engine/rewrite/identicalstreams.h"
#include "engine/rewrite/streamrecompression.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace LosslessPass {
namespace {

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

// Thrown from inside libqpdf (a progress reporter, a pipeline) to abandon its work when the stop
// flag is raised: the one the content measuring throws too.
using Stopping = PageContents::Stopped;

// Thrown by prunableSize once a page's contents pass the cap; not a std::exception, so that no
// handler inside libqpdf swallows it.
struct OverCap
{
};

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

// Why a pass ends without its output, where that is decided; a stop is for the job to tell.
void logFailure(const QString &path, Outcome outcome, const QString &why)
{
    const QString what = outcome == Outcome::Protected ? QStringLiteral("needs a password")
                                                       : QStringLiteral("cannot be read");
    qCWarning(lcEngine).noquote() << QStringLiteral("lossless pass: %1 %2: %3").arg(path, what, why);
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

// Page-piece dictionaries of pages and of the forms they draw, and page thumbnails: how many
// were removed. A page or form this broken keeps what it has.
int dropPrivateData(QPDF &pdf)
{
    int dropped = 0;
    const auto drop = [&dropped](QPDFObjectHandle dictionary, const char *key) {
        if (dictionary.isDictionary() && dictionary.hasKey(key)) {
            dictionary.removeKey(key);
            ++dropped;
        }
    };
    try {
        for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            drop(page.getObjectHandle(), "/PieceInfo");
            drop(page.getObjectHandle(), "/Thumb");
            page.forEachFormXObject(true, [&](QPDFObjectHandle &form, QPDFObjectHandle &, const std::string &) {
                drop(form.getDict(), "/PieceInfo");
            });
        }
    } catch (const std::exception &) {
    }
    if (dropped > 0)
        qCDebug(lcEngine).noquote() << "lossless pass:" << dropped << "page pieces and thumbnails left out";
    return dropped;
}

// False when stopped. A failure part way leaves every reference it moved pointing at an identical
// stream, so the document stands either way.
bool mergeIdenticalStreams(QPDF &pdf, const Options &options, Result &result)
{
    try {
        const std::optional<int> merged = IdenticalStreams::merge(pdf, options.stopRequested);
        if (!merged)
            return false;
        result.mergedStreams = *merged;
        if (*merged > 0)
            qCDebug(lcEngine).noquote() << "lossless pass:" << *merged << "stored copies of streams merged";
    } catch (const std::exception &e) {
        qCInfo(lcEngine).noquote() << QStringLiteral("lossless pass: identical streams stay apart: %1")
                                          .arg(QString::fromStdString(e.what()));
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

// False when stopped. A font libqpdf cannot read is left as it is; what it says about it is no
// warning, since the program is then copied as it was.
bool rewriteFonts(QPDF &pdf, const QString &workFolder, const Options &options, Result &result)
{
    try {
        result.fonts = FontRewrites::rewrite(pdf, options.stopRequested, workFolder);
    } catch (const Stopping &) {
        return false;
    } catch (const std::exception &e) {
        qCInfo(lcEngine).noquote() << QStringLiteral("lossless pass: the fonts stay as they are: %1")
                                          .arg(QString::fromStdString(e.what()));
    }
    pdf.getWarnings();
    return !result.fonts.stopped && !stopRaised(options.stopRequested);
}

// Ghostscript drops the catalog's /Lang, which screen readers read the text with: given back from
// the document the input was redrawn from, unless the input names a language of its own.
bool restoreLanguage(QPDF &pdf, QPDF &original)
{
    try {
        QPDFObjectHandle language = original.getRoot().getKey("/Lang");
        QPDFObjectHandle root = pdf.getRoot();
        if (!language.isString() || root.hasKey("/Lang"))
            return false;
        root.replaceKey("/Lang", QPDFObjectHandle::newString(language.getStringValue()));
        qCDebug(lcEngine).noquote() << "lossless pass: the catalog's /Lang given back";
        return true;
    } catch (const std::exception &) {
        // A catalog this broken is left as it is; the check then names what the copy lost.
        return false;
    }
}

// Cheap early answer; writeExclusively's O_EXCL is what actually protects an existing file.
bool exists(const QString &output)
{
    struct stat existing;
    return ::lstat(QFile::encodeName(output).constData(), &existing) == 0;
}

// The document the input was redrawn from, or null (with the outcome in `result`) when it cannot
// be opened.
std::unique_ptr<QPDF> openOriginal(const QString &path, Result &result)
{
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    try {
        source->processFile(QFile::encodeName(path).constData());
    } catch (const QPDFExc &e) {
        result.outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
        logFailure(path, result.outcome, QString::fromStdString(e.what()));
        return nullptr;
    } catch (const std::exception &e) {
        logFailure(path, result.outcome, QString::fromStdString(e.what()));
        return nullptr;
    } catch (...) {
        logFailure(path, result.outcome, QStringLiteral("unknown error"));
        return nullptr;
    }
    return source;
}

// Reads `input` into `pdf`, its streams recompressed on the way; false (with the outcome in
// `result`) when the pass ends here.
bool readInput(QPDF &pdf, const QString &input, const Options &options, Result &result)
{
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
            if (reading == Reading::MetadataTooLarge)
                logFailure(input, result.outcome, QStringLiteral("its XMP metadata decodes past 64 MiB"));
            return false;
        }
    } catch (const QPDFExc &e) {
        noteReading();
        result.outcome = e.getErrorCode() == qpdf_e_password ? Outcome::Protected : Outcome::Damaged;
        logFailure(input, result.outcome, QString::fromStdString(e.what()));
        return false;
    } catch (const std::exception &e) {
        noteReading();
        result.outcome = Outcome::Damaged;
        logFailure(input, result.outcome, QString::fromStdString(e.what()));
        return false;
    } catch (...) {
        noteReading();
        result.outcome = Outcome::Damaged;
        logFailure(input, result.outcome, QStringLiteral("unknown error"));
        return false;
    }
    return true;
}

// The document once written, its images optimised and written again to Options::imagesOutput
// when that changes any.
void writeImagesCopy(QPDF &pdf, const QString &input, const Options &options, QPDF *encryption, Result &result)
{
    try {
        result.images = ImageOptimizer::optimize(pdf, {.stopRequested = options.stopRequested});
    } catch (const std::exception &e) {
        // The document as written stands; there is no second copy.
        qCInfo(lcEngine).noquote() << QStringLiteral("lossless pass: the images of %1 stay as they are: %2")
                                          .arg(input, QString::fromStdString(e.what()));
        pdf.getWarnings();
        return;
    }
    // Images that could not be decoded were left as they are: nothing to warn about.
    pdf.getWarnings();
    if (result.images.stopped || stopRaised(options.stopRequested)) {
        result.imagesOutcome = Outcome::Stopped;
        return;
    }
    if (!result.images.changedAny())
        return;
    result.imagesOutcome = writeExclusively(pdf, options.imagesOutput, options.stopRequested, encryption,
                                            result.writeFailure.isEmpty() ? &result.writeFailure : nullptr);
    std::vector<QPDFExc> warnings = pdf.getWarnings();
    result.imagesWriteWarnings = int(warnings.size());
}

} // namespace

QString privateDataText()
{
    return QCoreApplication::translate("LosslessPass", "other applications' private data");
}

Result rewrite(const QString &input, const QString &output, const Options &options)
{
    Result result;
    if (exists(output)) {
        result.outcome = Outcome::WriteFailed;
        qCWarning(lcEngine).noquote() << QStringLiteral("lossless pass: %1 exists already").arg(output);
        return result;
    }

    // Opened first: without it there is nothing to write.
    std::unique_ptr<QPDF> original;
    if (!options.original.isEmpty() && !(original = openOriginal(options.original, result)))
        return result;

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    if (!readInput(pdf, input, options, result))
        return result;

    if (options.dropPrivateData)
        result.droppedPrivateData = dropPrivateData(pdf);
    if (options.mergeIdenticalStreams && !mergeIdenticalStreams(pdf, options, result)) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (options.rewriteFonts && !rewriteFonts(pdf, QFileInfo(output).absolutePath(), options, result)) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (options.removeUnreferencedResources && !removeUnreferencedResources(pdf, options, result)) {
        result.outcome = Outcome::Stopped;
        return result;
    }
    if (options.wrapNamedDestinations)
        result.wrappedDestinations = wrapNamedDestinations(pdf);
    if (original) {
        result.restoredDestinations = restoreNamedDestinations(pdf, *original);
        result.restoredLanguage = restoreLanguage(pdf, *original);
        result.restoredScripts = DocumentScripts::restore(pdf, *original);
    }
    QPDF *encryption = original && original->isEncrypted() ? original.get() : nullptr;
    result.outcome = writeExclusively(pdf, output, options.stopRequested, encryption, &result.writeFailure);
    noteWarnings(pdf.getWarnings(), result.writeWarnings, result.warningMessages);
    if (result.outcome == Outcome::Written && options.outputWritten)
        options.outputWritten(result);
    if (result.outcome == Outcome::Written && !options.imagesOutput.isEmpty())
        writeImagesCopy(pdf, input, options, encryption, result);
    return result;
}

} // namespace LosslessPass
