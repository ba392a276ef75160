#pragma once

#include "engine/pdf/pdfaclaim.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

class QPDF;

// The parts of a document that are not drawn on its pages, and so cannot be seen in a render: a
// rewrite may drop any of them without changing a pixel.
struct DocumentParts
{
    int outlineItems = 0;          // every item of the outline tree
    int resolvingOutlineItems = 0; // those that lead to a page
    int linkAnnotations = 0;       // every link annotation, whether or not its target resolves
    int resolvingLinks = 0;        // those that lead to a page or a web address
    int namedDestinations = 0; // /Root /Dests entries and /Names /Dests leaves
    // /Names /Dests values that are bare arrays, not << /D [...] >>: Ghostscript drops the
    // outlines and links that lead to them unless they are wrapped first.
    int bareNamedDestinations = 0;
    // Terminal form fields by fully qualified name, with their values as text.
    QMap<QString, QString> formFields;
    int attachments = 0; // embedded files and file attachment annotations
    int scripts = 0;     // the document's own JavaScript (DocumentScripts)
    bool tagged = false; // a structure tree
    QString language;    // /Lang
    bool marked = false; // /MarkInfo << /Marked true >>
    bool pageLabels = false;
    int layers = 0; // optional content groups
    bool isSigned = false; // a signature field that holds a signature
    PdfAClaim pdfa;
    // Permissions withheld by an owner password, one bit each; 0 when nothing is restricted.
    int restrictions = 0;

    // Reads the parts of an opened document. Throws what libqpdf throws on a damaged file, and
    // PageContents::Stopped once `stopRequested` is raised: a manual's thousands of links take
    // seconds to resolve.
    static DocumentParts read(QPDF &pdf, const std::atomic<bool> *stopRequested = nullptr);

    // What `candidate` lacks of this document's parts, each named for a reader ("its form fields",
    // "its tags", …), in a fixed order; empty when it keeps them all.
    QStringList lostIn(const DocumentParts &candidate) const;
};

// "its tags", "its tags and its links", "its tags, its links and its layers".
QString joinedParts(const QStringList &parts);
