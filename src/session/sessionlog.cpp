/*
 * Defines the session logging category with info as its default threshold.
 */
#include "session/sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "brimlow.session", QtInfoMsg)
