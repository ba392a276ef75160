/*
 * Turns command-line file names into labelled paths or, when there are none, generates three PDFs
 * to measure. The two text documents come from a PostScript program run through Ghostscript, the
 * image page from a computed picture painted with Qt. The first failure stops the generation and
 * gives an empty list, so a caller has either the full set or nothing. The generated files stay in
 * the caller's folder, with each PostScript program beside its PDF.
 */
#include "benchdocuments.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRect>
#include <QTextStream>

#include <algorithm>

// Pages of plain text, written by Ghostscript from a PostScript loop: quick even for 1,000 pages,
// and the same page whatever the count. Uncompressed, so a compression has something to gain.
static bool writeTextPdf(const QString &path, int pages)
{
    const QString program = path + QStringLiteral(".ps");
    QFile source(program);
    if (!source.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    source.write("%!PS\n/Helvetica findfont 11 scalefont setfont\n1 1 ");
    source.write(QByteArray::number(pages));
    source.write(" { /n exch def\n"
                 "  0 1 39 { /l exch def 50 780 l 18 mul sub moveto\n"
                 "    (Page ) show n 10 string cvs show (, line ) show l 1 add 10 string cvs show\n"
                 "    (: quarterly figures and the notes that go with them.) show } for\n"
                 "  showpage } for\n");
    // Closing flushes the buffered program to disk, which must happen before Ghostscript reads it.
    source.close();
    QProcess ghostscript;
    // The -o option sets the output file and also implies batch mode without pauses, so gs exits
    // instead of waiting for input.
    ghostscript.start(QStringLiteral("gs"),
                      {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=pdfwrite"),
                       QStringLiteral("-dCompressPages=false"), QStringLiteral("-o"), path, program});
    return ghostscript.waitForFinished(120000) && ghostscript.exitStatus() == QProcess::NormalExit
        && ghostscript.exitCode() == 0;
}

// Smooth shading with grain on top: the encoder cannot shrink it much, so the page carries a
// large image that takes Poppler a noticeable time to decode.
static QImage photoLikeImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same picture on every run. It must not be zero, or the shifts and
    // XORs below would yield zero forever.
    quint32 state = 0x9e3779b9u;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 0x3f) - 32;
            // Multiplying before dividing keeps the integer gradient from collapsing to 0. At
            // width 4000 red runs from 40 to 199, and grain of -32 to 31 widens that to 8 to 230.
            const int r = 40 + 160 * x / width + grain;
            const int g = 60 + 140 * y / height + int((state >> 8) & 0x3f) - 32;
            const int b = 180 - 120 * (x + y) / (width + height) + int((state >> 16) & 0x3f) - 32;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

static bool writeImagePdf(const QString &path)
{
    QPdfWriter writer(path);
    // Set before the painter begins, so that the first page has this layout; without margins the
    // image fills the whole sheet.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter painter(&writer);
    painter.drawImage(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())),
                      photoLikeImage(4000, 3000));
    return painter.end();
}

static QList<Document> generatedSet(const QString &folder)
{
    const Document text{QStringLiteral("text page"), folder + QStringLiteral("/text.pdf")};
    const Document image{QStringLiteral("heavy image page"), folder + QStringLiteral("/image.pdf")};
    const Document long1000{QStringLiteral("1,000-page document"), folder + QStringLiteral("/pages1000.pdf")};
    if (!writeTextPdf(text.path, 1) || !writeImagePdf(image.path) || !writeTextPdf(long1000.path, 1000))
        return {};
    return {text, image, long1000};
}

QList<Document> benchDocuments(const QStringList &arguments, const QString &folder)
{
    QList<Document> documents;
    for (const QString &argument : arguments)
        documents.append({QFileInfo(argument).fileName(), QFileInfo(argument).absoluteFilePath()});
    if (!documents.isEmpty())
        return documents;
    // The temporary stream flushes when destroyed, so the message shows before the slow work
    // starts.
    QTextStream(stdout) << "Generating the bench set...\n";
    return generatedSet(folder);
}
