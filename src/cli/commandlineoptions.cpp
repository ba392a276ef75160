/*
 * Turns the command line into a CommandLineOptions value and builds the help, version and error
 * texts. decodeArguments makes strings of argv, and parse declares the options, reads them and
 * checks them in a fixed order, ending at the first error. Nothing is printed and the program is
 * not ended here: the mode tells the caller what to do, and a usage error carries its message.
 * parse and helpText share addOptions, so the help lists what the parser accepts, except the
 * hidden window options.
 */
#include "cli/commandlineoptions.h"

#include "base/fileurl.h"
#include "base/sizelimit.h"
#include "cli/printedtext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString compressName = QStringLiteral("compress");
const QString qualityOption = QStringLiteral("quality");
const QString scaleName = QStringLiteral("scale");
const QString maxSizeName = QStringLiteral("max-size");
const QString outputDirName = QStringLiteral("output-dir");
const QString jobsName = QStringLiteral("jobs");
const QString passwordFileName = QStringLiteral("password-file");
// The program's name on the command line, as the usage line and errors give it.
const QString commandName = QStringLiteral("brimlow-pdf-compressor");

// A function rather than a constant: a constant would be translated at start-up, before a
// translator can be installed.
QString fileSyntax()
{
    return CommandLineOptions::tr("[FILE…]");
}

// Options QGuiApplication and QApplication take for themselves; the window reads them from argv.
const char *const qtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                      "qwindowgeometry", "geometry", "qwindowicon", "icon",
                                      "qwindowtitle", "title", "display", "style", "stylesheet",
                                      "session", "name", "qmljsdebugger"};
