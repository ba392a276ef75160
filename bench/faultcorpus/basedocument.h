#pragma once

// What every file of the fault corpus is made of: pages of text, and how it is read and written.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

namespace FaultCorpus {

// Adds `pages` A4 pages of running text in Helvetica (not embedded) to `pdf`, each headed by
// `title`; returns the pages in order, for the fault to be added to.
std::vector<QPDFObjectHandle> addTextPages(QPDF &pdf, const std::string &title, int pages);

// Writes `pdf` to `path` as PDF `version` with a cross-reference table and no object streams,
// its /ID from its content, so that the same arguments give the same bytes.
void writePdf(QPDF &pdf, const std::string &path, const std::string &version, int extensionLevel = 0);

// The bytes of the file at `path`; empty when it cannot be read.
std::string readFile(const std::string &path);

} // namespace FaultCorpus
