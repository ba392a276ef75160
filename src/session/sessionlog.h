#pragma once

#include <QLoggingCategory>

// The session library's messages: files taken or refused.
// Debug messages are shown with QT_LOGGING_RULES="brimlow.session.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSession)
