#include "engine/fonts/type1conversion.h"

#include "base/workingfolder.h"
#include "engine/enginelog.h"
#include "engine/fonts/cffprogram.h"
#include "engine/fonts/fontencodings.h"
#include "engine/fonts/fontprogram.h"
#include "engine/job/stoprequest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace Type1Conversion {
namespace {

// Enough reasons for the log to show what kind of trouble a document has.
constexpr int kMaxNotes = 5;
// How often a running tx is looked at for the stop flag and its time limit.
constexpr int kPollMs = 20;
// tx repeats nothing (it counts repeated reports), but a font can make it list many glyphs.
constexpr qsizetype kMaxErrorBytes = 4096;

// A Type 1 program and every descriptor that names it.
struct Program
{
    QPDFObjectHandle stream;
    std::vector<QPDFObjectHandle> descriptors;
    std::vector<QPDFObjectHandle> fonts; // the simple fonts that reached it through a descriptor
    QString fontName;
    QString refusal; // why it must stay, when a font that draws it is not a Type 1 font
};

using Programs = std::map<QPDFObjGen, Program>;

void addNote(FontChanges &changes, const QString &fontName, const QString &reason)
{
    changes.note(QStringLiteral("%1: %2").arg(fontName, reason), kMaxNotes);
    qCDebug(lcEngine).noquote() << QStringLiteral("Type 1 font %1 stays: %2").arg(fontName, reason);
}

bool isName(QPDFObjectHandle object, const char *name)
{
    return object.isName() && object.getName() == name;
}

// Records the descriptor's Type 1 program. `fontSubtype` is the font that reached it, or
// nothing when the descriptor was found on its own.
void addDescriptor(Programs &programs, QPDFObjectHandle descriptor, QPDFObjectHandle fontSubtype,
                   QPDFObjectHandle font = QPDFObjectHandle::newNull())
{
    if (!descriptor.isDictionary())
        return;
    QPDFObjectHandle stream = descriptor.getKey("/FontFile");
    if (!stream.isStream())
        return;
    Program &program = programs[stream.getObjGen()];
    program.stream = stream;
    // Found on its own and through its font: named once.
    const bool known = descriptor.isIndirect()
        && std::any_of(program.descriptors.begin(), program.descriptors.end(),
                       [&](QPDFObjectHandle other) { return other.getObjGen() == descriptor.getObjGen(); });
    if (!known)
        program.descriptors.push_back(descriptor);
    if (font.isDictionary())
        program.fonts.push_back(font);
    if (program.fontName.isEmpty() && descriptor.getKey("/FontName").isName())
        program.fontName = QString::fromStdString(descriptor.getKey("/FontName").getName()).mid(1);
    if (!fontSubtype.isNull() && !isName(fontSubtype, "/Type1") && program.refusal.isEmpty())
        program.refusal = QStringLiteral("a font of another kind (%1) draws it")
                              .arg(QString::fromStdString(fontSubtype.unparse()));
}

// A font dictionary's descriptor, and those of its descendants, which may be direct objects.
void addFont(Programs &programs, QPDFObjectHandle font)
{
    if (font.hasKey("/FontDescriptor"))
        addDescriptor(programs, font.getKey("/FontDescriptor"), font.getKey("/Subtype"), font);
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray())
        return;
    for (QPDFObjectHandle descendant : descendants.aitems())
        if (descendant.isDictionary() && !descendant.isIndirect())
            addDescriptor(programs, descendant.getKey("/FontDescriptor"), descendant.getKey("/Subtype"));
}

Programs type1Programs(QPDF &pdf)
{
    Programs programs;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isDictionary())
            continue;
        if (isName(object.getKey("/Type"), "/FontDescriptor"))
            addDescriptor(programs, object, QPDFObjectHandle::newNull());
        else
            addFont(programs, object);
    }
    return programs;
}

// The program's cleartext part, before its encrypted one; the whole program when it has none.
QByteArray cleartext(const std::string &program)
{
    return QByteArray::fromStdString(program.substr(0, program.find("eexec")));
}

