#pragma once

#include "benchdocuments.h"
#include "base/compressionsettings.h"
#include "engine/job/compressionjob.h"
#include "engine/job/stageclock.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>

// What bench_compression's parts share: one document's job beside Ghostscript alone
// (compressiondocument.cpp), the peers (compressionpeers.cpp) and the tables and targets
// (compressionreport.cpp).
namespace CompressionBench {

// Everything the bench prints goes here.
extern QTextStream out;

struct Mode
{
    QString name;
    CompressionSettings settings;
};

// The typical documents by file name; the first four are mostly pictures.
extern const QStringList pictureDocuments;
extern const QStringList typicalDocuments;

// One way of shrinking a document: the job's or a peer's.
struct Way
{
    QString name;
    QString path;  // the copy it wrote
    bool ran = false; // it wrote a copy; the job without one kept nothing, and `why` stays empty
    QString why;      // when a peer did not run, failed or wrote nothing
    qint64 size = 0;
    double ratio = 1.0;
    double cpuSeconds = 0;
    std::optional<double> lowest; // over all pages; unset when not measured
    QString similarityNote;
};

struct FileSummary
{
    QString label;
    qint64 pages = 0;
    bool reduced = false;
    double ratio = 1.0;
    std::optional<double> jobCpu;  // the process's, every thread and child, as the program checks
    std::optional<double> jobWall; // with every candidate checked
    std::optional<double> checkCpu;
    std::optional<double> ghostscriptCpu;
    QStringList problems;
    // With --peers: the job, ocrmypdf and Ghostscript's ebook preset, in that order.
    QString name; // the file's name without .pdf
    QList<Way> ways;
};

// --- compressiondocument.cpp

// One document's job with every candidate checked, its choice judged, and Ghostscript alone on
// the source; with `peers`, the peers beside it. Prints as it goes. `password` opens a locked
// document (and Ghostscript alone is given it unlocked).
FileSummary benchmark(const Document &document, const Mode &mode, const QString &home, int index,
                      bool peers, const Password &password);

// The typical set, written by make_typical_documents.py beside this source; empty on failure.
QList<Document> typicalSet(const QString &folder);

// --- compressionpeers.cpp

// ocrmypdf and Ghostscript's ebook preset on the source, and every page of their copies and of
// the job's kept copy (which must still be on disk) rendered beside the source's. `jobCpu` is
// the job's, as the program runs it.
QList<Way> comparePeers(const Document &document, const CompressionResult &result, double jobCpu,
                        qint64 sourceSize, const QString &folder);

// Every page of every copy beside the same page of the source at 100 dpi, each source page
// rendered once; sets each way's lowest similarity. A copy page of another pixel size is scaled
// to the source's (Ghostscript may round a box by a point), and counted in the note.
void measureSimilarity(const QString &sourcePath, const QList<Way *> &ways);

// --- compressionreport.cpp

double median(const QList<double> &values);
QString bytes(qint64 size);
QString seconds(double value);
QString percentText(double fraction);
QString verdictName(const CandidateReport &report);
QString wayRow(const Way &way);

// The job's lowest similarity: the source's own when it kept nothing.
double lowestOrSource(const Way &way);

// The table of the job beside its peers and the targets that go with it; false when one is missed.
bool peerTargets(const QList<FileSummary> &summaries,
                 const std::function<void(const QString &, bool, const QString &)> &target);

} // namespace CompressionBench
