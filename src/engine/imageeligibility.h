#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>

namespace ImageOptimizer {

// How an image's data is stored.
enum class Coding { Jpeg, Flate, Plain };

// How an image is stored and coloured, when it is one this optimiser may rewrite.
struct Eligible
{
    Coding coding = Coding::Plain;
    int components = 0;
    int bits = 8;
    // DeviceRGB or DeviceCMYK: may become DeviceGray. Calibrated and ICC spaces stay as they are.
    bool deviceColour = false;
};

// What the image of `dict` is, or nothing when it is one the optimiser leaves alone (see
// imageoptimizer.h).
std::optional<Eligible> eligible(QPDFObjectHandle dict);

} // namespace ImageOptimizer
