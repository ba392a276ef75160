#pragma once

#include "engine/fit/sizestep.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

// Makes a copy of a document at most `limit` bytes by lowering its images' quality, then their
// resolution: the JPEG quality falls down the QualityBounds ladder at each of kFitResolutions in
// turn, each step taking the highest quality expected to fit. Each step's copy is checked against
// the document it started from with a threshold that falls with the step; the search stops at the
// first copy that fits and passes (or, when that leaves over 15 % of the limit unused, after one
// better-looking step expected to fit), after at most kMostSteps encodes of each image.
namespace SizeSearch {

constexpr int kMostSteps = 6;

// The page similarity that pages with reduced images must keep against the copy the search
// started from, at the check's 72 dpi, for a step at one of QualityBounds::kFitResolutions (see
// QualityBounds::kFitBestSimilarity).
double threshold(double maxPpi, int jpegQuality);

struct Request
{
    QString base;       // the faithful copy to start from
    QString stepPrefix; // names the files: see keptPath() and stepPath()
    qint64 limit = 0;
    const std::atomic<bool> *stopRequested = nullptr;
    // Told as each step starts (from 1).
    std::function<void(int step)> stepStarted = {};
};

struct Outcome
{
    QString path;  // the copy kept, or empty; every other step's file is removed
    qint64 size = -1;
    QString quality; // "images at 150 ppi, JPEG quality 70"
    QList<SizeStep> steps;
    // The smallest faithful copy made, when none fits (-1: none was faithful).
    qint64 smallestFaithful = -1;
    bool stopped = false;
    bool writeFailed = false; // a step could not be written (the disk is full or read-only)
    QString writeFailure;     // then, when the system said why, the sentence for a user (WriteFailure::text)
};

Outcome search(const Request &request);

// Where the copy kept is left, and where each step is written meanwhile.
QString keptPath(const QString &stepPrefix);
QString stepPath(const QString &stepPrefix);

// How a step's images were made, for a reader: "images at 150 ppi, JPEG quality 70".
QString qualityText(double maxPpi, int jpegQuality);

} // namespace SizeSearch
