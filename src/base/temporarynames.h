#pragma once

#include <QString>
#include <QStringList>

// Every name the program gives what it writes while it works and removes once done. The clean-ups
// after a run that was killed remove what has one of these names and nothing else; the tests take
// their names from here too.
namespace TemporaryNames {

// A job's files in its working folder are "output" or "output<N>", then one of these, then ".pdf"
// (the first, empty, is the job's output itself). The engine makes them: the compression job's
// intermediate files (".unlocked" is a locked source opened with its password), and the size
// search's kept copy (".fit") and step (".fit-step").
const QStringList &outputSuffixes();

// Follows the name of a file being written until it is whole, with six random characters.
QString partialSuffix();

// Folder templates, each a prefix followed by "XXXXXX" (mkdtemp and QTemporaryDir fill it in).
// A job's private folder, for Ghostscript's temporary files: in a working folder.
QString jobFolderTemplate();
// The copies being dragged out of the window: in the window's working folder.
QString dragFolderTemplate();
// The working folder of a run without a window: in the temporary folder ($TMPDIR).
QString runFolderTemplate();

// output[N]<suffix>.pdf, maybe followed by the partial suffix and its six characters.
bool isOutput(const QString &entryName);
// The folder templates, filled in.
bool isJobFolder(const QString &entryName);
bool isDragFolder(const QString &entryName);
bool isRunFolder(const QString &entryName);

} // namespace TemporaryNames
