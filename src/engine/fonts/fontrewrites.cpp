/*
 * Runs the three font rules one after another on the document in memory, then works out which
 * pages their changes can affect. Each rule returns its own changes, and a stop in one skips the
 * rest. The ids of the changed programs are pooled, traced to pages, and narrowed by the text
 * proof to the pages whose text needs reading again. Exceptions end up as `pagesUnknown` in the
 * report.
 */
#include "engine/fonts/fontrewrites.h"

#include "engine/enginelog.h"
#include "engine/fonts/fontsubsetting.h"
#include "engine/fonts/fonttextproof.h"
#include "engine/fonts/subsetmerging.h"
#include "engine/fonts/type1conversion.h"
#include "engine/pdf/pdfaclaim.h"

#include <QStringList>

namespace FontRewrites {
namespace {

void logNotes(const char *rule, const FontChanges &changes)
{
    for (const QString &note : changes.notes)
        qCDebug(lcEngine).noquote() << QStringLiteral("fonts: not %1: %2").arg(QLatin1String(rule), note);
}

// Runs one rule; libqpdf may throw from inside it on a damaged object, after some fonts changed.
template<typename Rule>
FontChanges guarded(const char *name, Rule rule, Report &report)
{
    try {
        return rule();
    } catch (const std::exception &e) {
        qCInfo(lcEngine).noquote() << QStringLiteral("fonts: %1 ended part-way: %2")
                                          .arg(QLatin1String(name), QString::fromStdString(e.what()));
        // The rule's record is lost with the exception, though it may already have rewritten some
        // programs. The flag stands in for that record: it makes changedAny() true even when the
        // counts show nothing.
        report.pagesUnknown = true;
        return {};
    }
}

} // namespace

QString Report::summary() const
{
    QStringList parts;
    const auto add = [&parts](const FontChanges &changes, const char *what) {
        // A rule that changed nothing adds no part, so the summary can be empty while the report's
        // changedAny() is true through `pagesUnknown` alone.
        if (changes.changedAny())
            parts.append(QStringLiteral("%1 %2 (%3 to %4 bytes)")
                             .arg(changes.fonts)
                             .arg(QLatin1String(what))
                             .arg(changes.bytesBefore)
                             .arg(changes.bytesAfter));
    };
    add(converted, "converted to CFF");
    add(merged, "merged");
    add(subset, "subset");
    return parts.join(QStringLiteral(", "));
}

Report rewrite(QPDF &pdf, const std::atomic<bool> *stopRequested, const QString &workFolder)
{
    Report report;
    // Has to come before the first rule, while the fonts are still as they were read;
    // provenPrograms() is asked only after all the rules have run.
    const FontTextProof proof = FontTextProof::before(pdf);
    // Converted first, so that subsets of a Type 1 font are then merged as CFF.
    report.converted = guarded("conversion", [&] { return Type1Conversion::convert(pdf, stopRequested, workFolder); }, report);
    // PDF/A has a subset's descriptor list its glyphs (/CharSet, /CIDSet): merging and
    // subsetting would leave those lists untrue, so a document that claims it keeps its glyphs.
    const bool keepsGlyphs = PdfAClaim::read(pdf).claimed();
    if (!report.converted.stopped && !keepsGlyphs)
        report.merged = guarded("merging", [&] { return SubsetMerging::merge(pdf, stopRequested); }, report);
    if (!report.converted.stopped && !report.merged.stopped && !keepsGlyphs)
        report.subset = guarded("subsetting", [&] { return FontSubsetting::subset(pdf, stopRequested); }, report);
    report.stopped = report.converted.stopped || report.merged.stopped || report.subset.stopped;
    // A stopped report leaves `pages` and `textPages` empty, not sized to the document, so they
    // must not be indexed by page.
    if (report.stopped)
        return report;
    logNotes("converted", report.converted);
    logNotes("merged", report.merged);
    logNotes("subset", report.subset);

    // A set, so a program two rules rewrote counts once. Programs of a rule that threw are missing
    // from it, which `pagesUnknown` already covers.
    std::set<QPDFObjGen> programs = report.converted.programs;
    programs.insert(report.merged.programs.begin(), report.merged.programs.end());
    programs.insert(report.subset.programs.begin(), report.subset.programs.end());
    try {
        report.pages = FontPages::find(pdf, programs);
        std::set<QPDFObjGen> unproven = programs;
        for (const QPDFObjGen &program : proof.provenPrograms(pdf, programs))
            unproven.erase(program);
        // With nothing proven the set is unchanged and the first trace is reused. If 3 of 5
        // programs are proven, a second trace looks for the other 2; if all 5 are, it gets an
        // empty set and marks no page.
        report.textPages = unproven.size() == programs.size() ? report.pages.drawing
                                                              : FontPages::find(pdf, unproven).drawing;
        qCDebug(lcEngine).noquote() << QStringLiteral("fonts: %1 of %2 changed programs proven to read as before")
                                           .arg(programs.size() - unproven.size())
                                           .arg(programs.size());
    } catch (const std::exception &) {
        // The trace may have failed before or after `pages` was filled, so neither page list can
        // be relied on once this is set.
        report.pagesUnknown = true;
    }
    return report;
}

} // namespace FontRewrites
