#pragma once

#include <atomic>
#include <optional>

class QPDF;

// Streams stored more than once with the same dictionary and the same data become one: a font
// program embedded again with every chapter of a document assembled from parts, an ICC profile
// written beside each image, a logo form on every slide. Every reference to a copy then points at
// the first, and the writer leaves the copies out. What a page draws is the same object for object.
namespace IdenticalStreams {

// How many copies no longer have a reference, or nothing when the stop flag was raised. Object
// and cross-reference streams are left to the writer, which builds them anew.
std::optional<int> merge(QPDF &pdf, const std::atomic<bool> *stopRequested);

} // namespace IdenticalStreams
