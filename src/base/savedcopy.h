#pragma once

#include <QString>
#include <QUrl>

// Saved copies of a compressed output: named after the source, never replacing a file.
namespace SavedCopy {

// The target for a copy of `source`'s output in `folder`: "Brimlow-<name>", or when that is taken
// "Brimlow-<n>-<name>" with the smallest free n counted from 0. Any entry takes a name, a
// symbolic link that points nowhere included. A name too long for the file system (255 bytes)
// is cut before its extension, at a character boundary.
QUrl chooseTarget(const QUrl &folder, const QUrl &source);

// Copies `from` to the new file `to`, made with the read and write bits of the document
// `original` at most (and the umask's; 0600 when `original` cannot be looked at), so that a
// private document's copy is private from the start. Fails, leaving nothing behind, when `to`
// already exists, `from` cannot be read or the copy cannot be written whole; `error`, when given,
// then says why. `from` is only read.
bool copyExclusive(const QString &from, const QString &to, const QString &original, QString *error = nullptr);

// Saves `output` as a new file in `folder`, named after `source` (chooseTarget), with `source`'s
// permissions at most (copyExclusive). Another program
// may take the chosen name between the choice and the copy: the name is chosen again then.
// The new file's path, or empty when the folder cannot take it; `error`, when given, then says why.
QString saveCopy(const QString &output, const QUrl &folder, const QUrl &source, QString *error = nullptr);

} // namespace SavedCopy
