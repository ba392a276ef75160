#pragma once

#include <QLoggingCategory>

// The mainwindow library's messages: Save and Save As.
// Debug messages are shown with QT_LOGGING_RULES="brimlow.mainwindow.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
