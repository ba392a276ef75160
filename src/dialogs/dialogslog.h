#pragma once

#include <QLoggingCategory>

// The dialogs library's messages: copies the Save As dialog could not write, and the file manager.
// Debug messages are shown with QT_LOGGING_RULES="brimlow.dialogs.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDialogs)
