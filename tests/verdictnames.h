#pragma once

#include "engine/check/finding.h"

#include <QByteArray>

namespace FaithfulnessCheck {

// Names the verdict in QCOMPARE's failure messages.
inline char *toString(Verdict verdict)
{
    static const char *const names[] = {"Faithful", "Unreadable", "PageCountDiffers", "PartsLost",
                                        "TextDiffers", "LooksDifferent", "TooComplex", "Stopped"};
    return qstrdup(names[int(verdict)]);
}

} // namespace FaithfulnessCheck
