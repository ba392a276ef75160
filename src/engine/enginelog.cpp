/*
 * Defines the logging categories once, each with info as default threshold.
 */
#include "engine/enginelog.h"

Q_LOGGING_CATEGORY(lcEngine, "brimlow.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJob, "brimlow.engine.job", QtInfoMsg)
Q_LOGGING_CATEGORY(lcImages, "brimlow.engine.images", QtInfoMsg)
