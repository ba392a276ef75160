/*
 * Defines the category; debug messages are off by default, info and above on.
 */
#include "mainwindow/mainwindowlog.h"

Q_LOGGING_CATEGORY(lcMainWindow, "brimlow.mainwindow", QtInfoMsg)
