#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which files are taken as documents to compress, before anything reads them. Drops, File > Open,
// files handed over by a second launch and the command line all go through check().
namespace SourceFile {

enum class Refusal {
    None,
    NameNotUtf8, // the name cannot be shown or typed back
    EncodedSlash, // "%2F" in a file URL: decoded, the name would become folders
    NotLocal,
    Missing,
    NotPdf,     // the name does not end in ".pdf", in any case
    NotRegular, // a folder, a pipe or a device would block the reading or never end
};

struct Intake
{
    Refusal refusal = Refusal::None;
    QString path;                // the local path, when there is one
    std::optional<qint64> size; // set when the file is taken
};

Intake check(const QUrl &url);

// What a refusal tells the user; empty for None.
QString refusalText(Refusal refusal);

// True when the URL's last component ends in ".pdf", in any case ("Report.PDF").
bool hasPdfExtension(const QUrl &url);

} // namespace SourceFile