// What tx cannot be trusted with, read from the program's cleartext part: not a Type 1
// program, a stroked font, a multiple master.
QString unsupportedForm(const std::string &program)
{
    const QByteArray head = cleartext(program);
    if (!head.startsWith("%!") || head.size() == qsizetype(program.size()))
        return QStringLiteral("it is not a Type 1 program");
    static const QRegularExpression paintType(QStringLiteral("/PaintType\\s+(\\d+)"));
    const QRegularExpressionMatch match = paintType.match(QString::fromLatin1(head));
    if (match.hasMatch() && match.captured(1) != QLatin1String("0"))
        return QStringLiteral("it is a stroked font (PaintType %1)").arg(match.captured(1));
    if (head.contains("/BlendDesignPositions") || head.contains("/WeightVector"))
        return QStringLiteral("it is a multiple master font");
    return {};
}

// The bounding box the cleartext part gives, when it is four integers.
std::optional<std::array<int, 4>> type1BBox(const std::string &program)
{
    const QByteArray head = cleartext(program);
    static const QRegularExpression box(
        QStringLiteral("/FontBBox\\s*[\\[{]\\s*(-?\\d+)\\s+(-?\\d+)\\s+(-?\\d+)\\s+(-?\\d+)\\s*[\\]}]"));
    const QRegularExpressionMatch match = box.match(QString::fromLatin1(head));
    if (!match.hasMatch())
        return std::nullopt;
    std::array<int, 4> values{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[size_t(i)] = match.captured(i + 1).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return values;
}

// What tx said, without the line naming its (temporary) input.
QString toolWords(const QByteArray &errors)
{
    QStringList lines;
    for (const QByteArray &line : errors.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith("tx: ---"))
            lines << QString::fromLocal8Bit(trimmed);
    }
    return lines.join(QStringLiteral("; "));
}

// The pipes are emptied while tx runs, so that a talkative run never blocks.
void keepErrors(QByteArray &errors, const QByteArray &more)
{
    errors += more.left(qMax(qsizetype(0), kMaxErrorBytes - errors.size()));
}

