/*
 * Runs two other tools on the source and measures how closely their copies, and the job's own,
 * still look like it. `comparePeers` builds three `Way` records, with `runPeer` starting each tool
 * and filling in its size, ratio and CPU time or the reason it failed. `measureSimilarity` then
 * completes the records in place by rendering pages of source and copies together. The copies must
 * stay on disk until that is done, so the peers' folder is removed last.
 */
#include "compressionbench.h"

#include "engine/check/pagesimilarity.h"
#include "engine/pdf/pdfpages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace CompressionBench {
namespace {

// Points are 1/72 inch, so at this resolution a page of 612 x 792 pt becomes 850 x 1,100 pixels.
constexpr double similarityDpi = 100;
// One hour in milliseconds, 3,600,000; the message for a stopped peer divides by 60,000 to print
// 60 minutes.
constexpr int peerTimeoutMs = 60 * 60 * 1000;

// Null covers both a file that does not open and one that asks for a password, as none is passed
// here.
std::unique_ptr<poppler::document> openPdf(const QString &path)
{
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!document || document->is_locked())
        return nullptr;
    return document;
}

// Page `index` in grey at 100 dpi, antialiased as a viewer shows it; null when it does not render.
QImage renderGrey(const poppler::document &document, int index)
{
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page)
        return {};
    return PdfPages::render(*page, similarityDpi, QImage::Format_Grayscale8);
}

// The last lines a tool printed, for saying why it failed.
QString lastLines(const QByteArray &printed, int count)
{
    QStringList lines = QString::fromLocal8Bit(printed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    // `SkipEmptyParts` drops empty lines only; those of blanks alone become empty by the trimming
    // and are removed here, so they do not use up `count`.
    lines.removeAll(QString());
    // Starts at 0 when there are fewer lines than asked for; with five lines and a count of 3 it
    // starts at index 2.
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QStringLiteral(" | "));
}

// Runs a peer that writes `output` from the source; its CPU is that of its whole process tree,
// which the children's usage holds once every descendant has been waited for.
Way runPeer(const QString &name, const QString &program, const QStringList &arguments,
            const QString &output, qint64 sourceSize)
{
    // Every early return leaves `ran` false and gives the reason in `why`.
    Way way;
    way.name = name;
    // Set before anything has run, so a path alone does not mean that a copy exists; `ran` tells
    // that.
    way.path = output;
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        way.why = QStringLiteral("%1 is not installed").arg(program);
        return way;
    }
    QProcess process;
    const double cpuBefore = childrenCpuSeconds();
    process.start(executable, arguments);
    if (!process.waitForStarted(30000)) {
        way.why = QStringLiteral("did not start: %1").arg(process.errorString());
        return way;
    }
    if (!process.waitForFinished(peerTimeoutMs)) {
        process.kill();
        // Waits without limit after the kill, so that the process has ended before its `QProcess`
        // is destroyed and the next peer starts.
        process.waitForFinished(-1);
        way.why = QStringLiteral("still running after %1 minutes, stopped").arg(peerTimeoutMs / 60000);
        return way;
    }
    // Read only after the wait, because a child's time is added to the total when it has been
    // waited for.
    way.cpuSeconds = childrenCpuSeconds() - cpuBefore;
    // Standard output is put last, so `lastLines` takes from it first and reaches back into the
    // error output only when it has too few lines.
    const QByteArray printed = process.readAllStandardError() + process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        way.why = QStringLiteral("%1 (exit code %2): %3")
                      .arg(process.exitStatus() == QProcess::NormalExit ? QStringLiteral("failed")
                                                                         : QStringLiteral("crashed"))
                      .arg(process.exitCode())
                      .arg(lastLines(printed, 3));
        return way;
    }
    way.size = QFileInfo(output).size();
    // A missing file has size 0 too, so this catches a tool that reports success without writing
    // anything.
    if (way.size <= 0) {
        way.why = QStringLiteral("wrote nothing: %1").arg(lastLines(printed, 3));
        return way;
    }
    way.ran = true;
    way.ratio = double(way.size) / double(sourceSize);
    return way;
}

} // namespace

