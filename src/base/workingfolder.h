#pragma once

#include <QString>
#include <QUrl>

// The private folder where compressed outputs are written until the program quits.
//
// Several programs may run at once (no session bus, or one bus per login): the one that holds the
// lock on <data home>/<name()> writes there; every other one writes into a subfolder named by its
// process id. Each one removes only its own files, so none can delete another's results.
namespace WorkingFolder {

// "com.brimlow." followed by the application name: one path component.
QString name();

// <data home>/<name()>, shared by every program of this user; empty when there is no data home.
QString sharedPath();

// This program's folder as a file URL: the shared folder, or its own subfolder once claim() or
// ensureExists() gave it one. Empty when the platform reports no data home.
QUrl url();

// This program's folder's path, or the empty text when there is no data home.
QString path();

// Creates this program's folder (private to the user, mode 0700) when it is missing, also when it
// was deleted while the program runs. Call before every job: the folder may change. False when it
// cannot be made.
bool ensureExists();

// At start: takes the shared folder when no other program holds it, else a subfolder of its own;
// then removes what dead runs left behind (outputs, job and drag folders in the shared folder,
// subfolders of processes that are gone). False when no folder can be made.
bool claim();

// At quit: removes this program's temporary outputs, and its subfolder when it has one.
void release();

// Removes the regular files of this program's folder named as outputs (TemporaryNames::isOutput):
// never a folder, a link or anything below the top level. Failures are skipped.
void removeTemporaryOutputs();

// Makes a new private folder (mode 0700) in `parent`, named by TemporaryNames::jobFolderTemplate(),
// for one job's temporary files. Its path, or the empty text and the system's reason in `error`.
QString makeJobFolder(const QString &parent, QString *error = nullptr);

// Removes the job folder at `path` with everything in it, never following a link; nothing when
// its name is not a job folder's.
void removeJobFolder(const QString &path);

} // namespace WorkingFolder
