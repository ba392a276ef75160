#pragma once

#include <string>

// Each writes one file of the fault corpus to `path`, `pages` pages of text with the fault added.
namespace FaultCorpus {

// A Type 3 font whose glyphs draw the same font's glyphs again: one directly, one through a form
// XObject that uses the font. An interpreter without a depth limit never finishes a page.
void writeType3SelfReference(const std::string &path, int pages);

// Document scripts in the /Names /JavaScript tree, a script /OpenAction and catalog /AA actions.
void writeDocumentScripts(const std::string &path, int pages);

// A PDF/A-`part` conformance B claim: XMP metadata with pdfaid, an sRGB output intent (with the
// profile at `iccProfile` when it is not empty) and, for part 1, PDF 1.4 without object or
// cross-reference streams.
void writePdfAClaim(const std::string &path, int pages, int part, const std::string &iccProfile);

// An attachment, and AES-256 encryption of attachments only behind a user password: Poppler opens
// the pages without it, libqpdf asks for it.
void writeEncryptedAttachment(const std::string &path, int pages, const std::string &userPassword,
                              const std::string &ownerPassword);

} // namespace FaultCorpus
