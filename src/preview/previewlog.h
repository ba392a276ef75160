#pragma once

#include <QLoggingCategory>

// brimlow.preview: documents the panel cannot show and pages that do not render.
Q_DECLARE_LOGGING_CATEGORY(lcPreview)
