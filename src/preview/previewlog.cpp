/*
 * Defines the preview's logging category, with debug messages off by default.
 */
#include "preview/previewlog.h"

Q_LOGGING_CATEGORY(lcPreview, "brimlow.preview", QtInfoMsg)
