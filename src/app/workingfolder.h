#pragma once

#include <QString>
#include <QUrl>

// The private folder where compressed outputs are written until the program quits.
namespace WorkingFolder {

// "com.brimlow." followed by the application name: one path component.
QString name();

// <data home>/<name()> as a file URL; empty when the platform reports no data home.
QUrl url();

// The folder's path, or the empty text when there is no data home.
QString path();

// Creates the folder (private to the user) when nothing exists there. False when it cannot.
bool ensureExists();

// A top-level entry whose name contains both "output" and "pdf" (exact case) is a temporary output.
bool isTemporaryOutput(const QString &entryName);

// Removes every temporary output of the folder; failures are skipped.
void removeTemporaryOutputs();

} // namespace WorkingFolder
