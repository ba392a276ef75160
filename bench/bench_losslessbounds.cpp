// The lossless pass on documents built to exhaust it: decompression bombs of a few KiB, pages of
// contents just under and over the pruning cap, and a stop raised while the pass is busy with
// them. Each case runs in a child process of its own; prints its time, the child's peak memory
// (building the document included) and the stop's delay; exits 1 when a child's peak reaches
// 512 MiB or a stop takes a second or more to act. Then times the pass on each FILE given.

#include "benchstats.h"
#include "engine/rewrite/losslesspass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

constexpr qint64 peakTarget = qint64(512) << 20;
constexpr qint64 stopTarget = 1000;

// zlib data of `prefix` then `unit` repeated `count` times; after a full flush the deflater keeps
// no history, so the repeats are packed once and copied.
QByteArray repeatedFlate(const QByteArray &prefix, const QByteArray &unit, int count, int level)
{
    z_stream zs{};
    deflateInit(&zs, level);
    auto pack = [&zs](const QByteArray &data) {
        QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        zs.avail_in = uInt(data.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FULL_FLUSH);
        out.truncate(out.size() - int(zs.avail_out));
        return out;
    };
    QByteArray stream = pack(prefix);
    const QByteArray packedUnit = pack(unit);
    deflateEnd(&zs);
    uLong adler = adler32(1, reinterpret_cast<const Bytef *>(prefix.constData()), uInt(prefix.size()));
    const uLong unitAdler = adler32(1, reinterpret_cast<const Bytef *>(unit.constData()), uInt(unit.size()));
    for (int i = 0; i < count; ++i) {
        stream += packedUnit;
        adler = adler32_combine(adler, unitAdler, z_off_t(unit.size()));
    }
    stream += QByteArray("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8)
        stream += char((adler >> shift) & 0xff);
    return stream;
}

const QByteArray words = "BT /F1 24 Tf 20 120 Td (Words) Tj ET\n";

QByteArray spaces(int mebibytes, int level)
{
    return repeatedFlate(words, QByteArray(1 << 20, ' '), mebibytes, level);
}

// About `quarters` quarters of a MiB of real text operators: what the parser must tokenize.
QByteArray operators(int quarters, int level)
{
    QByteArray line = "BT /F1 8 Tf 10 10 Td (Some words on a line) Tj ET\n";
    QByteArray unit;
    while (unit.size() + line.size() <= (1 << 18))
        unit += line;
    return repeatedFlate(words, unit, quarters, level);
}

struct Content
{
    QByteArray raw;
    const char *filter;
};

Content nested(int mebibytes)
{
    const QByteArray inner = spaces(mebibytes, 9);
    QByteArray outer(int(compressBound(uLong(inner.size()))), '\0');
    uLongf size = uLongf(outer.size());
    compress2(reinterpret_cast<Bytef *>(outer.data()), &size,
              reinterpret_cast<const Bytef *>(inner.constData()), uLong(inner.size()), 9);
    outer.truncate(int(size));
    return {outer, "[ /FlateDecode /FlateDecode ]"};
}

// `pages` pages drawing `content` (each its own stream object, or all one when `shared`), with a
// font used and one not.
void writeDocument(const QString &path, const Content &content, int pages, bool shared)
{
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle font = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFObjectHandle stream;
    for (int i = 0; i < pages; ++i) {
        QPDFObjectHandle page =
            pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 200] >>"));
        if (i == 0 || !shared) {
            stream = QPDFObjectHandle::newStream(&pdf);
            stream.replaceStreamData(content.raw.toStdString(), QPDFObjectHandle::parse(content.filter),
                                     QPDFObjectHandle::newNull());
        }
        page.replaceKey("/Contents", stream);
        page.replaceKey("/Resources",
                        QPDFObjectHandle::newDictionary(
                            {{"/Font", QPDFObjectHandle::newDictionary({{"/F1", font}, {"/F2", font}})}}));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
    }
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

const char *outcomeName(LosslessPass::Outcome outcome)
{
    switch (outcome) {
    case LosslessPass::Outcome::Written: return "written";
    case LosslessPass::Outcome::Damaged: return "damaged";
    case LosslessPass::Outcome::Protected: return "protected";
    case LosslessPass::Outcome::Stopped: return "stopped";
    case LosslessPass::Outcome::WriteFailed: return "write failed";
    }
    return "?";
}

bool missed = false;

// One pass over the document; with `stopAfterMs` >= 0 a stop is raised that long after the start.
void measure(const char *label, const Content &content, int pages, int stopAfterMs, bool shared)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("input.pdf"));
    writeDocument(input, content, pages, shared);
    std::atomic<bool> stop{false};
    LosslessPass::Options options;
    options.stopRequested = &stop;
    QElapsedTimer raisedAt;
    std::thread raiser;
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer timer;
    timer.start();
    if (stopAfterMs >= 0) {
        raiser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            raisedAt.start();
            stop = true;
        });
    }
    const LosslessPass::Result result =
        LosslessPass::rewrite(input, dir.filePath(QStringLiteral("output.pdf")), options);
    const qint64 elapsed = timer.elapsed();
    const qint64 stopDelay = stopAfterMs >= 0 && raisedAt.isValid() ? raisedAt.elapsed() : -1;
    if (raiser.joinable())
        raiser.join();
    const double cpu = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;

    bool pruned = false;
    if (result.outcome == LosslessPass::Outcome::Written) {
        QPDF after;
        after.processFile(QFile::encodeName(dir.filePath(QStringLiteral("output.pdf"))).constData());
        QPDFObjectHandle first = after.getAllPages().at(0);
        pruned = !first.getKey("/Resources").getKey("/Font").hasKey("/F2");
    }
    std::printf("%-40s %7.1f KiB  %-8s %s  %6lld ms  cpu %5.2f s", label,
                double(QFileInfo(input).size()) / 1024, outcomeName(result.outcome),
                pruned ? "pruned  " : "unpruned", elapsed, cpu);
    if (stopDelay >= 0)
        std::printf("  stop acted in %lld ms", stopDelay);
    if (stopDelay >= stopTarget)
        missed = true;
}

