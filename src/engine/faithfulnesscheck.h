#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

// Whether a rewritten PDF still is the source document: same pages, same text on a bounded sample
// of pages, no page blank that was not, and every outline item and link annotation kept.
namespace FaithfulnessCheck {

enum class Verdict {
    Faithful,
    Unreadable,        // the candidate does not open, is locked or has no page
    PageCountDiffers,
    TextDiffers,       // a sampled page's text is too unlike the source's (garbled)
    BlankPages,        // a sampled page renders blank where the source's does not
    OutlinesLost,      // fewer resolvable outline items than the source
    LinksLost,         // fewer resolvable link annotations than the source
    Stopped,           // the stop flag was raised during the check
};

// What the check compares, read once from the source and then from each candidate.
struct Profile
{
    bool readable = false;   // opened with Poppler, not locked, at least one page
    bool locked = false;     // needs a password
    int pageCount = 0;
    QList<int> sampledPages; // zero-based page indexes
    QStringList pageTexts;   // normalised text of each sampled page, same order
    // Whether each sampled page's small render must show ink, same order: pages without text, and
    // the last page with text, that showed ink in the source.
    QList<bool> pageInkExpected;
    int outlineCount = 0;    // outline items whose destination resolves to a page
    int linkCount = 0;       // link annotations whose destination resolves (page or URI)
};

// The sampled pages for a document of `pageCount` pages: first, last and evenly spaced ones
// between, at most `maxSamples` in all, ascending, no duplicates.
QList<int> samplePages(int pageCount, int maxSamples = 6);

// Similarity of two page texts in [0, 1]; 1 for equal texts, also for two empty texts.
// Insensitive to whitespace and to compatibility forms (ligatures), order-tolerant.
double textSimilarity(const QString &a, const QString &b);

// Reads the source's profile. `stopRequested` may be null; once it is raised the reading ends
// with an unreadable profile.
Profile readSource(const QString &path, const std::atomic<bool> *stopRequested = nullptr);

// Checks a candidate against the source's profile, cheapest tests first, stopping at the first
// that fails.
Verdict check(const Profile &source, const QString &candidatePath,
              const std::atomic<bool> *stopRequested = nullptr);

} // namespace FaithfulnessCheck
