#pragma once

#include <QString>

#include <optional>

// Size limits as people type them: "10MB", "800kB", "2.5M", "1.2 GB", "900000 B". Units are
// decimal as the reports show sizes (1 kB = 1000 bytes); "KiB", "MiB" and "GiB" are binary.
// Upper or lower case, a space or none before the unit, a decimal point or comma (but not a comma
// before three digits, which may as well separate thousands).
namespace SizeLimit {

// The bytes `text` names, or nothing when it is not a size: no unit (a bare "10" is more likely
// meant as megabytes than bytes), zero, negative, or beyond what a file can be.
std::optional<qint64> parse(const QString &text);

} // namespace SizeLimit
