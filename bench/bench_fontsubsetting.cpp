// TrueType and OpenType subsetting on real documents: per FILE, the programs subset, their stored
// bytes before and after, the time the rule takes (reading the contents included), and the check
// of the written copy against the source with every page rendered. Prints the first notes of
// programs that stayed. Usage: bench_fontsubsetting FILE...

#include "engine/check/faithfulnesscheck.h"
#include "engine/fonts/fontprogram.h"
#include "engine/fonts/fontsubsetting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

namespace {

// What the document's TrueType and OpenType programs store.
qint64 programBytes(QPDF &pdf)
{
    qint64 bytes = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            continue;
        for (const char *key : {"/FontFile2", "/FontFile3"}) {
            QPDFObjectHandle program = object.getKey(key);
            if (program.isStream() && (key[9] == '2' || program.getDict().getKey("/Subtype").isNameAndEquals("/OpenType")))
                bytes += FontProgram::storedSize(program);
        }
    }
    return bytes;
}

int run(const QString &path, const QString &copy)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(path).constData());
    const qint64 before = programBytes(pdf);
    QElapsedTimer timer;
    timer.start();
    const FontChanges changes = FontSubsetting::subset(pdf, nullptr);
    const qint64 elapsed = timer.elapsed();
    QPDFWriter writer(pdf, QFile::encodeName(copy).constData());
    writer.setCompressStreams(false);
    writer.write();
    FaithfulnessCheck::Options options;
    options.origin = FaithfulnessCheck::Origin::Redrawn;
    options.renderEveryPage = true;
    const FaithfulnessCheck::Finding finding =
        FaithfulnessCheck::check(*FaithfulnessCheck::Source::read(path), copy, options);
    std::printf("%s: %d programs subset, %lld -> %lld bytes (%.1f %%); all TrueType/OpenType programs %lld -> %lld;"
                " %lld ms; check: %s\n",
                qPrintable(QFileInfo(path).fileName()), changes.fonts, qint64(changes.bytesBefore),
                qint64(changes.bytesAfter), changes.bytesBefore ? 100.0 * changes.bytesAfter / changes.bytesBefore : 100.0,
                before, programBytes(pdf), elapsed,
                finding.verdict == FaithfulnessCheck::Verdict::Faithful ? "faithful" : qPrintable(finding.description()));
    for (const QString &note : changes.notes)
        std::printf("    %s\n", qPrintable(note));
    return finding.verdict == FaithfulnessCheck::Verdict::Faithful ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    int status = 0;
    for (const QString &path : app.arguments().mid(1)) {
        try {
            status |= run(path, dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".pdf")));
        } catch (const std::exception &error) {
            std::printf("%s: %s\n", qPrintable(path), error.what());
            status = 1;
        }
    }
    return status;
}
