#pragma once

#include "engine/rewrite/losslesspass.h"

#include <QString>

#include <atomic>

class QPDF;

namespace LosslessPass {

// Writes `pdf` to `output`, which must not exist yet, with object streams generated (none for a
// document that claims PDF/A-1) and every
// stream copied as it is; takes `encryptionSource`'s encryption when given. On any outcome but
// Written, nothing is left at `output`.
// `failure`, when given, gets the sentence for a user (WriteFailure::text) when it could not be written.
Outcome writeExclusively(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested,
                         QPDF *encryptionSource, QString *failure = nullptr);
// The same, without any encryption: for a document opened with its password, whose copy lives
// only in a job's private folder.
Outcome writeDecrypted(QPDF &pdf, const QString &output, const std::atomic<bool> *stopRequested,
                       QString *failure = nullptr);

} // namespace LosslessPass
