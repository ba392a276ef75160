/*
 * Defines the logging category, with messages enabled from info level up.
 */
#include "cli/clilog.h"

Q_LOGGING_CATEGORY(lcCli, "brimlow.cli", QtInfoMsg)
