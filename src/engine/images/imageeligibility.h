#pragma once

#include "engine/images/imagepixels.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <optional>
#include <set>
#include <vector>

namespace ImageOptimizer {

// How an image's data is stored.
enum class Coding { Jpeg, Jpeg2000, Flate, Plain };

// How an image is stored and coloured, when it is one this optimiser may rewrite.
struct Eligible
{
    Coding coding = Coding::Plain;
    int components = 0; // 0 for a JPEG 2000 image without /ColorSpace: its file says
    int bits = 8;
    // DeviceRGB or DeviceCMYK: may become DeviceGray. Calibrated and ICC spaces stay as they are.
    bool deviceColour = false;
};

// What the image of `dict` is, or nothing when it is one the optimiser leaves alone (see
// imageoptimizer.h).
std::optional<Eligible> eligible(QPDFObjectHandle dict);

struct Decoded
{
    Pixels pixels;
    int subsampling = -1; // a JPEG source's TurboJPEG subsampling, else -1
    // The colour space of the pixels: the image's own, or for a JPEG 2000 image without one,
    // what its file names (DeviceGray, DeviceRGB or its ICC profile, made an /ICCBased stream).
    QPDFObjectHandle space;
    bool deviceColour = false; // as Eligible's
    bool lossy = false;        // decoded from JPEG or JPEG 2000: a new JPEG is a second loss
};

// The image's samples as stored (JPEG and JPEG 2000 decoded), or nothing when they cannot all be
// read or would exceed ImageEncodings::kLargestPixels. readStored(), decodeStored(), spaceOf().
std::optional<Decoded> decode(QPDFObjectHandle stream, const Eligible &image, int width, int height);

// An image's data in plain bytes, read on the thread that owns its document, for decoding on
// another.
struct Stored
{
    Eligible image;
    int width = 0;
    int height = 0;
    // JPEG and JPEG 2000 data as stored; other images' samples, their filters undone.
    std::vector<uint8_t> bytes;
    bool ownSpace = true; // a /ColorSpace given: a JPEG 2000 image may leave it to its file
};
// Nothing over ImageEncodings::kLargestPixels, or when the samples fall short of the size.
std::optional<Stored> readStored(QPDFObjectHandle stream, const Eligible &image, int width, int height);

// How decoded samples are coloured, in plain values.
enum class SampleSpace { Own, DeviceGray, DeviceRGB, IccProfile };
struct Samples
{
    Pixels pixels;
    int subsampling = -1; // as Decoded's
    SampleSpace space = SampleSpace::Own;
    std::string iccProfile; // a JPEG 2000 file's, for IccProfile
    bool deviceColour = false;
    bool lossy = false;
};
// Decodes on any thread; nothing when the data cannot all be read.
std::optional<Samples> decodeStored(Stored stored);
// The samples' colour space in `stream`'s document: the image's own, a device space, or an
// /ICCBased stream made there for the profile.
QPDFObjectHandle spaceOf(QPDFObjectHandle stream, SampleSpace space, const std::string &iccProfile);

// An Indexed image over grey or RGB, 1 to 8 bits an index, stored with Flate or plainly, with
// none of what eligible() leaves alone: its palette's colours expanded. The optimiser keeps such
// images; an image that must fit a size may still lose resolution and become JPEG.
struct Expanded
{
    Pixels pixels;
    QPDFObjectHandle base;     // the palette's colour space
    bool deviceColour = false; // DeviceRGB: may become DeviceGray
};
bool isExpandable(QPDFObjectHandle dict);
std::optional<Expanded> expanded(QPDFObjectHandle stream, int width, int height);

struct DrawnImages
{
    std::vector<QPDFObjectHandle> images; // each once, in the order the pages draw them
    std::set<QPDFObjGen> masks;           // those that serve another image as its mask
};

// The images `pages` draw, in their forms too.
DrawnImages drawnImages(std::vector<QPDFPageObjectHelper> pages);

} // namespace ImageOptimizer
