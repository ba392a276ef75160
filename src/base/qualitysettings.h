#pragma once

#include <QtGlobal>

#include <optional>

// What a choice in the quality pop-up does, by the item's tag.
struct QualityChoice
{
    bool isAutomatic = false;
    std::optional<qint64> pdfQuality; // unchanged when empty
    bool opensConfigure = false;      // true: open the Configure dialog instead of compressing
};

QualityChoice qualityChoiceForTag(qint64 tag);