// Runs `measure` in a child, so that its peak is its own, and adds that peak to its line.
void inChild(const char *label, const Content &content, int pages, int stopAfterMs = -1,
             bool shared = false)
{
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        measure(label, content, pages, stopAfterMs, shared);
        std::fflush(stdout);
        ::_exit(missed ? 1 : 0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const qint64 peak = qint64(usage.ru_maxrss) * 1024;
    std::printf("  peak %4lld MiB\n", peak >> 20);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak >= peakTarget) {
        missed = true;
        std::printf("  missed: peak under %lld MiB, stop within %lld ms\n", peakTarget >> 20, stopTarget);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    inChild("Flate in Flate, 4 GiB of spaces", nested(4096), 1);
    inChild("one Flate (level 1), 1 GiB of spaces", {spaces(1024, 1), "/FlateDecode"}, 1);
    inChild("one Flate (level 9), 4 GiB of spaces", {spaces(4096, 9), "/FlateDecode"}, 1);
    // Just under and over the pruning cap, packed at zlib's best so that only parsing takes time.
    inChild("page of 3.75 MiB of text operators", {operators(15, 9), "/FlateDecode"}, 1);
    inChild("page of 4.25 MiB of text operators", {operators(17, 9), "/FlateDecode"}, 1);
    inChild("page of 63 MiB of text operators", {operators(252, 9), "/FlateDecode"}, 1);
    inChild("1000 pages sharing 3.75 MiB of operators", {operators(15, 9), "/FlateDecode"}, 1000, -1, true);
    inChild("100 pages of 4 GiB Flate in Flate, stop", nested(4096), 100, 300);
    for (int stopAfter : {700, 1100, 1500})
        inChild("100 pages of 3.75 MiB operators, stop", {operators(15, 9), "/FlateDecode"}, 100, stopAfter);
    // Real documents given on the command line: what the pass costs where nothing is a bomb.
    for (int i = 1; i < argc; ++i) {
        const QString input = QString::fromLocal8Bit(argv[i]);
        QList<double> times;
        LosslessPass::Result result;
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir dir;
            QElapsedTimer timer;
            timer.start();
            result = LosslessPass::rewrite(input, dir.filePath(QStringLiteral("output.pdf")));
            times.append(double(timer.elapsed()));
        }
        std::printf("%-40s %7.1f KiB  %-8s %s  warnings %d\n", qPrintable(QFileInfo(input).fileName()),
                    double(QFileInfo(input).size()) / 1024, outcomeName(result.outcome),
                    qPrintable(Spread::of(times).text(QStringLiteral(" ms"), 0)), result.readWarnings);
    }
    return missed ? 1 : 0;
}
