#pragma once

#include <QString>
#include <QStringList>

#include <qpdf/QPDFObjGen.hh>

#include <set>

// What one rewrite of a document's font programs changed, for the check, the log and the report.
struct FontChanges
{
    int fonts = 0;          // font programs converted, subset, or merged into another
    qint64 bytesBefore = 0; // what the programs it replaced stored (their stream data as written)
    qint64 bytesAfter = 0;  // what their replacements store
    // The program streams now drawn in place of the old ones: the pages that draw them are the
    // ones that can look different.
    std::set<QPDFObjGen> programs;
    // Why fonts stayed as they were, the first few, for the log.
    QStringList notes;
    bool stopped = false;

    bool changedAny() const { return fonts > 0; }
    // Keeps `text` among the notes while they are fewer than `most`: a document of hundreds of
    // fonts would flood the log.
    void note(const QString &text, int most)
    {
        if (notes.size() < most)
            notes.append(text);
    }
};
