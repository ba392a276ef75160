#pragma once

#include <QLoggingCategory>

// The engine's logging categories, set with QT_LOGGING_RULES. Debug lines are off unless asked for.
// brimlow.engine: Ghostscript's runs and what prints, files that cannot be read or written, a
// lossless pass that fails.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
// brimlow.engine.job: why a job kept nothing, and each candidate's size and verdict.
Q_DECLARE_LOGGING_CATEGORY(lcJob)
// brimlow.engine.images: what the optimiser did with each image.
Q_DECLARE_LOGGING_CATEGORY(lcImages)
