#pragma once

#include <QLoggingCategory>

// The base library's messages: the working folder and saved copies.
// Debug messages are shown with QT_LOGGING_RULES="brimlow.base.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcBase)
