#pragma once

#include <QLoggingCategory>

// The cli library's messages: each file of a run without a window.
// Debug messages are shown with QT_LOGGING_RULES="brimlow.cli.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcCli)
