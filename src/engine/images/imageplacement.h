#pragma once

#include <qpdf/QPDFObjGen.hh>

#include <atomic>
#include <map>
#include <optional>

class QPDF;

// Where images are drawn: each image XObject's resolution at its largest placement on any page,
// found by following the transformation matrices of the pages' content streams into their form
// XObjects.
namespace ImagePlacement {

// The image's lowest pixels per inch over every placement, along its less resolved axis.
using LowestPpi = std::map<QPDFObjGen, double>;

// Nothing when some page could not be followed (its contents too large, damaged, or nested too
// deep): an image could then be drawn larger somewhere unseen. Throws PageContents::Stopped.
std::optional<LowestPpi> lowestPpi(QPDF &pdf, const std::atomic<bool> *stopRequested = nullptr);

} // namespace ImagePlacement
