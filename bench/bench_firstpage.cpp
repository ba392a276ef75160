// How quickly a dropped document's first page is ready: measuring it and rendering the window's
// 600-pixel image in this process, against a whole `pdftoppm -f 1 -l 1 -scale-to 600 -png` run on
// the same file. The in-process time should not exceed the tool's (ratio at most 1.0), and a
// 1,000-page document should show its first page as fast as a one-page one.
// Prints medians; the bench set is generated unless files are named on the command line.
//
//   bench_firstpage [file.pdf ...]

#include "benchdocuments.h"
#include "benchstats.h"
#include "engine/pdf/pdfpages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int runs = 7;
const QSize windowImage(600, 600);

QTextStream out(stdout);



// What the window does with a dropped file before its page is on screen.
double inProcessMs(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    const QImage page = PdfPages::readFirstPage(path, windowImage).image;
    const double elapsed = clock.nsecsElapsed() / 1e6;
    return page.isNull() ? -1 : elapsed;
}

double pdftoppmMs(const QString &path, const QString &prefix)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-scale-to"), QString::number(windowImage.width()),
                QStringLiteral("-png"), path, prefix});
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid()) {
        out << "bench_firstpage: no temporary folder\n";
        return 1;
    }
    const QList<Document> documents = benchDocuments(app.arguments().mid(1), folder.path());
    if (documents.isEmpty()) {
        out << "bench_firstpage: the bench set could not be written\n";
        return 1;
    }
    const QString prefix = folder.filePath(QStringLiteral("out"));

    out << QStringLiteral("First page at %1x%2, median of %3 runs (in process: measure + render; "
                          "pdftoppm: whole process)\n")
               .arg(windowImage.width())
               .arg(windowImage.height())
               .arg(runs);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("document"), -22)
               .arg(QStringLiteral("pages"), 6)
               .arg(QStringLiteral("in process"), 12)
               .arg(QStringLiteral("pdftoppm"), 10)
               .arg(QStringLiteral("ratio"), 7)
               .arg(QStringLiteral("<= 1.0"));

    bool allMet = true;
    QList<double> singlePageMs;
    QList<double> longestMs;
    for (const Document &document : std::as_const(documents)) {
        const std::optional<PdfPages::Measure> size = PdfPages::measure(document.path);
        if (!size) {
            out << document.label << ": not a readable PDF\n";
            allMet = false;
            continue;
        }
        QList<double> inProcess;
        QList<double> tool;
        // Alternated, so both sides see the same state of the file cache and the machine.
        for (int run = 0; run < runs; ++run) {
            inProcess.append(inProcessMs(document.path));
            tool.append(pdftoppmMs(document.path, prefix));
        }
        if (*std::min_element(inProcess.cbegin(), inProcess.cend()) < 0
            || *std::min_element(tool.cbegin(), tool.cend()) < 0) {
            out << document.label << ": rendering failed\n";
            allMet = false;
            continue;
        }
        const Spread ownSpread = Spread::of(inProcess);
        const double own = ownSpread.median;
        const double reference = Spread::of(tool).median;
        const double ratio = own / reference;
        const bool met = ratio <= 1.0;
        allMet = allMet && met;
        if (size->pageCount == 1)
            singlePageMs.append(own);
        else if (size->pageCount >= 1000)
            longestMs.append(own);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(document.label, -22)
                   .arg(size->pageCount, 6)
                   .arg(ownSpread.text(QStringLiteral(" ms")), 36)
                   .arg(QStringLiteral("%1 ms").arg(reference, 0, 'f', 1), 10)
                   .arg(ratio, 7, 'f', 2)
                   .arg(met ? QStringLiteral("yes") : QStringLiteral("NO"));
        out.flush();
    }

    // A long document's first page against the fastest one-page document of the set.
    if (!singlePageMs.isEmpty() && !longestMs.isEmpty()) {
        const double one = *std::min_element(singlePageMs.cbegin(), singlePageMs.cend());
        const double many = *std::max_element(longestMs.cbegin(), longestMs.cend());
        out << QStringLiteral("1,000+ pages vs one page (in process): %1 ms vs %2 ms, ratio %3\n")
                   .arg(many, 0, 'f', 1)
                   .arg(one, 0, 'f', 1)
                   .arg(many / one, 0, 'f', 2);
    }
    out << (allMet ? "All ratios at most 1.0\n" : "Some ratio above 1.0\n");
    return allMet ? 0 : 1;
}
