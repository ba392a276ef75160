#pragma once

#include <QtGlobal>

// One copy the size search made: its images at `maxPpi` and `jpegQuality`, its size, and whether
// it passed the check at that step's threshold.
struct SizeStep
{
    double maxPpi = 0;
    int jpegQuality = 0;
    double threshold = 0;
    qint64 size = -1;
    bool faithful = false;
    double similarity = -1; // the lowest of the pages rendered; -1 when not checked
    int encodes = 0;        // images encoded for this step

    bool checked() const { return similarity >= 0; }
};
