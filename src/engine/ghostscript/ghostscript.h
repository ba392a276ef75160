#pragma once

#include <QString>

// Where Ghostscript's ps2pdfwr script is found, and what a user is told when it is nowhere.
namespace Ghostscript {

// The bundle's Contents/Resources/ps2pdfwr when it leads to a file; otherwise ps2pdfwr on PATH
// (an installed bundle carries no link, and a link made on another system may point nowhere).
// Empty when neither exists.
QString scriptPath();

// The headline and the details of the message shown when scriptPath() is empty.
QString missingMessage();
QString missingDetails();

} // namespace Ghostscript
