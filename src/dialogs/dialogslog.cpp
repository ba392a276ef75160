/*
 * Defines the logging category with messages below info level off by default.
 */
#include "dialogs/dialogslog.h"

Q_LOGGING_CATEGORY(lcDialogs, "brimlow.dialogs", QtInfoMsg)
