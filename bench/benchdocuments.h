#pragma once

#include <QList>
#include <QString>

// The documents the benchmarks measure: a text page, a heavy image page and a 1,000-page document.
struct Document
{
    QString label;
    QString path;
};

// Writes the set into `folder`; empty when a document cannot be written.
QList<Document> generatedSet(const QString &folder);
