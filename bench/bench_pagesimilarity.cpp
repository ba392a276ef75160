// What the page comparison costs in place and with the one-pixel search, on every page of real
// documents against Ghostscript's copy of them: milliseconds per page for the render and both
// comparisons, the lowest similarity each gives and the pages each would refuse. Also the
// search's worst case, each source page against the copy's next page, where no block matches.
// The search should cost at most half of a page's render on a faithful copy (median); exits 1
// when it does not.
//
//   bench_pagesimilarity file.pdf ...

#include "benchstats.h"
#include "engine/check/pagesimilarity.h"
#include "engine/check/qualitybounds.h"
#include "engine/pdf/pdffile.h"
#include "engine/pdf/pdfpages.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <memory>

using PageSimilarity::Alignment;

namespace {

constexpr double dpi = 72;
constexpr int runs = 3;
constexpr double searchShareLimit = 0.5; // of a page's render

QTextStream out(stdout);

bool ghostscriptCopy(const QString &input, const QString &output)
{
    QProcess gs;
    gs.start(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                                    QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
                                    QStringLiteral("-sOutputFile=") + output, input});
    // Waits up to ten minutes. The wait also fails when gs cannot be started, and the exit code
    // means something only after a normal exit, so it is tested last.
    return gs.waitForFinished(600000) && gs.exitStatus() == QProcess::NormalExit && gs.exitCode() == 0;
}

// The least of `runs` timings of `work`, in milliseconds.
double fastestMs(const std::function<void()> &work)
{
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        // The first run sets the figure, since the initial 0 would win each minimum. Other work on
        // the machine mostly lengthens a run, so the least is nearest the true cost.
        best = run == 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
}

struct Totals
{
    // One figure per compared page, except that worstMs gets one only when the preceding source
    // image has the size of the copy's page.
    QList<double> renderMs, exactMs, movedMs, worstMs;
    double lowestExact = 1, lowestMoved = 1;
    int refusedExact = 0;
    QList<int> refusedMoved; // page numbers
};

void comparePages(const poppler::document &source, const poppler::document &copy, Totals &totals)
{
    QImage previous;
    for (int index = 0; index < source.pages(); ++index) {
        const std::unique_ptr<poppler::page> original(source.create_page(index));
        const std::unique_ptr<poppler::page> redrawn(copy.create_page(index));
        // A page that cannot be made in either document adds nothing to the totals, and `previous`
        // stays at the last page compared.
        if (!original || !redrawn)
            continue;
        QImage expected, actual;
        // Both documents are drawn in one timing, hence the halving: 30 ms for the pair counts as
        // 15 ms. The source goes first because its image size is handed to the copy's render.
        totals.renderMs.append(fastestMs([&] {
            expected = PdfPages::render(*original, dpi, QImage::Format_Grayscale8);
            actual = PdfPages::render(*redrawn, dpi, QImage::Format_Grayscale8, QRect(QPoint(), expected.size()));
        }) / 2);
        double exact = 0, moved = 0;
        // The work runs several times, so it assigns its result instead of adding to it; the
        // totals are updated once, after the timings.
        totals.exactMs.append(fastestMs([&] { exact = PageSimilarity::blockSimilarity(expected, actual); }));
        totals.movedMs.append(fastestMs(
            [&] { moved = PageSimilarity::blockSimilarity(expected, actual, Alignment::WithinOnePixel); }));
        totals.lowestExact = std::min(totals.lowestExact, exact);
        totals.lowestMoved = std::min(totals.lowestMoved, moved);
        totals.refusedExact += exact < QualityBounds::kPageSimilarity;
        if (moved < QualityBounds::kPageSimilarity)
            totals.refusedMoved.append(index + 1);
        // On the first page `previous` is still a null image, whose empty size rules the
        // comparison out. The similarity is dropped, as only the time matters here.
        if (previous.size() == actual.size())
            totals.worstMs.append(fastestMs(
                [&] { PageSimilarity::blockSimilarity(previous, actual, Alignment::WithinOnePixel); }));
        previous = expected;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        out << "usage: bench_pagesimilarity file.pdf ..." << Qt::endl;
        return 2;
    }
    QTemporaryDir dir;
    QList<double> searchShares;
    for (const QString &file : files) {
        const QString copyPath = dir.filePath(QFileInfo(file).fileName());
        const std::unique_ptr<poppler::document> source = PdfFile::open(file);
        // Ghostscript runs only once the source has opened. A file failing either step adds no
        // share to the final median.
        if (!source || !ghostscriptCopy(file, copyPath)) {
            out << QFileInfo(file).fileName() << ": no Ghostscript copy" << Qt::endl;
            continue;
        }
        const std::unique_ptr<poppler::document> copy = PdfFile::open(copyPath);
        Totals totals;
        comparePages(*source, *copy, totals);
        const double render = Spread::of(totals.renderMs).median;
        // The search is charged only for what it adds to the comparison in place. With medians of
        // 10 ms to render, 1 ms in place and 4 ms with the search, the share is 3 / 10 = 0.3. A
        // render median of 0 gives a share of 0 instead of a division by zero.
        const double search = Spread::of(totals.movedMs).median - Spread::of(totals.exactMs).median;
        searchShares.append(render > 0 ? search / render : 0);
        out << QFileInfo(file).fileName() << ", " << totals.renderMs.size() << " pages, ms per page:\n"
            << "  render (one document)   " << Spread::of(totals.renderMs).text(QString(), 2) << "\n"
            << "  compare in place        " << Spread::of(totals.exactMs).text(QString(), 2) << "\n"
            << "  compare within 1 px     " << Spread::of(totals.movedMs).text(QString(), 2) << "\n"
            << "  within 1 px, no match   " << Spread::of(totals.worstMs).text(QString(), 2) << "\n"
            << "  lowest similarity in place " << totals.lowestExact << ", within 1 px " << totals.lowestMoved
            << "; pages refused " << totals.refusedExact << " -> " << totals.refusedMoved.size();
        // Page numbers rise without repeats, so only the first opens the bracket: pages 3 and 7
        // print as "(page 3, 7)".
        for (const int page : totals.refusedMoved)
            out << (page == totals.refusedMoved.first() ? " (page " : ", ") << page;
        out << (totals.refusedMoved.isEmpty() ? "" : ")") << Qt::endl;
    }
    // Each document weighs the same whatever its page count, and one costly document need not fail
    // the run: shares of 0.2, 0.3 and 0.9 give 0.3, within the limit.
    const double share = Spread::of(searchShares).median;
    const bool met = share <= searchShareLimit;
    out << "\nthe search's cost over a page's render, median over " << searchShares.size() << " documents: "
        << share << (met ? " (met)" : " (MISSED)") << Qt::endl;
    return met ? 0 : 1;
}
