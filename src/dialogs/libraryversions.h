#pragma once

#include <QList>
#include <QString>

// The libraries the program runs on, with the versions loaded: Qt, libqpdf, Poppler, HarfBuzz,
// FreeType and OpenJPEG. Ghostscript is a program of its own, asked by AboutDialog.
namespace LibraryVersions {

struct Library
{
    QString name;
    QString version;
};

QList<Library> linked();

} // namespace LibraryVersions