void setUpChild(QProcess &process, const Tool &tool, const QStringList &arguments)
{
    process.setProgram(tool.program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Killed with us instead of running on; the forking thread waits for it in runTool.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

// Runs the tool to its end, its time limit or a stop. Nothing when it exited well, else why not.
std::optional<QString> runTool(const Tool &tool, const QStringList &arguments,
                               const std::atomic<bool> *stopRequested, bool &stopped)
{
    QProcess process;
    setUpChild(process, tool, arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return QStringLiteral("cannot start %1: %2").arg(tool.program, process.errorString());
    QElapsedTimer clock;
    clock.start();
    QByteArray errors;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(kPollMs);
        keepErrors(errors, process.readAllStandardError());
        stopped = stopRaised(stopRequested);
        if (process.state() != QProcess::NotRunning && (stopped || clock.elapsed() > tool.timeLimitMs)) {
            process.kill();
            process.waitForFinished(-1);
            return stopped ? QStringLiteral("stopped")
                           : QStringLiteral("tx took longer than %1 ms").arg(tool.timeLimitMs);
        }
    }
    keepErrors(errors, process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    const QString words = toolWords(errors);
    if (!words.isEmpty())
        return words;
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("tx crashed");
    return QStringLiteral("tx exited with status %1").arg(process.exitCode());
}

// A CFF font set begins with its version (major 1) and the size of its header.
bool looksLikeCff(const QByteArray &data)
{
    return data.size() > 4 && data.at(0) == 1 && quint8(data.at(2)) >= 4;
}

// The program as CFF, or why not. No hint is dropped (no -n), no glyph added or removed (no
// -g), and no subroutines are made (+S): they save CFF bytes Flate would have saved anyway,
// and the result then deflates larger.
std::optional<std::string> toCff(const std::string &program, const Tool &tool, const QDir &folder,
                                 const std::atomic<bool> *stopRequested, bool &stopped, QString &reason)
{
    const QString input = folder.filePath(QStringLiteral("font.t1"));
    const QString output = folder.filePath(QStringLiteral("font.cff"));
    QFile::remove(output);
    QFile in(input);
    if (!in.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || in.write(program.data(), qint64(program.size())) != qint64(program.size())) {
        reason = QStringLiteral("cannot write %1: %2").arg(input, in.errorString());
        return std::nullopt;
    }
    in.close();
    if (const std::optional<QString> failure =
            runTool(tool, {QStringLiteral("-cff"), input, output}, stopRequested, stopped)) {
        reason = *failure;
        return std::nullopt;
    }
    QFile out(output);
    const QByteArray cff = out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    if (!looksLikeCff(cff)) {
        reason = QStringLiteral("tx wrote no CFF font");
        return std::nullopt;
    }
    // tx writes the box of the glyphs it has, and renderers size their glyph caches by it: the
    // program's own box keeps the glyphs drawn exactly as before.
    const std::optional<std::array<int, 4>> box = type1BBox(program);
    if (!box)
        return cff.toStdString();
    std::optional<std::string> boxed = CffProgram::withFontBBox(std::string_view(cff.constData(), size_t(cff.size())),
                                                             *box);
    if (!boxed)
        reason = QStringLiteral("its bounding box cannot be set in tx's CFF font");
    return boxed;
}

// The descriptors name the CFF program in place of the Type 1 one.
void replaceProgram(QPDF &pdf, const Program &program, const std::string &cff, FontChanges &changes)
{
    QPDFObjectHandle stream = pdf.newStream();
    FontProgram::store(stream, cff);
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1C"));
    for (QPDFObjectHandle descriptor : program.descriptors) {
        descriptor.removeKey("/FontFile");
        descriptor.replaceKey("/FontFile3", stream);
    }
    ++changes.fonts;
    changes.bytesBefore += FontProgram::storedSize(program.stream);
    changes.bytesAfter += FontProgram::storedSize(stream);
    changes.programs.insert(stream.getObjGen());
    qCDebug(lcEngine).noquote() << QStringLiteral("Type 1 font %1 converted to CFF: %2 bytes stored, were %3")
                                       .arg(program.fontName)
                                       .arg(FontProgram::storedSize(stream))
                                       .arg(FontProgram::storedSize(program.stream));
}

// The built-in encoding the cleartext part gives: StandardEncoding, or the codes its
// "dup <code> /<name> put" entries name; nothing when it is written another way.
std::optional<std::array<std::string, 256>> type1Encoding(const std::string &program)
{
    const QByteArray head = cleartext(program);
    const qsizetype at = head.indexOf("/Encoding");
    if (at < 0)
        return std::nullopt;
    std::array<std::string, 256> codes;
    const QByteArray rest = head.mid(at + 9);
    if (rest.trimmed().startsWith("StandardEncoding")) {
        const char *const *standard = FontEncodings::table(FontEncodings::Table::Standard);
        for (size_t code = 0; code < codes.size(); ++code)
            codes[code] = standard[code] ? standard[code] : "";
        return codes;
    }
    const qsizetype end = rest.indexOf(" def");
    static const QRegularExpression entry(QStringLiteral("dup\\s+(\\d+)\\s*/([^\\s/\\[\\]{}()<>%]+)\\s+put"));
    auto matches = entry.globalMatch(QString::fromLatin1(end < 0 ? rest : rest.left(end)));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const int code = match.captured(1).toInt();
        if (code >= 0 && code < 256)
            codes[size_t(code)] = match.captured(2).toStdString();
    }
    return codes;
}

// Codes the Type 1 program left without a glyph name that a reader of its CFF form names: a
// reader fills a CFF font's unencoded codes from the standard encoding (Poppler does), and tx
// writes a custom encoding that agrees with the standard one as the standard one itself. A page
// showing such a code would read a character more than before.
std::vector<int> newlyEncodedCodes(const std::string &type1, const std::string &cff)
{
    const std::optional<std::array<std::string, 256>> before = type1Encoding(type1);
    const std::optional<CffProgram::Font> font = CffProgram::parse(cff);
    if (!before || !font)
        return {};
    const std::array<std::string, 256> after = CffProgram::builtInEncoding(*font);
    const char *const *standard = FontEncodings::table(FontEncodings::Table::Standard);
    std::vector<int> codes;
    for (int code = 0; code < 256; ++code) {
        const std::string &name = (*before)[size_t(code)];
        const bool readsNothing = name.empty() || name == ".notdef";
        const bool named = !after[size_t(code)].empty() || (standard[code] && *standard[code]);
        if (readsNothing && named)
            codes.push_back(code);
    }
    return codes;
}

// Each font that reads the program's own encoding names `codes` .notdef in its /Differences, as
// the Type 1 program left them: an embedded font's differences apply to its built-in encoding.
void keepCodesUnencoded(const Program &program, const std::vector<int> &codes)
{
    if (codes.empty())
        return;
    for (QPDFObjectHandle font : program.fonts) {
        QPDFObjectHandle encoding = font.getKey("/Encoding");
        if (encoding.isNull()) {
            encoding = QPDFObjectHandle::newDictionary();
            font.replaceKey("/Encoding", encoding);
        } else if (!encoding.isDictionary() || encoding.hasKey("/BaseEncoding")) {
            continue; // a named base encoding: the program's own is not read
        }
        QPDFObjectHandle differences = encoding.getKey("/Differences");
        if (!differences.isArray()) {
            differences = QPDFObjectHandle::newArray();
            encoding.replaceKey("/Differences", differences);
        }
        std::set<int> named;
        int next = -1;
        for (QPDFObjectHandle item : differences.aitems()) {
            if (item.isInteger())
                next = item.getIntValueAsInt();
            else if (item.isName() && next >= 0)
                named.insert(next++);
        }
        int previous = -2;
        for (const int code : codes) {
            if (named.count(code))
                continue;
            if (code != previous + 1)
                differences.appendItem(QPDFObjectHandle::newInteger(code));
            differences.appendItem(QPDFObjectHandle::newName("/.notdef"));
            previous = code;
        }
    }
}

// Converts one program, or says in `changes` why it stays.
void convertProgram(QPDF &pdf, const Program &program, const Tool &tool, const QDir &folder,
                    const std::atomic<bool> *stopRequested, FontChanges &changes)
{
    const QString name = program.fontName.isEmpty() ? QStringLiteral("(unnamed)") : program.fontName;
    if (!program.refusal.isEmpty())
        return addNote(changes, name, program.refusal);
    const std::optional<std::string> data = FontProgram::decoded(program.stream);
    if (!data)
        return addNote(changes, name, QStringLiteral("its data cannot be decoded"));
    if (const QString unsupported = unsupportedForm(*data); !unsupported.isEmpty())
        return addNote(changes, name, unsupported);
    QString reason;
    const std::optional<std::string> cff = toCff(*data, tool, folder, stopRequested, changes.stopped, reason);
    if (changes.stopped)
        return;
    if (!cff)
        return addNote(changes, name, reason);
    const qint64 before = FontProgram::storedSize(program.stream);
    const std::string deflated = FontProgram::deflated(*cff);
    if (deflated.empty() || qint64(deflated.size()) >= before)
        return addNote(changes, name, QStringLiteral("its CFF form stores %1 bytes, not fewer than %2")
                                          .arg(deflated.size()).arg(before));
    replaceProgram(pdf, program, *cff, changes);
    keepCodesUnencoded(program, newlyEncodedCodes(*data, *cff));
}

} // namespace

QString installedTool()
{
    const QString path = QStringLiteral("/usr/libexec/afdko/tx");
    return QFileInfo(path).isExecutable() ? path : QString();
}

FontChanges convert(QPDF &pdf, const std::atomic<bool> *stopRequested, const QString &workFolder)
{
    return convert(pdf, stopRequested, Tool{installedTool(), 5000, workFolder});
}

FontChanges convert(QPDF &pdf, const std::atomic<bool> *stopRequested, const Tool &tool)
{
    FontChanges changes;
    const Programs programs = type1Programs(pdf);
    if (programs.empty())
        return changes;
    if (tool.program.isEmpty() || !QFileInfo(tool.program).isExecutable()) {
        addNote(changes, QStringLiteral("all Type 1 fonts"),
                QStringLiteral("Adobe's tx (afdko-bin) is not installed"));
        return changes;
    }
    // The fonts are the document's: a private folder in the job's own, which the program's
    // clean-up finds should it be killed.
    QString error;
    const QString path = WorkingFolder::makeJobFolder(
        tool.workFolder.isEmpty() ? QDir::tempPath() : tool.workFolder, &error);
    if (path.isEmpty()) {
        addNote(changes, QStringLiteral("all Type 1 fonts"), QStringLiteral("no temporary folder: %1").arg(error));
        return changes;
    }
    const auto removed = qScopeGuard([&path] { WorkingFolder::removeJobFolder(path); });
    const QDir folder(path);
    for (const auto &[objGen, program] : programs) {
        if (stopRaised(stopRequested))
            changes.stopped = true;
        if (changes.stopped)
            break;
        convertProgram(pdf, program, tool, folder, stopRequested, changes);
    }
    return changes;
}

} // namespace Type1Conversion
