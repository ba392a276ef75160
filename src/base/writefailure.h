#pragma once

#include <QString>

// The one sentence that tells a user a file could not be written, whoever was writing it: the
// job in the working folder, Save beside the source, Save As, the command line.
namespace WriteFailure {

// "The folder /home/ann/Documents cannot be written: Permission denied." The reason is the
// system's words; without one the sentence ends after "written". A full disk or a used-up quota
// reads "There is not enough space in the folder /home/ann/Documents." Without a folder it speaks
// of "the file" instead.
QString text(const QString &folder, const QString &reason = QString());

} // namespace WriteFailure
