#pragma once

#include "base/password.h"

#include <QString>

#include <memory>

namespace poppler {
class document;
}

// Opening a file as a PDF: the one gate for everything that reads documents.
namespace PdfFile {

// A regular file (links resolved) with a PDF header in its first KiB. A pipe or a device would
// block the reading; without a header Poppler would scan the whole file for a document that is not
// there.
bool looksLikePdf(const QString &path);

// The document as Poppler opens it, with Poppler's messages silenced: a damaged file is an expected
// outcome here, not something to print. Null when the file does not look like a PDF or Poppler
// refuses it; it may still be locked (no password, or a wrong one) or have no page. `password` may
// be the user's or the owner's.
std::unique_ptr<poppler::document> open(const QString &path, const Password &password = {});

} // namespace PdfFile
