// One font rewrite on real documents: bench_fontrewrites RULE [--check] [--keep FOLDER] FILE...
// Prints, per document, the fonts it changed, the program bytes they stored before and after,
// the document written with and without it, and the rule's time: wall clock, its own processor
// time and that of the children it ran. With --check, the copy is also judged as a redrawn copy
// (every page's text and render), every page's text is compared exactly, and the pixels that
// differ by more than a few grey levels at 100 dpi are counted. Exits 1 when a check fails.
// With --keep, each document is left in FOLDER as NAME.plain.pdf and NAME.copy.pdf, written alike
// without and with the rule, for a closer look.
// Rules: type1 (Type 1 programs to CFF), merge (the CFF subsets of one font merged), subset
// (whole TrueType programs subset), all (the three in turn, as the lossless pass runs them). For
// merge and all, identical streams are stored once on both sides first, as the pass does.

#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/fontchanges.h"
#include "engine/fonts/fontrewrites.h"
#include "engine/fonts/fontsubsetting.h"
#include "engine/fonts/subsetmerging.h"
#include "engine/fonts/type1conversion.h"
#include "engine/job/stageclock.h"
#include "engine/rewrite/identicalstreams.h"
#include "engine/pdf/pdfpages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Rule
{
    // As the pass does: the stored copies of one program are first stored once, on both sides.
    bool identicalStreamsFirst = false;
    std::function<FontChanges(QPDF &)> apply;
};

FontChanges allRules(QPDF &pdf)
{
    const FontRewrites::Report report = FontRewrites::rewrite(pdf, nullptr);
    std::printf("  %s\n", qPrintable(report.summary()));
    // Summed, so that a program converted and then merged counts twice: the line above has each.
    FontChanges all;
    for (const FontChanges *rule : {&report.converted, &report.merged, &report.subset}) {
        all.fonts += rule->fonts;
        all.bytesBefore += rule->bytesBefore;
        all.bytesAfter += rule->bytesAfter;
        all.notes += rule->notes;
    }
    return all;
}

const QMap<QString, Rule> &rules()
{
    static const QMap<QString, Rule> all = {
        {QStringLiteral("type1"), {false, [](QPDF &pdf) { return Type1Conversion::convert(pdf, nullptr); }}},
        {QStringLiteral("merge"), {true, [](QPDF &pdf) { return SubsetMerging::merge(pdf, nullptr); }}},
        {QStringLiteral("subset"), {false, [](QPDF &pdf) { return FontSubsetting::subset(pdf, nullptr); }}},
        {QStringLiteral("all"), {true, allRules}},
    };
    return all;
}

// Written as the lossless pass writes: streams as they are stored, in object streams.
qint64 written(QPDF &pdf, const QString &path)
{
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(false);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setStaticID(true);
    writer.write();
    return QFileInfo(path).size();
}

struct PageDifferences
{
    int textPages = 0;      // pages whose text differs
    double worstPixels = 0; // the largest share of a page's pixels that differ
};

PageDifferences comparePages(const QString &sourcePath, const QString &copyPath)
{
    PageDifferences differences;
    const std::unique_ptr<poppler::document> source(
        poppler::document::load_from_file(QFile::encodeName(sourcePath).toStdString()));
    const std::unique_ptr<poppler::document> copy(
        poppler::document::load_from_file(QFile::encodeName(copyPath).toStdString()));
    if (!source || !copy || source->pages() != copy->pages())
        return {-1, 1};
    for (int index = 0; index < source->pages(); ++index) {
        const std::unique_ptr<poppler::page> a(source->create_page(index));
        const std::unique_ptr<poppler::page> b(copy->create_page(index));
        if (a->text().to_utf8() != b->text().to_utf8())
            ++differences.textPages;
        const QImage ra = PdfPages::render(*a, 100, QImage::Format_Grayscale8);
        const QImage rb = PdfPages::render(*b, 100, QImage::Format_Grayscale8);
        if (ra.size() != rb.size() || ra.isNull()) {
            differences.worstPixels = 1;
            continue;
        }
        qint64 differing = 0;
        for (int y = 0; y < ra.height(); ++y) {
            const uchar *la = ra.constScanLine(y);
            const uchar *lb = rb.constScanLine(y);
            for (int x = 0; x < ra.width(); ++x)
                differing += qAbs(int(la[x]) - int(lb[x])) > 8;
        }
        differences.worstPixels = qMax(differences.worstPixels, double(differing) / (ra.width() * ra.height()));
    }
    return differences;
}

// Judges the copy; false when it fails.
bool check(const QString &sourcePath, const QString &copyPath)
{
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    const FaithfulnessCheck::Finding finding =
        FaithfulnessCheck::check(*FaithfulnessCheck::Source::read(sourcePath), copyPath, options);
    const PageDifferences differences = comparePages(sourcePath, copyPath);
    std::printf("  check: %s, lowest similarity %.4f; pages whose text differs %d; worst page %.4f %% "
                "of pixels differ\n",
                finding.verdict == FaithfulnessCheck::Verdict::Faithful ? "faithful"
                                                                        : qPrintable(finding.description()),
                finding.lowestSimilarity, differences.textPages, differences.worstPixels * 100);
    return finding.verdict == FaithfulnessCheck::Verdict::Faithful && differences.textPages == 0;
}

// Applies the rule to one document; false when its check fails.
bool run(const Rule &rule, const QString &path, bool checking, const QDir &folder)
{
    QPDF pdf;
    pdf.processFile(QFile::encodeName(path).constData());
    if (rule.identicalStreamsFirst)
        IdenticalStreams::merge(pdf, nullptr);
    const QString name = QFileInfo(path).completeBaseName();
    const QString plainPath = folder.filePath(name + QStringLiteral(".plain.pdf"));
    const QString copyPath = folder.filePath(name + QStringLiteral(".copy.pdf"));
    const qint64 plain = written(pdf, plainPath);
    QElapsedTimer clock;
    clock.start();
    const double self = processCpuSeconds();
    const double children = childrenCpuSeconds();
    const FontChanges changes = rule.apply(pdf);
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double selfUsed = processCpuSeconds() - self;
    const double childrenUsed = childrenCpuSeconds() - children;
    const qint64 copy = written(pdf, copyPath);
    std::printf("%s: %d fonts, programs %lld -> %lld bytes; document %lld -> %lld bytes (source %lld); "
                "%.2f s wall, %.2f s CPU, %.2f s CPU of children\n",
                qPrintable(QFileInfo(path).fileName()), changes.fonts, changes.bytesBefore, changes.bytesAfter,
                plain, copy, QFileInfo(path).size(), wall, selfUsed, childrenUsed);
    for (const QString &note : changes.notes)
        std::printf("  stayed: %s\n", qPrintable(note));
    return !checking || check(plainPath, copyPath);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool checking = arguments.removeAll(QStringLiteral("--check")) > 0;
    QString keep;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--keep")); at >= 0 && at + 1 < arguments.size()) {
        keep = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    if (arguments.size() < 2 || !rules().contains(arguments.constFirst())) {
        std::fprintf(stderr, "usage: bench_fontrewrites RULE [--check] [--keep FOLDER] FILE...\nrules: %s\n",
                     qPrintable(rules().keys().join(QStringLiteral(", "))));
        return 2;
    }
    const Rule rule = rules().value(arguments.takeFirst());
    const QTemporaryDir temporary;
    const QDir folder(keep.isEmpty() ? temporary.path() : keep);
    bool allFaithful = true;
    for (const QString &path : arguments)
        allFaithful = run(rule, path, checking, folder) && allFaithful;
    return allFaithful ? 0 : 1;
}
