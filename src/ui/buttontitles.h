#pragma once

#include <QString>

// The titles that buttons in several places share, so that each reads the same everywhere.
namespace ButtonTitles {

QString ok();
QString cancel();
QString save();

} // namespace ButtonTitles
