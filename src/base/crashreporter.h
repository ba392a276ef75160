#pragma once

#include <QString>

// On a fatal signal, writes a symbolized stack trace to a report file of its own and names that file
// on standard error, then lets the signal end the process as it would have. The report's first
// line and the message come first and never allocate; a trace that cannot be finished in a few
// seconds (the crash left the allocator locked) is cut short rather than waited for.
namespace CrashReporter {

// $XDG_STATE_HOME (or ~/.local/state) followed by the program's own crash folder.
QString reportFolder();

// Installs the handlers. Call first thing in main, before any other work.
void start();

} // namespace CrashReporter