const char *const qtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QCoreApplication::translate("CommandLineOptions",
        "Makes PDF documents smaller. Without --compress, opens the window with the FILEs.\n"
        "With --compress, compresses each FILE without a window and saves the result as a\n"
        "new file \"Brimlow-<name>\" (or \"Brimlow-<n>-<name>\" when that is taken): no file\n"
        "is ever replaced. Exit status: 0 when every file was compressed, 1 when one was\n"
        "not (or Ghostscript is missing), 2 for a wrong option or a password file that\n"
        "cannot be read."));
    // Makes "-style" one option, as Qt's own window options are usually typed, instead of the
    // bundled letters s, t, y, l and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, CommandLineOptions::tr("Show this help.")});
    parser.addVersionOption();
    parser.addOption({compressName, CommandLineOptions::tr("Compress the FILEs without a window.")});
    parser.addOption({qualityOption,
                      CommandLineOptions::tr("The quality: %1 (default: automatic).")
                          .arg(qualityNames().join(QStringLiteral(", "))),
                      CommandLineOptions::tr("QUALITY")});
    parser.addOption({scaleName,
                      CommandLineOptions::tr("Scale pages to PERCENT of their size (%1 to %2, default %3); "
                                     "without --quality, uses ebook.")
                          .arg(CompressionSettings::minimumPageScale * 100)
                          .arg(CompressionSettings::maximumPageScale * 100)
                          .arg(CompressionSettings::defaultPageScale * 100),
                      CommandLineOptions::tr("PERCENT")});
    parser.addOption({maxSizeName,
                      CommandLineOptions::tr("Compress each FILE to at most SIZE (10MB, 800kB, 2.5M): image "
                                     "quality and resolution are lowered as far as that needs; no "
                                     "copy is kept when none fits."),
                      CommandLineOptions::tr("SIZE")});
    parser.addOption({outputDirName,
                      CommandLineOptions::tr("Save the copies in DIR instead of next to each FILE."),
                      CommandLineOptions::tr("DIR")});
    parser.addOption({jobsName,
                      CommandLineOptions::tr("Compress up to N files at once (default: one per processor, "
                                     "fewer while large documents run). Results are printed in the "
                                     "order of the FILEs."),
                      CommandLineOptions::tr("N")});
    parser.addOption({passwordFileName,
                      CommandLineOptions::tr("Open the FILEs that need a password with the first line of "
                                     "PATH (- reads it from standard input). Without it, the password "
                                     "of each such FILE is asked on the terminal."),
                      CommandLineOptions::tr("PATH")});
    parser.addPositionalArgument(CommandLineOptions::tr("FILE"),
                                 CommandLineOptions::tr("PDF documents: paths or file:// URIs."),
                                 fileSyntax());
    // Declared so that the parser neither refuses them as unknown nor takes their values for
    // documents: in "-style fusion a.pdf", only a.pdf is a FILE. A value option listed among the
    // flags would leave its value behind as a FILE.
    for (const char *name : qtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : qtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// A path, absolute or from the current folder, or a URL as a file manager passes it
// ("file:///tmp/a.pdf", "file://localhost/tmp/a.pdf").
QUrl fileFromArgument(const QString &argument)
{
    if (FileUrl::hasKeptBytes(argument)) {
        // The name's bytes go on percent-escaped; the job refuses it with the reason.
        QByteArray path = FileUrl::encodeName(argument);
        // "/", ":" and "%" are left alone: the URL keeps its structure, and an escape it already
        // has, such as "%20", does not become "%2520".
        if (argument.startsWith(QLatin1String("file://")))
            return QUrl::fromEncoded(path.toPercentEncoding("/:%"), QUrl::StrictMode);
        // The current folder is turned into bytes too, so that the joined path is in one encoding
        // throughout.
        if (!path.startsWith('/'))
            path = QFile::encodeName(QDir::currentPath()) + '/' + path;
        return FileUrl::fromNativePath(path);
    }
    // A file that exists is that file, even when its name looks like a URL ("notes:1.pdf").
    const QFileInfo asFile(argument);
    if (QDir::isAbsolutePath(argument) || asFile.exists() || !argument.contains(QLatin1Char(':')))
        return QUrl::fromLocalFile(asFile.absoluteFilePath());
    // Decoded once: the copy's folder and name then come from the very path that is read.
    return FileUrl::localFileUrl(QUrl::fromUserInput(argument, QDir::currentPath(), QUrl::AssumeLocalFile));
}

// "30", "30%", "12.5": a percentage within the slider's range, as a fraction; nothing otherwise.
std::optional<double> percentFromText(QString text)
{
    // Takes off one sign only: "30%%" becomes "30%", which is then refused as a number.
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const double percent = text.toDouble(&ok) / 100;
    if (!ok || !(percent >= CompressionSettings::minimumPageScale)
        || !(percent <= CompressionSettings::maximumPageScale))
        return std::nullopt;
    return percent;
}

// Starts from fresh options, so files and settings read before the error do not reach the caller.
CommandLineOptions usageError(const QString &error)
{
    CommandLineOptions options;
    options.mode = CommandLineOptions::Mode::UsageError;
    options.error = error;
    return options;
}

// Looks through the same two lists that addOptions declares, so an option added to either is also
// refused with --compress.
bool usesQtWindowOption(const QCommandLineParser &parser)
{
    for (const char *name : qtValueOptions) {
        if (parser.isSet(QString::fromLatin1(name)))
            return true;
    }
    for (const char *name : qtFlagOptions) {
        if (parser.isSet(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

} // namespace

// --quality, --max-size and --scale, which depend on one another: what is wrong with them, or
// nothing.
QString CommandLineOptions::readSettings(const QCommandLineParser &parser, CompressionSettings &settings)
{
    // Without the option, settings keep the quality they came with, which the checks below then
    // see.
    if (parser.isSet(qualityOption)) {
        const QString name = parser.value(qualityOption);
        const std::optional<Quality> quality = qualityFromName(name);
        if (!quality)
            return tr("Unknown quality \"%1\": use one of %2.")
                .arg(name, qualityNames().join(QStringLiteral(", ")));
        settings.quality = *quality;
    }
    // Before --scale, which alone turns the quality to a fixed size.
    if (parser.isSet(maxSizeName)) {
        const QString text = parser.value(maxSizeName);
        const std::optional<qint64> bytes = SizeLimit::parse(text);
        if (!bytes)
            return tr("--max-size takes a size with its unit, such as 10MB, 800kB or 2.5M, not \"%1\".")
                .arg(text);
        // Only Automatic keeps each page's size and can lower images step by step.
        if (!settings.isAutomatic())
            return tr("--max-size applies to automatic, not %1.").arg(qualityName(settings.quality));
        // With "--max-size 10MB --scale 50" the quality is still automatic here, so the check
        // above passes and the user reads about --scale, not about a quality that was never typed.
        if (parser.isSet(scaleName))
            return tr("--max-size keeps each page's size: it does not mix with --scale.");
        settings.maxSize = *bytes;
    }
    if (parser.isSet(scaleName)) {
        // Only a typed "automatic" is refused. "--scale 50" alone also finds an automatic quality,
        // but goes on and gets the default preset below.
        if (parser.isSet(qualityOption) && settings.isAutomatic())
            return tr("--scale applies to ebook, screen and printer, not automatic.");
        const std::optional<double> percent = percentFromText(parser.value(scaleName));
        // The limits are kept as fractions and shown as percentages. The typed text is filled in
        // last, so a "%1" in it is not replaced.
        if (!percent)
            return tr("--scale takes a percentage from %1 to %2, not \"%3\".")
                .arg(CompressionSettings::minimumPageScale * 100)
                .arg(CompressionSettings::maximumPageScale * 100)
                .arg(parser.value(scaleName));
        settings.pageScale = *percent;
        // As the window's "Page size…" item: a fixed size, with the preset chosen or the default one.
        if (settings.isAutomatic())
            settings.quality = CompressionSettings::defaultPreset;
    }
    // An empty string means success, so each error above must have a text.
    return {};
}

CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser);
    // parse only reports an error, where process would print it and end the program.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());

    CommandLineOptions options;
    // Help, then version, come before the checks below: "--help --jobs 4" shows the help instead
    // of asking for --compress. An unknown option has already failed above.
    if (parser.isSet(QStringLiteral("help"))) {
        options.mode = Mode::Help;
        return options;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        options.mode = Mode::Version;
        return options;
    }
    // Done for the window as well, which gets its files from the same list.
    for (const QString &argument : parser.positionalArguments())
        options.files.append(fileFromArgument(argument));

    const bool compress = parser.isSet(compressName);
    // An option that only matters to a run without a window belongs in this list; left out, it
    // would be accepted and ignored when the window opens. The first one set, in this order, is
    // named in the error: "--jobs 2 --scale 50" complains of --scale.
    const QStringList compressOnly = {qualityOption, scaleName, maxSizeName, outputDirName, jobsName,
                                      passwordFileName};
    for (const QString &name : compressOnly) {
        if (!compress && parser.isSet(name))
            return usageError(tr("--%1 needs --compress.").arg(name));
    }
    // The mode stays at its default, and the window options are left for Qt to read.
    if (!compress)
        return options;
    // The parser accepts these options, so without this check they would be ignored silently.
    if (usesQtWindowOption(parser))
        return usageError(tr("--compress opens no window: window options do not apply."));

    options.mode = Mode::Compress;
    if (options.files.isEmpty())
        return usageError(tr("--compress needs at least one FILE."));

    // An error can leave the settings half filled, as when the quality is stored and --max-size
    // then refused; usageError drops them.
    const QString settingsError = readSettings(parser, options.settings);
    if (!settingsError.isEmpty())
        return usageError(settingsError);
    if (parser.isSet(outputDirName)) {
        // An empty folder means "next to each source" to the compressor, so "--output-dir=" is
        // refused rather than taken for that. Whether the folder exists is checked when the run
        // starts.
        options.outputFolder = parser.value(outputDirName);
        if (options.outputFolder.isEmpty())
            return usageError(tr("--output-dir needs a folder."));
    }
    if (parser.isSet(passwordFileName)) {
        // BatchRun takes an empty path for no password file and may ask on the terminal instead,
        // so an empty value is an error here.
        options.passwordFile = parser.value(passwordFileName);
        if (options.passwordFile.isEmpty())
            return usageError(tr("--password-file needs a file, or - for standard input."));
    }
    if (parser.isSet(jobsName)) {
        bool ok = false;
        // "2.5", text and numbers too large for an int all clear ok. A typed 0 is refused,
        // although BatchRun::jobCount reads 0 as one per processor. There is no upper limit here,
        // because jobCount never goes above the number of files.
        options.jobs = parser.value(jobsName).toInt(&ok);
        if (!ok || options.jobs < 1)
            return usageError(tr("--jobs takes how many files to compress at once, a whole number "
                                 "from 1, not \"%1\".")
                                  .arg(parser.value(jobsName)));
    }
    return options;
}

QStringList CommandLineOptions::decodeArguments(int argc, char *argv[])
{
    // The program's name stays first, because QCommandLineParser::parse skips the first entry.
    // decodeName is the counterpart of the encodeName that fileFromArgument uses to get a name's
    // bytes back.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(FileUrl::decodeName(QByteArray(argv[i])));
    return arguments;
}

QString CommandLineOptions::helpText()
{
    QCommandLineParser parser;
    // Nothing is parsed: declaring the options is enough for the help. The parser's own usage
    // line, the first of its text, is cut off and replaced by the one built here.
    addOptions(parser);
    // The parser names the program by argv[0], or by a placeholder before the application exists.
    return tr("Usage: %1 [options] %2\n").arg(commandName, fileSyntax())
        + parser.helpText().section(QLatin1Char('\n'), 1);
}

QString CommandLineOptions::usageErrorText(const QString &error)
{
    // The error may quote what was typed, a name included.
    return tr("%1: %2\nTry \"%1 --help\".\n").arg(commandName, PrintedText::escaped(error));
}

QString CommandLineOptions::versionText()
{
    // The name and version are those QCoreApplication holds at the time of the call, so they have
    // to be set before it.
    return QCoreApplication::applicationName() + QLatin1Char(' ')
        + QCoreApplication::applicationVersion() + QLatin1Char('\n');
}
