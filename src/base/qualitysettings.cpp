/*
 * Turns a pop-up tag into a fixed choice; an unknown tag leaves the quality unchanged, is not
 * automatic and opens no dialog.
 */
#include "base/qualitysettings.h"

QualityChoice qualityChoiceForTag(qint64 tag)
{
    switch (tag) {
    case 0:
        return {false, 3, false}; // "/ebook"
    case 1:
        return {false, 4, false}; // "/screen"
    case 2:
        return {false, 2, false}; // "/printer"
    case 3:
        return {true, std::nullopt, false};
    case 4:
        return {false, std::nullopt, true};
    default:
        return {false, std::nullopt, false};
    }
}
