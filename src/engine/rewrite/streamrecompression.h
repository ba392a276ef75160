#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <atomic>

// Deflating one stream anew for the lossless pass, chunk by chunk, so that memory never depends
// on what the stream inflates to.
namespace LosslessPass {

enum class Packing { Smaller, NoGain, Damaged, Stopped };

// Deflates the stream anew and keeps the result only when it is smaller. Flate data is inflated
// without undoing its predictor, so /DecodeParms stay valid: stripping predictors grew real files.
Packing recompress(QPDFObjectHandle stream, int level, const std::atomic<bool> *stopRequested);

} // namespace LosslessPass
