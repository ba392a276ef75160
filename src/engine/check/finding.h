#pragma once

#include <QString>
#include <QStringList>

namespace FaithfulnessCheck {

enum class Verdict {
    Faithful,
    Unreadable,       // the candidate does not open, is locked or has no page
    PageCountDiffers,
    PartsLost,        // a part that is not drawn is gone (Finding::lostParts says which)
    TextDiffers,      // a word of a page's text is no longer found on that page
    LooksDifferent,   // a page's render is too unlike the source's
    TooComplex,       // a source page is too heavy to read, so a redrawn copy cannot be checked
    Stopped,          // the stop flag was raised during the check
};

struct Finding
{
    Verdict verdict = Verdict::Faithful;
    int page = -1;          // zero-based page that failed, when one did
    QStringList lostParts;  // for PartsLost, named for a reader ("its form fields")
    QString missingWord;    // for TextDiffers, the first word not found
    int pagesRead = 0;      // pages whose text was compared
    int pagesRendered = 0;
    double lowestSimilarity = 1; // over the rendered pages

    // What a reader is told, e.g. "page 3 looks different", "it would lose its tags".
    QString description() const;
};

} // namespace FaithfulnessCheck
