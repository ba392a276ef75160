#pragma once

#include <QByteArray>
#include <QList>

// Removing what the program wrote, through folder descriptors: a link is removed, never followed,
// and only names from TemporaryNames are touched at the top. For the clean-ups at quit and after a
// run that was killed.
namespace Leftovers {

// The names in the folder open as `folderFd`, but "." and "..".
QList<QByteArray> entriesAt(int folderFd);

// Removes `entryName` in the folder open as `folderFd` when it is a regular file named as an output.
void removeOutputAt(int folderFd, const QByteArray &entryName);

// Removes the folder `name` in `parentFd` with everything in it. Links in it are removed, never
// followed; `name` itself is never followed either. Failures are skipped.
void removeTreeAt(int parentFd, const QByteArray &name);

// What a run that is gone left in the folder open as `folderFd`: its outputs, its job folders
// (with the pieces of documents its Ghostscript wrote there) and its drag folders.
void removeAllAt(int folderFd);

} // namespace Leftovers
