#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdio>

struct FileOutcome;

// What a run without a window prints: one result line per file on standard output, and progress
// (a line per file on standard error, or a bar on standard output when that is a terminal).
class BatchReport
{
public:
    BatchReport(std::FILE *out, std::FILE *err, bool terminal);

    void fileStarted(int index, int count, const QString &source);
    // Moves the bar's spinner on; nothing without a terminal.
    void tick();
    void fileFinished(const FileOutcome &outcome);

    // "<source>: <before> -> <after> (<percent> saved), saved as <copy>" (with ", <quality used>"
    // after "saved" when a size limit set it), or
    // "<source>: not compressed: <why>". Every line here is one line: control characters of
    // names are shown escaped (PrintedText::escaped).
    static QString resultLine(const FileOutcome &outcome);
    // "[1/3] Compressing <source>"
    static QString progressLine(int index, int count, const QString &source);
    // "[####----] 2/3 <name> |" while file `index` (from 0) of `count` runs: the files before it
    // are the filled part; `frame` turns the spinner.
    static QString barLine(int index, int count, const QString &name, int frame);

private:
    void drawBar();

    std::FILE *m_out;
    std::FILE *m_err;
    bool m_terminal;
    int m_index = 0;
    int m_count = 0;
    QString m_name;
    int m_frame = 0;

    Q_DECLARE_TR_FUNCTIONS(BatchReport)
};
