#pragma once

#include <QString>

// Names as the command line prints them, on standard output and standard error alike: a line
// stays one line, and nothing in a name reaches the terminal as a command of its own.
namespace PrintedText {

// `text` with its control characters written as escapes: "\n", "\t", "\r", else "\xNN" (or
// "\uNNNN" beyond one byte); a byte kept from a name that is not UTF-8 (FileUrl::decodeName) as
// "\xNN", as FileUrl::escapedText shows it.
QString escaped(const QString &text);

} // namespace PrintedText