void measureSimilarity(const QString &sourcePath, const QList<Way *> &ways)
{
    const std::unique_ptr<poppler::document> source = openPdf(sourcePath);
    // Working state for one copy. It owns the opened document but only borrows `way`, which
    // belongs to the caller and must outlive the call.
    struct Copy
    {
        Way *way;
        std::unique_ptr<poppler::document> document;
        double lowest = 1;
        int lowestPage = -1;
        int rescaled = 0;
    };
    std::vector<Copy> copies;
    for (Way *way : ways) {
        if (!way->ran || way->path.isEmpty())
            continue;
        // `lowest` stays unset here, as nothing could be measured. The two cases below set it to 0
        // instead: there the copy itself is at fault and should count as the worst result.
        if (!source) {
            way->similarityNote = QStringLiteral("the source does not open in Poppler");
            continue;
        }
        std::unique_ptr<poppler::document> copy = openPdf(way->path);
        if (!copy) {
            way->lowest = 0;
            way->similarityNote = QStringLiteral("the copy does not open in Poppler");
        } else if (copy->pages() != source->pages()) {
            way->lowest = 0;
            way->similarityNote = QStringLiteral("the copy has %1 pages, the source %2")
                                      .arg(copy->pages()).arg(source->pages());
        } else {
            copies.push_back({way, std::move(copy)});
        }
    }
    int sourceUnrendered = 0;
    // `copies` is empty whenever the source did not open, so testing it first also keeps the null
    // `source` from being used.
    for (int i = 0; !copies.empty() && i < source->pages(); ++i) {
        const QImage original = renderGrey(*source, i);
        if (original.isNull()) {
            ++sourceUnrendered;
            // Without an original there is nothing to compare with, so the page counts against no
            // copy and is only mentioned in the note.
            continue;
        }
        for (Copy &copy : copies) {
            QImage page = renderGrey(*copy.document, i);
            if (!page.isNull() && page.size() != original.size()) {
                page = page.scaled(original.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                ++copy.rescaled;
            }
            // A page that renders in the source but not in the copy counts as wholly different.
            const double similarity = page.isNull() ? 0.0 : PageSimilarity::blockSimilarity(original, page);
            // The test on `lowestPage` records the first compared page even when its similarity is
            // 1, which is not below the starting value. The strict comparison keeps the earliest
            // page among equals.
            if (copy.lowestPage < 0 || similarity < copy.lowest) {
                copy.lowest = similarity;
                copy.lowestPage = i;
            }
        }
    }
    for (Copy &copy : copies) {
        copy.way->lowest = copy.lowest;
        QStringList notes;
        // Pages are counted from 0 inside and from 1 in the note.
        if (copy.lowestPage >= 0)
            notes << QStringLiteral("lowest on page %1").arg(copy.lowestPage + 1);
        if (copy.rescaled > 0)
            notes << QStringLiteral("%1 pages of another pixel size scaled").arg(copy.rescaled);
        if (sourceUnrendered > 0)
            notes << QStringLiteral("%1 source pages did not render, left out").arg(sourceUnrendered);
        copy.way->similarityNote = notes.join(QStringLiteral(", "));
    }
}


QList<Way> comparePeers(const Document &document, const CompressionResult &result, double jobCpu,
                        qint64 sourceSize, const QString &folder)
{
    // When the job kept nothing, `ran` stays false and `why` empty, so `measureSimilarity` passes
    // over it.
    Way ours;
    ours.name = QStringLiteral("automatic");
    if (result.winner != CandidateKind::None) {
        ours.ran = true;
        ours.path = result.outputPath;
        ours.size = result.outputSize;
        ours.ratio = double(result.outputSize) / double(sourceSize);
    }
    ours.cpuSeconds = jobCpu;

    QDir().mkpath(folder);
    // The output path appears twice, once for the tool and once for `runPeer` to look at, and the
    // two must agree. `--skip-text` leaves pages that already have text without recognition
    // instead of failing on them, and `-j 1` keeps the tool to one worker.
    Way ocr = runPeer(QStringLiteral("ocrmypdf -O3"), QStringLiteral("ocrmypdf"),
                      {QStringLiteral("-O3"), QStringLiteral("--skip-text"), QStringLiteral("--output-type"),
                       QStringLiteral("pdf"), QStringLiteral("-j"), QStringLiteral("1"), document.path,
                       folder + QStringLiteral("/ocrmypdf.pdf")},
                      folder + QStringLiteral("/ocrmypdf.pdf"), sourceSize);
    // `-dNOPAUSE` and `-dBATCH` make Ghostscript go through all pages and quit; without them it
    // would wait for input until the time limit.
    Way ebook = runPeer(QStringLiteral("gs /ebook"), QStringLiteral("gs"),
                        {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                         QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
                         QStringLiteral("-dPDFSETTINGS=/ebook"),
                         QStringLiteral("-sOutputFile=") + folder + QStringLiteral("/ebook.pdf"), document.path},
                        folder + QStringLiteral("/ebook.pdf"), sourceSize);
    // Fills in the three local records through their addresses, so it must come before they are
    // printed and copied into the returned list.
    measureSimilarity(document.path, {&ours, &ocr, &ebook});

    out << "  beside the peers (lowest page similarity at 100 dpi in grey, over every page):" << Qt::endl
        << "    " << QStringLiteral("way").leftJustified(18) << QStringLiteral("bytes").rightJustified(14)
        << QStringLiteral("ratio").rightJustified(8) << QStringLiteral("lowest").rightJustified(9)
        << QStringLiteral("CPU s").rightJustified(10) << Qt::endl;
    for (const Way *way : {&ours, &ocr, &ebook})
        out << wayRow(*way) << Qt::endl;
    // From here on the peers' `path` values name deleted files; only their figures and notes can
    // still be used.
    QDir(folder).removeRecursively();
    return {ours, ocr, ebook};
}

} // namespace CompressionBench
