#pragma once

#include "base/compressionsettings.h"

#include <QList>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUrl>

class QCommandLineParser;

// What the command line asks for. Parsed before any application object exists, so that --help,
// --version and --compress never need a display.
struct CommandLineOptions
{
    enum class Mode {
        Window,     // open the window, with `files` (possibly none)
        Compress,   // compress `files` without a window
        Help,
        Version,
        UsageError, // `error` says what is wrong
    };

    // Exit statuses of the modes without a window.
    static constexpr int exitSuccess = 0;
    static constexpr int exitFailure = 1; // a file was not compressed, or Ghostscript is missing
    static constexpr int exitUsage = 2;

    Mode mode = Mode::Window;
    // Paths (made absolute) and file:// URIs, as a file manager's "Open With" passes them.
    QList<QUrl> files;
    // The quality, as the window's quality pop-up and Configure dialog set it.
    CompressionSettings settings;
    // Where copies go; empty: next to each source.
    QString outputFolder;
    // How many files are compressed at once; 0: as many as the processors and memory allow.
    int jobs = 0;
    // Where the password of the protected FILEs is read from: a file's first line, "-" for
    // standard input; empty: asked on the terminal, when there is one. Never the password itself,
    // which any user could read in the process list.
    QString passwordFile;
    QString error;

    // argv as text; bytes that are not UTF-8 are kept (FileUrl::decodeName), so that a file name
    // that is not UTF-8 can be told apart instead of becoming a name that does not exist.
    static QStringList decodeArguments(int argc, char *argv[]);
    // `arguments` includes the program name first, as argv does. Qt's own window options
    // (-platform, -style, …) are accepted for the window, which reads them itself.
    static CommandLineOptions parse(const QStringList &arguments);

    static QString helpText();
    static QString versionText();
    // What standard error says about a wrong command line: `error` and where to read more.
    static QString usageErrorText(const QString &error);

    Q_DECLARE_TR_FUNCTIONS(CommandLineOptions)

private:
    static QString readSettings(const QCommandLineParser &parser, CompressionSettings &settings);
};
