// Merging the CFF subsets of each font of real documents: programs and their bytes before and
// after, the written file's size with and without the merge, and the time the merge takes.
// With --check, the merged copy is checked against the copy without the merge, every page rendered.
// Usage: bench_subsetmerging [--check] [--out FOLDER] file.pdf...  (with --out, each merged copy is kept
// as FOLDER/<name>, and the copy without the merge as FOLDER/<name>.base.pdf, to render both).
#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/subsetmerging.h"
#include "engine/rewrite/identicalstreams.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <set>

#include <zlib.h>

namespace {

struct Programs
{
    int count = 0;
    qint64 bytes = 0;
};

// The Type1C programs the document's font descriptors point at, each counted once.
Programs type1cPrograms(QPDF &pdf)
{
    Programs programs;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            continue;
        QPDFObjectHandle file = object.getKey("/FontFile3");
        if (file.isStream() && file.getDict().getKey("/Subtype").isNameAndEquals("/Type1C")
            && seen.insert(file.getObjGen()).second) {
            ++programs.count;
            programs.bytes += qint64(file.getRawStreamData()->getSize());
        }
    }
    return programs;
}

qint64 written(QPDF &pdf, const QString &path)
{
    QPDFWriter writer(pdf, path.toLocal8Bit().constData());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(false);
    writer.write();
    return QFileInfo(path).size();
}

void run(const QString &path, const QString &outFolder, bool check)
{
    QTemporaryDir temporary;
    const QString folder = outFolder.isEmpty() ? temporary.path() : outFolder;
    const QString name = QFileInfo(path).fileName();
    QPDF base;
    base.setSuppressWarnings(true);
    base.processFile(path.toLocal8Bit().constData());
    IdenticalStreams::merge(base, nullptr);
    const qint64 baseSize = written(base, folder + "/" + name + ".base.pdf");

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.toLocal8Bit().constData());
    IdenticalStreams::merge(pdf, nullptr);
    const Programs before = type1cPrograms(pdf);
    QElapsedTimer timer;
    timer.start();
    const FontChanges changes = SubsetMerging::merge(pdf, nullptr);
    const qint64 ms = timer.elapsed();
    const qint64 mergedSize = written(pdf, folder + "/" + name);
    QPDF reread;
    reread.processFile((folder + "/" + name).toLocal8Bit().constData());
    const Programs after = type1cPrograms(reread);
    std::printf("%-28s programs %5d -> %5d  bytes %9lld -> %9lld  file %9lld -> %9lld (%.3f)  merged %d into %zu  "
                "%lld ms\n",
                qPrintable(name), before.count, after.count, before.bytes, after.bytes, baseSize, mergedSize,
                double(mergedSize) / double(baseSize), changes.fonts, changes.programs.size(), ms);
    for (const QString &note : changes.notes.mid(0, 5))
        std::printf("    %s\n", qPrintable(note));
    if (!check)
        return;
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    auto source = FaithfulnessCheck::Source::read(folder + "/" + name + ".base.pdf");
    const auto finding = FaithfulnessCheck::check(*source, folder + "/" + name, options);
    std::printf("    check: %s, %d pages rendered, lowest similarity %.4f\n",
                finding.verdict == FaithfulnessCheck::Verdict::Faithful ? "faithful" : qPrintable(finding.description()),
                finding.pagesRendered, finding.lowestSimilarity);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Pl_Flate::setCompressionLevel(Z_BEST_COMPRESSION);
    QStringList files = app.arguments().mid(1);
    QString out;
    const bool check = !files.isEmpty() && files.front() == "--check";
    if (check)
        files.removeFirst();
    if (files.size() > 1 && files.front() == "--out") {
        out = files.at(1);
        files = files.mid(2);
    }
    for (const QString &file : files)
        run(file, out, check);
    return 0;
}
