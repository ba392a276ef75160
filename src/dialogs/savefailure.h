#pragma once

#include <QString>

// The alert's title whenever a compressed copy is not saved, by Save or by Save As; its
// informative text says why.
namespace SaveFailure {

QString title();

} // namespace SaveFailure
