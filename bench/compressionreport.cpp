/*
 * Formats benchmark results as text and judges the first way of each document, headed "automatic",
 * against ocrmypdf and Ghostscript. The small formatters build table cells, while peerTargets
 * prints the side-by-side table, gathers ratios, similarities and CPU times in one pass over the
 * summaries, and then judges targets (d) to (h). A Way that did not run has two meanings
 * throughout: with a reason in `why` it failed, and with an empty `why` it kept nothing, so the
 * source stands as the result.
 */
#include "compressionbench.h"

#include "benchstats.h"

#include <QLocale>

namespace CompressionBench {
namespace {

// These three limits are also spelled out in the target texts of peerTargets, so a changed value
// needs its text changed too.
constexpr double similarityFloor = 0.98;
constexpr double typicalMedianLimit = 0.30;
constexpr double pictureCpuLimit = 0.25; // of ocrmypdf's

} // namespace

QTextStream out(stdout);

// Matched against FileSummary::name, not its label. A name that is in neither this list nor
// typicalDocuments is judged as an "other" document under (h).
const QStringList pictureDocuments{QStringLiteral("colour-scan"), QStringLiteral("grey-scan"),
                                   QStringLiteral("photo-brochure"), QStringLiteral("slide-deck")};
// Must stay below pictureDocuments, because globals in one file are initialised in the order they
// are defined. The added office-report counts towards the median in (f) but is neither a picture
// nor an "other" document.
const QStringList typicalDocuments = pictureDocuments + QStringList{QStringLiteral("office-report")};

double median(const QList<double> &values)
{
    return Spread::of(values).median;
}

QString bytes(qint64 size)
{
    // The fixed locale keeps the grouping the same on every machine: 1234567 gives 1,234,567.
    return QLocale(QLocale::English).toString(size);
}

QString seconds(double value)
{
    return QString::number(value, 'f', 3);
}

QString percentText(double fraction)
{
    // A fraction of 0.256 gives "25.6 %".
    return QString::number(fraction * 100, 'f', 1) + QStringLiteral(" %");
}

// Being skipped outranks being outgrown, and both outrank the verdict, so a verdict shows only for
// a candidate that was neither.
QString verdictName(const CandidateReport &report)
{
    if (report.skipped)
        return QStringLiteral("not run: %1").arg(report.why);
    if (report.outgrown)
        return QStringLiteral("stopped, outgrown");
    switch (report.verdict) {
    case CandidateReport::Verdict::Faithful:
        return QStringLiteral("faithful");
    case CandidateReport::Verdict::NotFaithful:
        return QStringLiteral("NOT faithful (%1)").arg(report.why);
    case CandidateReport::Verdict::Unchecked:
        break;
    }
    return QStringLiteral("unchecked");
}

QString wayRow(const Way &way)
{
    // leftJustified pads but does not cut, so a name longer than 18 characters pushes the later
    // columns to the right.
    QString row = QStringLiteral("    ") + way.name.leftJustified(18);
    if (!way.ran && way.why.isEmpty()) {
        // The job kept nothing: the source stays as it is.
        row += QStringLiteral("kept nothing").rightJustified(14) + QStringLiteral("1.000").rightJustified(8)
            + QStringLiteral("1.0000").rightJustified(9);
    } else if (!way.ran) {
        // A failed way has no figures to show: its reason takes the place of the columns, and the
        // CPU time and similarity note below are left out.
        return row + way.why;
    } else {
        // Without a measured similarity the column shows "-", which keeps it apart from a real
        // 0.0000.
        row += bytes(way.size).rightJustified(14) + QString::number(way.ratio, 'f', 3).rightJustified(8)
            + (way.lowest ? QString::number(*way.lowest, 'f', 4) : QStringLiteral("-")).rightJustified(9);
    }
    row += seconds(way.cpuSeconds).rightJustified(10);
    if (!way.similarityNote.isEmpty())
        row += QStringLiteral("   ") + way.similarityNote;
    return row;
}

// Gives a similarity that can be compared in every state: 1.0 when the source was kept, since it
// equals itself, and 0.0 when the way failed or nothing was measured, so that both of these fall
// below similarityFloor.
double lowestOrSource(const Way &way)
{
    if (!way.ran)
        return way.why.isEmpty() ? 1.0 : 0.0;
    return way.lowest.value_or(0.0);
}

QString wayCell(const Way &way)
{
    if (!way.ran && !way.why.isEmpty())
        return QStringLiteral("failed").leftJustified(23);
    // The widths 6, 6 and 9 with two spaces make 23 characters, the same as a "failed" cell; the
    // two spaces added between cells bring this to the 25 of the headings. A way that ran without
    // a similarity shows "-" rather than the 0.0 of lowestOrSource.
    return QStringLiteral("%1 %2 %3")
        .arg(QString::number(way.ratio, 'f', 3), 6)
        .arg(way.ran && !way.lowest ? QStringLiteral("-") : QString::number(lowestOrSource(way), 'f', 4), 6)
        .arg(seconds(way.cpuSeconds), 9)
        .leftJustified(23);
}

// Returns false once a judged target is missed. A target that could not be measured is printed as
// such and leaves the result alone, so true can also mean that little or nothing was judged.
bool peerTargets(const QList<FileSummary> &summaries,
                 const std::function<void(const QString &, bool, const QString &)> &target)
{
    out << "Beside the peers: ratio, lowest page similarity, CPU s" << Qt::endl
        << "  " << QStringLiteral("document").leftJustified(22) << QStringLiteral("automatic").leftJustified(25)
        << QStringLiteral("ocrmypdf -O3").leftJustified(25) << QStringLiteral("gs /ebook") << Qt::endl;
    for (const FileSummary &file : summaries) {
        // Ways are read by position in the order of the headings: automatic, ocrmypdf,
        // Ghostscript. A document without exactly three is left out here and in the pass below.
        if (file.ways.size() != 3)
            continue;
        // Cutting the label to 21 characters leaves at least one space in its 22-wide column.
        out << "  " << file.label.left(21).leftJustified(22) << wayCell(file.ways.at(0)) << "  "
            << wayCell(file.ways.at(1)) << "  " << wayCell(file.ways.at(2)) << Qt::endl;
    }
    out << Qt::endl;

    QStringList largerThanOcr, unlike, unlikeOthers, ocrMissing;
    QStringList ratioDetails;
    QList<double> typicalRatios;
    double ourPictureCpu = 0, ocrPictureCpu = 0;
    int pictures = 0, picturesBesideOcr = 0, others = 0;
    for (const FileSummary &file : summaries) {
        if (file.ways.size() != 3)
            continue;
        const Way &ours = file.ways.at(0);
        const Way &ocr = file.ways.at(1);
        const bool picture = pictureDocuments.contains(file.name);
        if (typicalDocuments.contains(file.name))
            typicalRatios.append(ours.ratio);
        if (picture) {
            ++pictures;
            // Checked before the ocrmypdf test below, because (e) concerns our own copy and holds
            // whether or not there is a peer to compare with.
            if (lowestOrSource(ours) < similarityFloor)
                unlike << QStringLiteral("%1 %2").arg(file.name, QString::number(lowestOrSource(ours), 'f', 4));
            if (!ocr.ran) {
                ocrMissing << file.name;
                // Skips the ratio and CPU sums, so that (d) and (g) compare both tools over the
                // same documents.
                continue;
            }
            ++picturesBesideOcr;
            ratioDetails << QStringLiteral("%1 %2 vs %3").arg(file.name, QString::number(ours.ratio, 'f', 4),
                                                               QString::number(ocr.ratio, 'f', 4));
            if (ours.ratio > ocr.ratio)
                largerThanOcr << file.name;
            ourPictureCpu += ours.cpuSeconds;
            ocrPictureCpu += ocr.cpuSeconds;
        } else if (!typicalDocuments.contains(file.name)) {
            ++others;
            // Only a kept copy is judged here, so a failed run does not count against (h), whereas
            // for a picture document it does count against (e).
            if (ours.ran && lowestOrSource(ours) < similarityFloor)
                unlikeOthers << QStringLiteral("%1 %2").arg(file.label, QString::number(lowestOrSource(ours), 'f', 4));
        }
    }

    bool met = true;
    const auto judge = [&](const QString &what, bool ok, const QString &detail) {
        // The callback runs before `met` is updated, so each judged target is reported even after
        // an earlier one was missed.
        target(what, ok, detail);
        met = met && ok;
    };
    const auto notMeasured = [](const QString &what, const QString &why) {
        out << "target " << what << ": not measured (" << why << ")" << Qt::endl;
    };
    const QString missingOcr = ocrMissing.isEmpty()
        ? QString()
        : QStringLiteral("; ocrmypdf gave nothing on ") + ocrMissing.join(QStringLiteral(", "));

    const QString ratioTarget = QStringLiteral("(d) picture documents: ratio <= ocrmypdf's");
    if (picturesBesideOcr == 0)
        notMeasured(ratioTarget, pictures == 0 ? QStringLiteral("no picture document")
                                               : QStringLiteral("ocrmypdf gave no copy") + missingOcr);
    else
        judge(ratioTarget, largerThanOcr.isEmpty(),
              (largerThanOcr.isEmpty() ? QString()
                                       : QStringLiteral("larger on ") + largerThanOcr.join(QStringLiteral(", ")) + QStringLiteral("; "))
                  + ratioDetails.join(QStringLiteral(", ")) + missingOcr);

    const QString likeTarget = QStringLiteral("(e) picture documents: lowest page similarity >= 0.98");
    if (pictures == 0)
        notMeasured(likeTarget, QStringLiteral("no picture document"));
    else
        judge(likeTarget, unlike.isEmpty(), unlike.join(QStringLiteral(", ")));

    const QString medianTarget = QStringLiteral("(f) median ratio over the five typical documents <= 0.30");
    // With fewer than five ratios the median would describe another set of documents, so it is not
    // judged.
    if (typicalRatios.size() < typicalDocuments.size())
        notMeasured(medianTarget, QStringLiteral("%1 of the five given").arg(typicalRatios.size()));
    else
        judge(medianTarget, median(typicalRatios) <= typicalMedianLimit,
              QString::number(median(typicalRatios), 'f', 3));

    const QString cpuTarget = QStringLiteral("(g) CPU over the picture documents <= 0.25 x ocrmypdf's");
    // The second test also keeps the division in the detail text from dividing by zero.
    if (picturesBesideOcr == 0 || ocrPictureCpu <= 0)
        notMeasured(cpuTarget, QStringLiteral("ocrmypdf gave no copy") + missingOcr);
    else
        judge(cpuTarget, ourPictureCpu <= pictureCpuLimit * ocrPictureCpu,
              QStringLiteral("%1 s against %2 s, %3 x over %4 documents%5")
                  .arg(seconds(ourPictureCpu), seconds(ocrPictureCpu),
                       QString::number(ourPictureCpu / ocrPictureCpu, 'f', 3))
                  .arg(picturesBesideOcr)
                  .arg(missingOcr));

    const QString otherTarget = QStringLiteral("(h) other documents: a kept copy's lowest page similarity >= 0.98");
    if (others == 0)
        notMeasured(otherTarget, QStringLiteral("no other document"));
    else
        judge(otherTarget, unlikeOthers.isEmpty(), unlikeOthers.join(QStringLiteral(", ")));
    return met;
}

} // namespace CompressionBench
