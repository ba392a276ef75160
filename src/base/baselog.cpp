/*
 * Defines the base library's log category, silent below info level by default.
 */
#include "base/baselog.h"

Q_LOGGING_CATEGORY(lcBase, "brimlow.base", QtInfoMsg)
