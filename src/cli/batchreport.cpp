/*
 * Builds the text of a run's progress and results in static functions and writes it out from the
 * others. On a terminal, fileStarted keeps the file's place and name and tick redraws one line
 * from them, so a start has to come before the first tick. With several files running, the bar
 * shows the one started last. Without a terminal nothing is redrawn, and progress and results go
 * to separate streams.
 */
#include "cli/batchreport.h"

#include "base/bytecountformatter.h"
#include "cli/batchcompressor.h"
#include "cli/printedtext.h"

#include <QFileInfo>

namespace {

constexpr int barWidth = 24;
const char spinner[] = {'|', '/', '-', '\\'};

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    // The bar ends without a newline, so a line-buffered stream would hold it back.
    std::fflush(stream);
}

// Erases the bar's line, so that what follows starts at its beginning.
const QString clearLine = QStringLiteral("\r\033[K");

} // namespace

BatchReport::BatchReport(std::FILE *out, std::FILE *err, bool terminal)
    : m_out(out)
    , m_err(err)
    , m_terminal(terminal)
{
}

void BatchReport::fileStarted(int index, int count, const QString &source)
{
    m_index = index;
    m_count = count;
    m_name = QFileInfo(source).fileName();
    m_frame = 0;
    if (m_terminal)
        drawBar();
    else
        print(m_err, progressLine(index, count, source) + QLatin1Char('\n'));
}

void BatchReport::tick()
{
    if (!m_terminal)
        return;
    ++m_frame;
    drawBar();
}

void BatchReport::fileFinished(const FileOutcome &outcome)
{
    // The result takes the erased bar's line; the next tick or start draws the bar again below it.
    print(m_out, (m_terminal ? clearLine : QString()) + resultLine(outcome) + QLatin1Char('\n'));
}

void BatchReport::drawBar()
{
    print(m_out, clearLine + barLine(m_index, m_count, m_name, m_frame));
}

QString BatchReport::resultLine(const FileOutcome &outcome)
{
    // Scripts look for this line: it is the same in every language.
    if (outcome.stopped)
        return PrintedText::escaped(outcome.source + QStringLiteral(": stopped"));
    if (!outcome.succeeded())
        return PrintedText::escaped(tr("%1: not compressed: %2")
                               .arg(outcome.source, outcome.failure));
    QString saved = tr("%1 saved")
                        .arg(ByteCountFormatter::savedPercentText(outcome.sizeBefore, outcome.sizeAfter, QLocale::c()));
    if (!outcome.qualityUsed.isEmpty())
        saved = tr("%1, %2").arg(saved, outcome.qualityUsed);
    if (!outcome.leftOut.isEmpty())
        saved = tr("%1, without %2").arg(saved, outcome.leftOut);
    // One arg call fills all five places in a single pass, so a file name holding "%1" is printed
    // as it is.
    return PrintedText::escaped(tr("%1: %2 -> %3 (%4), saved as %5")
                           .arg(outcome.source, ByteCountFormatter::stringFromByteCount(outcome.sizeBefore, QLocale::c()),
                                ByteCountFormatter::stringFromByteCount(outcome.sizeAfter, QLocale::c()), saved,
                                outcome.savedCopy));
}

QString BatchReport::progressLine(int index, int count, const QString &source)
{
    return tr("[%1/%2] Compressing %3").arg(index + 1).arg(count).arg(PrintedText::escaped(source));
}

QString BatchReport::barLine(int index, int count, const QString &name, int frame)
{
    // Whole cells for the files before this one: index 1 of 3 gives 1 * 24 / 3 = 8 marks and 16
    // dashes. A count of 0 gives an empty bar instead of a division by zero.
    const int filled = count > 0 ? index * barWidth / count : 0;
    return QStringLiteral("[%1%2] %3/%4 %5 %6")
        .arg(QString(filled, QLatin1Char('#')), QString(barWidth - filled, QLatin1Char('-')))
        .arg(index + 1)
        .arg(count)
        .arg(PrintedText::escaped(name))
        .arg(QLatin1Char(spinner[frame % 4]));
}
