#pragma once

#include <QString>

class QPDF;

// What a document claims of PDF/A in its XMP metadata (pdfaid:part and pdfaid:conformance), and
// what of that claim a rewrite can keep or break: the output intent, and for part 1, which is
// built on PDF 1.4, the file's version and its plain cross-reference table.
struct PdfAClaim
{
    int part = 0; // 0: no claim
    QString conformance; // "A", "B", "U"
    bool outputIntent = false; // the catalog has /OutputIntents
    QString version;           // the header's, e.g. "1.4"
    bool compressedObjects = false; // object streams or a cross-reference stream

    bool claimed() const { return part > 0; }
    // "PDF/A-1b"
    QString name() const;
    // Whether `copy`, a rewrite of a document with this claim, still holds it as far as a
    // rewrite reaches: the same part and conformance, an output intent where this had one, and
    // for part 1 a version of 1.4 at most and no compressed objects.
    bool heldBy(const PdfAClaim &copy) const;

    // Throws what libqpdf throws on a damaged file; metadata that cannot be decoded claims nothing.
    static PdfAClaim read(QPDF &pdf);
};
