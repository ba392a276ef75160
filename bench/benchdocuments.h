#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The documents the benchmarks measure: a text page, a heavy image page and a 1,000-page document.
struct Document
{
    QString label;
    QString path;
};

// The files named in `arguments`, or else the set written into `folder`; empty when a document
// cannot be written.
QList<Document> benchDocuments(const QStringList &arguments, const QString &folder);
