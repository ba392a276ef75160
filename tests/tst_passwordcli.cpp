/*
 * Runs the built compressor on locked PDFs and checks its exit status, its printed text, the
 * copies it saves and what it leaves behind; some tests call the option parser and the password
 * reader directly. The program is started either through pipes in a session without a terminal, as
 * runProgram() does, or by TerminalRun on a pseudo-terminal where the test types. The sources
 * derive from plain PDFs written with TestSupport::writePdf(), the shared one by initTestCase(),
 * and sourceIn() puts a locked or plain copy into a folder of the test's own. A terminal test has
 * to keep an order: check isValid(), wait for the prompt, type, then wait for the exit.
 */
#include "cli/commandlineoptions.h"
#include "cli/passwordfile.h"
#include "engine/job/failurereason.h"
#include "engine/pdf/pdflock.h"
#include "pdffixture.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Lock = PdfFixture::Lock;

// Lets a data row carry a Lock through addColumn() and QFETCH, which store values as QVariant. The
// macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(PdfFixture::Lock)

namespace {

// The leak checks search output and files for these exact bytes, so each must be text that the
// program would not print by chance, and none may be part of another.
const QByteArray userPassword = QByteArrayLiteral("Tr0ub4dor&3 user");
const QByteArray ownerPassword = QByteArrayLiteral("c0rrect-h0rse-owner");
const QByteArray wrongPassword = QByteArrayLiteral("n0t-the-passw0rd");

// Every message of every category, the debug ones included.
QProcessEnvironment debugLogging()
{
    // Starts empty and holds just the logging rule; callers add their own variables and pass the
    // result through headlessEnvironment().
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    return variables;
}

// The built program with a terminal of its own (a pseudo-terminal) for its standard input, output
// and error, as a user at a shell runs it: the test types and reads what it shows.
class TerminalRun
{
public:
    TerminalRun(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        // Owns the bytes that argv and envp point into, so it must not grow or change once the
        // pointers are taken, and must live until execve() has run.
        QList<QByteArray> texts{QByteArrayLiteral(TEST_APP_EXECUTABLE)};
        for (const QString &argument : arguments)
            texts.append(QFile::encodeName(argument));
        // Marks where arguments end and environment begins. With two arguments and three variables
        // it is 3, as the program's path comes first: texts 0 to 2 go to argv, 3 to 5 to envp.
        const qsizetype argumentCount = texts.size();
        for (const QString &variable : environment.toStringList())
            texts.append(variable.toLocal8Bit());
        // Made before fork(): the child may only exec.
        std::vector<char *> argv, envp;
        for (qsizetype i = 0; i < texts.size(); ++i)
            (i < argumentCount ? argv : envp).push_back(texts[i].data());
        // execve() finds the end of both arrays by a null pointer, as no count is passed.
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        // The child gets the new terminal as its controlling one, so /dev/tty opens there too, and
        // not just standard input. The result is 0 in the child, its process id in the parent and
        // -1 on failure.
        m_pid = ::forkpty(&m_master, nullptr, nullptr, nullptr);
        // The child stays within calls allowed between fork and exec. If execve() returns, it has
        // failed, and _exit() ends the child without running the test's own exit handlers a second
        // time; 127 is the status shells use for a command that could not be run.
        if (m_pid == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        // O_NOCTTY keeps the test from taking this terminal as its own controlling one. Holding
        // the program's side open also keeps the terminal alive after the program ends, so
        // echoes() can still be asked then.
        if (m_pid > 0)
            m_terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~TerminalRun()
    {
        // A failed check leaves the test function early, with the program perhaps still waiting at
        // its prompt. It is killed and then waited for, so that no zombie remains. Once m_exited
        // is set the process id has been given up and may belong to another process, so no signal
        // is sent.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        // Either descriptor is still -1 if the fork or the open failed.
        for (int fd : {m_terminal, m_master}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    // The object owns a process and two descriptors; a copy would kill and close them a second
    // time.
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    // The constructor reports no failure itself, so a test asks here before it waits or types.
    bool isValid() const { return m_pid > 0 && m_master >= 0 && m_terminal >= 0; }
    QByteArray output() const { return m_output; }

    // Whether the terminal shows what is typed: as the program has set it now.
    bool echoes() const
    {
        // Echo is a setting of the terminal, not of a process, so the test's own descriptor sees
        // what the program has set. Settings that cannot be read count as no echo.
        termios settings = {};
        return ::tcgetattr(m_terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // Bytes written to the master side arrive as if from a keyboard and pass through the
    // terminal's settings, which decide on echo and on what Enter and Ctrl+C do. A short write
    // fails the check.
    void type(const QByteArray &keys)
    {
        QCOMPARE(::write(m_master, keys.constData(), size_t(keys.size())), keys.size());
    }

    // Reads what the program shows until `text` is there, `count` times in all.
    bool waitForOutput(const QByteArray &text, int count = 1)
    {
        // A generous limit, there to end a hung run; a normal one returns as soon as the text
        // appears.
        const QDeadlineTimer deadline(120000);
        // Counts in everything shown since the start, not just in what is new: text read earlier
        // satisfies the wait at once, and a second appearance has to be asked for with a count of
        // 2.
        while (m_output.count(text) < count) {
            // The end of the program alone is no reason to give up, as its last words may still be
            // in the terminal. The wait fails once it has ended and nothing more can be read.
            if (deadline.hasExpired() || (m_exited && !readSome(0)))
                return false;
            // Waits at most 100 ms at a time, so that a silent program does not keep the loop from
            // noticing its end or the deadline.
            readSome(100);
            reap();
        }
        return true;
    }

    // The exit status once the program has ended, with all it printed read; -1 if it did not.
    int waitForExit()
    {
        const QDeadlineTimer deadline(240000);
        // Keeps reading while it waits: a program whose output nobody takes would block once the
        // terminal's buffer is full, and would not reach its exit.
        while (!m_exited && !deadline.hasExpired()) {
            readSome(100);
            reap();
        }
        // Takes what was printed between the last read and the end, so that output() is complete
        // for the checks that follow.
        while (readSome(0)) {
        }
        // A program ended by a signal also gives -1, so a test that compares with a real exit code
        // fails on a crash as well as on a timeout.
        return m_exited && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

private:
    // Appends one piece of output, up to 4096 bytes, and tells whether there was any. A text can
    // be split between two pieces, which is why callers search m_output and not the piece.
    bool readSome(int timeoutMs)
    {
        pollfd watched = {m_master, POLLIN, 0};
        // Covers a timeout, an error and a hang-up with nothing left to read; to the callers they
        // all mean that nothing came.
        if (::poll(&watched, 1, timeoutMs) <= 0 || !(watched.revents & POLLIN))
            return false;
        char buffer[4096];
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        m_output.append(buffer, count);
        return true;
    }
    void reap()
    {
        // With WNOHANG, waitpid() returns 0 while the program runs. Its status can be collected
        // once, so m_exited guards against a second call, which would fail.
        if (!m_exited && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_exited = true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    int m_terminal = -1; // the program's side, held open so that its settings can be read
    // Set when the exit status has been collected, not merely when the program has stopped;
    // m_status means nothing before that.
    bool m_exited = false;
    int m_status = 0;
    QByteArray m_output;
};

} // namespace

// Protected documents on the command line: the password read from a file or standard input, or
// asked on a terminal without echo, never shown anywhere; the built program run as a user would.
class TestPasswordCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void readsTheFirstLine_data();
    void readsTheFirstLine();
    void readFailures_data();
    void readFailures();

    void programRefusesAnUnreadablePasswordFile_data();
    void programRefusesAnUnreadablePasswordFile();
    void programRefusesAProtectedFileWithoutTerminal();
    void programSaysThePasswordIsWrong_data();
    void programSaysThePasswordIsWrong();
    void programOpensWithThePassword_data();
    void programOpensWithThePassword();
    void passwordGoesOnlyToProtectedFiles();
    void passwordIsNeverShown_data();
    void passwordIsNeverShown();

    void terminalAsksWithoutEcho_data();
    void terminalAsksWithoutEcho();
    void terminalPromptStopsOnCtrlC();
    void terminalAsksUpFrontInArgumentOrder();
    void terminalAsksEachFileBeforeItsJob();
    void terminalIsNotAskedWithAPasswordFile();
    void terminalAsStandardInputIsReadWithoutEcho_data();
    void terminalAsStandardInputIsReadWithoutEcho();

    void interruptedRunLeavesNoPasswordAndNoUnlockedCopy_data();
    void interruptedRunLeavesNoPasswordAndNoUnlockedCopy();

private:
    struct Run
    {
        // Stays -1, with both texts empty, when the program crashed or did not end in time, so a
        // comparison with an expected exit code fails.
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs the built program in a session of its own, so with no terminal it could ask on, with
    // `input` on its standard input.
    static Run runProgram(const QStringList &arguments, const QByteArray &input = {},
                          const QProcessEnvironment &variables = {});
    // A folder of the running test function and row's own.
    static QString caseFolder();
    // A new folder holding the plain source as `name`, locked with `lock` (none: as it is).
    QString sourceIn(const QString &folder, const QString &name, std::optional<Lock> lock = Lock::Aes256);
    // Returns the path of a new file with these contents, or an empty string if it could not be
    // written.
    QString passwordFile(const QByteArray &contents);
    // The names in `folder` that the program gave a copy.
    static QStringList copiesIn(const QString &folder);
    // The whole line with its line feed, as it stands on a piped standard output. A terminal shows
    // "\r\n" instead, so terminal tests cut off the last character and add their own ending.
    static QString resultLine(const QString &source, FailureReason reason);

    // Holds the sources, copies and password files; removed with its contents when the test object
    // goes.
    QTemporaryDir m_dir;
    QString m_plain;
    int m_files = 0;
};

// Qt Test runs this before the other tests and skips them if it fails. They rely on m_plain, from
// which sourceIn() makes its files.
void TestPasswordCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::useBuiltBundle();
    m_plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    QVERIFY(TestSupport::writePdf(m_plain, 2));
}

TestPasswordCli::Run TestPasswordCli::runProgram(const QStringList &arguments, const QByteArray &input,
                                                 const QProcessEnvironment &variables)
{
    QProcess program;
    program.setProcessEnvironment(TestSupport::headlessEnvironment(variables));
    // Without a controlling terminal, /dev/tty cannot be opened: as under cron or in CI.
    program.setChildProcessModifier([] { ::setsid(); });
    // start() does not wait, and QProcess keeps the input until the program runs. The write
    // channel closes after the last byte is passed on, so a program that reads standard input to
    // its end gets there.
    program.start(QStringLiteral(TEST_APP_EXECUTABLE), arguments);
    program.write(input);
    program.closeWriteChannel();
    Run run;
    // An exit code means something after a normal exit alone, so the defaults are returned
    // otherwise. A program still running is killed when `program` is destroyed.
    if (!program.waitForFinished(240000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

QString TestPasswordCli::sourceIn(const QString &folder, const QString &name, std::optional<Lock> lock)
{
    const QString path = m_dir.filePath(folder) + QLatin1Char('/') + name;
    // Makes missing parents and accepts a folder that exists, so several sources can share one:
    // with "mixed" as the folder, plain.pdf and locked.pdf end up side by side.
    QDir().mkpath(QFileInfo(path).path());
    // A locked source gets the shared user and owner passwords. A test that needs others calls
    // writeLocked() itself.
    if (lock)
        PdfFixture::writeLocked(m_plain, path, *lock, userPassword.constData(), ownerPassword.constData());
    else
        QFile::copy(m_plain, path);
    return path;
}

QString TestPasswordCli::caseFolder()
{
    // For the row "RC4" of programOpensWithThePassword() this gives "programOpensWithThePassword
    // RC4". Rows thus find no copies left by one another, and the program meets paths with spaces.
    // Without data rows the tag is empty and the name ends in a space.
    return QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(' ') + QString::fromLatin1(QTest::currentDataTag());
}

QString TestPasswordCli::passwordFile(const QByteArray &contents)
{
    // The counter goes up before use, so the files are "password 1.txt", "password 2.txt" and so
    // on, and no call overwrites an earlier file.
    const QString path = m_dir.filePath(QStringLiteral("password %1.txt").arg(++m_files));
    return TestSupport::writeFile(path, contents) ? path : QString();
}

QStringList TestPasswordCli::copiesIn(const QString &folder)
{
    // entryList() sorts by name, so an expected list is written in that order and not in the order
    // of the arguments. A folder without such files gives an empty list.
    return QDir(folder).entryList({QStringLiteral("Brimlow-*")}, QDir::Files);
}

QString TestPasswordCli::resultLine(const QString &source, FailureReason reason)
{
    return source + QStringLiteral(": not compressed: ") + failureReasonText(reason) + QLatin1Char('\n');
}

void TestPasswordCli::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("passwordFile");
    QTest::addColumn<QString>("error"); // part of the usage error; empty: none

    const QString compress = QStringLiteral("--compress");
    const QString pdf = QStringLiteral("a.pdf");
    QTest::newRow("none: the terminal asks") << QStringList{compress, pdf} << QString() << QString();
    // This row gives the value as an argument of its own, the next one after an equals sign; both
    // spellings have to work.
    QTest::newRow("a file") << QStringList{compress, QStringLiteral("--password-file"), QStringLiteral("/run/pw"), pdf}
                            << QStringLiteral("/run/pw") << QString();
    QTest::newRow("standard input") << QStringList{compress, QStringLiteral("--password-file=-"), pdf}
                                    << QStringLiteral("-") << QString();
    QTest::newRow("empty") << QStringList{compress, QStringLiteral("--password-file="), pdf} << QString()
                           << QStringLiteral("--password-file needs a file");
    // The option comes last here, as anything after it would be taken for its value.
    QTest::newRow("without a value") << QStringList{compress, pdf, QStringLiteral("--password-file")} << QString()
                                     << QStringLiteral("password-file");
    QTest::newRow("without --compress") << QStringList{QStringLiteral("--password-file=-"), pdf} << QString()
                                        << QStringLiteral("--password-file needs --compress");
    // A password among the arguments would be in the process list for any user to read.
    QTest::newRow("no --password") << QStringList{compress, QStringLiteral("--password"), QStringLiteral("x"), pdf}
                                   << QString() << QStringLiteral("Unknown option 'password'");
}

void TestPasswordCli::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, passwordFile);
    QFETCH(QString, error);

    // The parser expects the program's name first, as in argv.
    const CommandLineOptions options =
        CommandLineOptions::parse(QStringList{QStringLiteral("brimlow-pdf-compressor")} + arguments);

    // An empty expected error is contained in any text, so for accepted arguments this proves
    // nothing; the mode compared next tells whether parsing succeeded.
    QVERIFY2(options.error.contains(error), qPrintable(options.error));
    QCOMPARE(options.mode, error.isEmpty() ? CommandLineOptions::Mode::Compress : CommandLineOptions::Mode::UsageError);
    QCOMPARE(options.passwordFile, passwordFile);
}

void TestPasswordCli::readsTheFirstLine_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("password"); // empty: the file holds none
    QTest::addColumn<QString>("error");

    QTest::newRow("line feed") << QByteArray("secret\nnext line\n") << QByteArray("secret") << QString();
    // The carriage return must go along with the line feed, or a file saved with such line ends
    // would give "secret\r", which opens nothing.
    QTest::newRow("carriage return and line feed") << QByteArray("secret\r\nnext") << QByteArray("secret") << QString();
    QTest::newRow("no line end") << QByteArray("secret") << QByteArray("secret") << QString();
    // Only the line end is cut off; trimming spaces would change a valid password.
    QTest::newRow("spaces are part of it") << QByteArray(" pass word \n") << QByteArray(" pass word ") << QString();
    QTest::newRow("UTF-8") << QByteArray("p\xc3\xa4ssw\xc3\xb6rd\n") << QByteArray("p\xc3\xa4ssw\xc3\xb6rd") << QString();
    // The limit counts the password without its line end, so this file is one byte longer than
    // longestPassword and is still accepted. The next row has one byte too many in the password
    // itself.
    QTest::newRow("the longest") << QByteArray(PasswordFile::longestPassword, 'x') + '\n'
                                 << QByteArray(PasswordFile::longestPassword, 'x') << QString();
    QTest::newRow("too long") << QByteArray(PasswordFile::longestPassword + 1, 'x') << QByteArray()
                              << QStringLiteral("is too long for a password");
    QTest::newRow("empty file") << QByteArray() << QByteArray() << QStringLiteral("holds no password");
    // The reader must not skip ahead to a later line. This row also puts "secret" in the file, so
    // that the check for file contents in the error has something to find.
    QTest::newRow("empty first line") << QByteArray("\nsecret\n") << QByteArray() << QStringLiteral("holds no password");
    QTest::newRow("a line end alone") << QByteArray("\r\n") << QByteArray() << QStringLiteral("holds no password");
}

void TestPasswordCli::readsTheFirstLine()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, password);
    QFETCH(QString, error);

    const QString path = passwordFile(contents);
    QVERIFY(!path.isEmpty());
    const PasswordFile::Result read = PasswordFile::read(path);

    QCOMPARE(read.password.bytes(), password);
    QVERIFY2(read.error.contains(error), qPrintable(read.error));
    // Needed besides the check above, which an unexpected error would pass when none is expected.
    QCOMPARE(read.error.isEmpty(), error.isEmpty());
    if (!error.isEmpty()) {
        QVERIFY2(read.error.contains(path), qPrintable(read.error));
        // What is wrong with the file is told, never what is in it.
        QVERIFY(!read.error.contains(QStringLiteral("secret")));
    }
}

void TestPasswordCli::readFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    // Takes the wording from strerror(), so the expected text follows the system's own message for
    // the same error.
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("no such file")) << QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << m_dir.path() << QString::fromLocal8Bit(std::strerror(EISDIR));
}

void TestPasswordCli::readFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, error);

    const PasswordFile::Result read = PasswordFile::read(path);

    QVERIFY(read.password.isEmpty());
    // Compares the whole message, not a part. Both values go in by a single arg() call, so a
    // percent sign in the path is not taken for a place marker.
    QCOMPARE(read.error, QStringLiteral("--password-file: cannot read %1: %2.").arg(path, error));
}

void TestPasswordCli::programRefusesAnUnreadablePasswordFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing") << QStringLiteral("missing.txt") << QStringLiteral("cannot read");
    // Resolved against the source's folder, the dot names that folder itself, which exists but
    // cannot be read as a file.
    QTest::newRow("a folder") << QStringLiteral(".") << QStringLiteral("cannot read");
    QTest::newRow("empty") << QStringLiteral("empty.txt") << QStringLiteral("holds no password");
}

void TestPasswordCli::programRefusesAnUnreadablePasswordFile()
{
    QFETCH(QString, file);
    QFETCH(QString, error);
    const QString source = sourceIn(caseFolder(), QStringLiteral("locked.pdf"));
    const QString folder = QFileInfo(source).path();
    const QString path = QDir(folder).filePath(file);
    if (file == QStringLiteral("empty.txt"))
        QVERIFY(TestSupport::writeFile(path, QByteArray()));

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--password-file"), path, source});

    // An unusable password file counts as wrong usage, in contrast to a wrong password, which
    // gives exitFailure and a result line for the document.
    QCOMPARE(run.exitCode, CommandLineOptions::exitUsage);
    QVERIFY2(run.err.startsWith(QStringLiteral("brimlow-pdf-compressor: --password-file: ")), qPrintable(run.err));
    QVERIFY2(run.err.contains(error) && run.err.contains(path), qPrintable(run.err));
    // Nothing is started without the password asked for.
    QCOMPARE(run.out, QString());
    QCOMPARE(copiesIn(folder), QStringList());
}

void TestPasswordCli::programRefusesAProtectedFileWithoutTerminal()
{
    const QString source = sourceIn(QStringLiteral("no terminal"), QStringLiteral("locked.pdf"));

    // The right password waits on standard input, so a program that read it unasked would succeed
    // and fail this test. The session has no terminal to ask on either.
    const Run run = runProgram({QStringLiteral("--compress"), source}, userPassword + '\n');

    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    QCOMPARE(run.out, resultLine(source, FailureReason::Protected));
    // Standard input is not read as a password without --password-file -.
    QVERIFY(!run.err.contains(QStringLiteral("Password for")));
    QCOMPARE(copiesIn(QFileInfo(source).path()), QStringList());
}

void TestPasswordCli::programSaysThePasswordIsWrong_data()
{
    QTest::addColumn<Lock>("lock");
    QTest::addColumn<bool>("standardInput");

    // Three kinds of lock times two ways to pass the password give six rows.
    for (const auto &[name, lock] : {std::pair{"AES-256", Lock::Aes256}, std::pair{"AES-128", Lock::Aes128},
                                     std::pair{"RC4", Lock::Rc4_128}}) {
        QTest::addRow("%s, from a file", name) << lock << false;
        QTest::addRow("%s, from standard input", name) << lock << true;
    }
}

void TestPasswordCli::programSaysThePasswordIsWrong()
{
    QFETCH(Lock, lock);
    QFETCH(bool, standardInput);
    const QString source = sourceIn(caseFolder(), QStringLiteral("locked.pdf"), lock);
    // The right password stands on the second line, in the file as on standard input. A program
    // that went on to later lines would open the document instead of reporting a wrong password.
    const QString file = standardInput ? QStringLiteral("-") : passwordFile(wrongPassword + '\n' + userPassword);

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--password-file"), file, source},
                               standardInput ? wrongPassword + "\n" + userPassword + "\n" : QByteArray());

    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    QCOMPARE(run.out, resultLine(source, FailureReason::WrongPassword));
    QCOMPARE(copiesIn(QFileInfo(source).path()), QStringList());
}

void TestPasswordCli::programOpensWithThePassword_data()
{
    QTest::addColumn<Lock>("lock");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("standardInput");

    QTest::newRow("AES-256, from a file") << Lock::Aes256 << userPassword << false;
    QTest::newRow("AES-256, from standard input") << Lock::Aes256 << userPassword << true;
    // The owner's password must open the source too; what the copy is then locked with is checked
    // in the test.
    QTest::newRow("AES-256, the owner's password") << Lock::Aes256 << ownerPassword << false;
    QTest::newRow("AES-128") << Lock::Aes128 << userPassword << false;
    QTest::newRow("RC4") << Lock::Rc4_128 << userPassword << true;
}

void TestPasswordCli::programOpensWithThePassword()
{
    QFETCH(Lock, lock);
    QFETCH(QByteArray, password);
    QFETCH(bool, standardInput);
    const QString source = sourceIn(caseFolder(), QStringLiteral("locked.pdf"), lock);
    const QString folder = QFileInfo(source).path();
    // The file ends its line with "\r\n" while standard input gets the bare password, so the rows
    // cover both an ending that must be removed and none at all.
    const QString file = standardInput ? QStringLiteral("-") : passwordFile(password + "\r\n");

    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--password-file"), file, source},
                               standardInput ? password : QByteArray());

    QVERIFY2(run.exitCode == CommandLineOptions::exitSuccess, qPrintable(run.out + run.err));
    const QString copy = QDir(folder).filePath(QStringLiteral("Brimlow-locked.pdf"));
    QVERIFY2(run.out.endsWith(QStringLiteral(", saved as %1\n").arg(copy)), qPrintable(run.out));
    // Locked like the source: the password opens the copy, nothing else does.
    QCOMPARE(PdfLock::access(copy), PdfLock::Access::Locked);
    // This holds for the row that gave the owner's password too: the copy still opens with the
    // user's, so users of the source are not shut out.
    QCOMPARE(PdfLock::access(copy, Password(userPassword)), PdfLock::Access::Open);
    QCOMPARE(PdfLock::access(copy, Password(wrongPassword)), PdfLock::Access::Locked);
}

void TestPasswordCli::passwordGoesOnlyToProtectedFiles()
{
    const QString plain = sourceIn(QStringLiteral("mixed"), QStringLiteral("plain.pdf"), std::nullopt);
    const QString wrong = m_dir.filePath(QStringLiteral("mixed/other.pdf"));
    // Written directly, as it needs passwords other than the shared ones. Its folder exists
    // because sourceIn() has just made it for the plain file.
    PdfFixture::writeLocked(m_plain, wrong, Lock::Aes128, "another", "another owner");
    const QString locked = sourceIn(QStringLiteral("mixed"), QStringLiteral("locked.pdf"), Lock::Rc4_128);
    // Restricted by an owner password alone: it opens without one, and the one given is not tried.
    const QString restricted = m_dir.filePath(QStringLiteral("mixed/restricted.pdf"));
    PdfFixture::writeLocked(m_plain, restricted, Lock::Aes256, "", "another owner");
    const QString folder = QFileInfo(plain).path();

    // One password for four documents: one without a lock, one locked with another password, one
    // that it opens and one merely restricted.
    const Run run = runProgram({QStringLiteral("--compress"), QStringLiteral("--jobs=3"), QStringLiteral("--password-file"),
                                passwordFile(userPassword), plain, wrong, locked, restricted});

    // One refused document is enough for a failure status, though the other three are saved.
    QCOMPARE(run.exitCode, CommandLineOptions::exitFailure);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each source. They are compared by position, so results have to appear in
    // argument order even with three jobs, whichever ends first.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(plain + QStringLiteral(": ")) && lines.at(0).contains(QStringLiteral("saved as")),
             qPrintable(run.out));
    QCOMPARE(lines.at(1) + QLatin1Char('\n'), resultLine(wrong, FailureReason::WrongPassword));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("saved as %1/Brimlow-locked.pdf").arg(folder)), qPrintable(run.out));
    QVERIFY2(lines.at(3).endsWith(QStringLiteral("saved as %1/Brimlow-restricted.pdf").arg(folder)), qPrintable(run.out));
    // A file that opens without a password is not locked with the one given.
    QCOMPARE(PdfLock::access(QDir(folder).filePath(QStringLiteral("Brimlow-plain.pdf"))), PdfLock::Access::Open);
    // In name order, and without a copy of other.pdf, whose password was not given.
    QCOMPARE(copiesIn(folder), (QStringList{QStringLiteral("Brimlow-locked.pdf"), QStringLiteral("Brimlow-plain.pdf"),
                                            QStringLiteral("Brimlow-restricted.pdf")}));
}

void TestPasswordCli::passwordIsNeverShown_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("mode");

    QTest::newRow("wrong, from a file") << wrongPassword << QStringLiteral("file");
    QTest::newRow("right, from a file") << userPassword << QStringLiteral("file");
    QTest::newRow("right, from standard input") << userPassword << QStringLiteral("-");
    QTest::newRow("right, at a fixed size") << userPassword << QStringLiteral("scale");
}

void TestPasswordCli::passwordIsNeverShown()
{
    QFETCH(QByteArray, password);
    QFETCH(QString, mode);
    const QString source = sourceIn(caseFolder(), QStringLiteral("locked.pdf"));
    const QString folder = QFileInfo(source).path();
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcessEnvironment variables = debugLogging();
    // Sends the program's temporary files to a folder of this row's own, where the test can look
    // through them afterwards.
    variables.insert(QStringLiteral("TMPDIR"), temporary.path());
    QStringList arguments{QStringLiteral("--compress"), QStringLiteral("--password-file"),
                          mode == QStringLiteral("-") ? mode : passwordFile(password), source};
    if (mode == QStringLiteral("scale"))
        arguments.append(QStringLiteral("--scale=50"));

    const Run run = runProgram(arguments, mode == QStringLiteral("-") ? password : QByteArray(), variables);

    // Either outcome will do; what matters is that the run came to a normal end. After a crash or
    // a usage error, the absence of the password would prove nothing.
    QVERIFY(run.exitCode == CommandLineOptions::exitSuccess || run.exitCode == CommandLineOptions::exitFailure);
    // The logging is on: the engine's and the run's messages are there, the password is not.
    QVERIFY2(run.err.contains(QStringLiteral("brimlow.")), qPrintable(run.err));
    for (const QString &text : {run.out, run.err})
        QVERIFY2(!text.toUtf8().contains(password), qPrintable(text));
    // Nor in what the run wrote: its temporary files, gone or not, and the copy.
    QDirIterator written(temporary.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // The password file lies directly in m_dir, outside the folders searched here and below, so it
    // does not trip the check.
    while (written.hasNext())
        QVERIFY2(!TestSupport::readFile(written.next()).contains(password), qPrintable(written.filePath()));
    for (const QString &copy : copiesIn(folder))
        QVERIFY(!TestSupport::readFile(QDir(folder).filePath(copy)).contains(password));
}

void TestPasswordCli::terminalAsksWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QString>("result"); // the end of the result line

    // The folder is not known while the rows are made, so the test fills in %1.
    QTest::newRow("right") << userPassword << QStringLiteral("saved as %1/Brimlow-locked.pdf");
    QTest::newRow("wrong") << wrongPassword << QStringLiteral("not compressed: ") + failureReasonText(FailureReason::WrongPassword);
    // Pressing Enter alone counts as giving no password: the document is reported as protected,
    // not as tried with a wrong one.
    QTest::newRow("nothing typed") << QByteArray() << QStringLiteral("not compressed: ") + failureReasonText(FailureReason::Protected);
}

void TestPasswordCli::terminalAsksWithoutEcho()
{
    QFETCH(QByteArray, typed);
    QFETCH(QString, result);
    const QString source = sourceIn(caseFolder(), QStringLiteral("locked.pdf"));
    const QString folder = QFileInfo(source).path();

    TerminalRun run({QStringLiteral("--compress"), source}, TestSupport::headlessEnvironment(debugLogging()));
    QVERIFY(run.isValid());
    // Typing has to wait for the prompt. Keys sent earlier could arrive while echo is still on,
    // and the terminal itself would show them.
    QVERIFY2(run.waitForOutput(QStringLiteral("Password for %1: ").arg(source).toUtf8()), run.output().constData());
    QVERIFY(!run.echoes());
    // A carriage return is what the Enter key sends.
    run.type(typed + '\r');
    const int exitCode = run.waitForExit();

    QCOMPARE(exitCode, typed == userPassword ? CommandLineOptions::exitSuccess : CommandLineOptions::exitFailure);
    QVERIFY2(run.output().contains(result.arg(folder).toUtf8() + "\r\n"), run.output().constData());
    // Neither shown as it was typed, nor afterwards, with every log message on.
    if (!typed.isEmpty())
        QVERIFY2(!run.output().contains(typed), run.output().constData());
    // The shell's terminal must show typing again afterwards. It can be asked after the exit
    // because TerminalRun holds the terminal open.
    QVERIFY(run.echoes());
    // A wrong answer is not followed by a second question.
    QCOMPARE(run.output().count("Password for"), 1);
}

void TestPasswordCli::terminalPromptStopsOnCtrlC()
{
    const QString source = sourceIn(QStringLiteral("terminal Ctrl+C"), QStringLiteral("locked.pdf"));

    TerminalRun run({QStringLiteral("--compress"), source}, TestSupport::headlessEnvironment());
    QVERIFY(run.isValid());
    QVERIFY2(run.waitForOutput("Password for "), run.output().constData());
    QVERIFY(!run.echoes());
    // The character \x03 is what Ctrl+C sends. It comes in the middle of a password, while echo is
    // off, the moment at which a careless exit would leave the terminal silent.
    run.type("half typed\x03");
    const int exitCode = run.waitForExit();

    // waitForExit() gives -1 for a program killed by a signal, so this also shows that it ended by
    // itself and had the chance to restore the terminal.
    QCOMPARE(exitCode, CommandLineOptions::exitFailure);
    QVERIFY2(run.output().contains(source.toUtf8() + ": stopped\r\n"), run.output().constData());
    // The terminal is given back as it was.
    QVERIFY(run.echoes());
    QCOMPARE(copiesIn(QFileInfo(source).path()), QStringList());
}

void TestPasswordCli::terminalAsksUpFrontInArgumentOrder()
{
    // The names sort as a, b, c but are given as b, c, a, so asking in name order would show up as
    // a wrong prompt.
    const QString first = sourceIn(QStringLiteral("up front"), QStringLiteral("b-first.pdf"));
    const QString plain = sourceIn(QStringLiteral("up front"), QStringLiteral("c-plain.pdf"), std::nullopt);
    const QString second = sourceIn(QStringLiteral("up front"), QStringLiteral("a-second.pdf"), Lock::Rc4_128);

    TerminalRun run({QStringLiteral("--compress"), QStringLiteral("--jobs=3"), first, plain, second}, TestSupport::headlessEnvironment());
    QVERIFY(run.isValid());
    QVERIFY2(run.waitForOutput(QStringLiteral("Password for %1: ").arg(first).toUtf8()), run.output().constData());
    run.type(wrongPassword + '\r');
    // The first password was wrong, yet the second question must come before that is reported. The
    // plain file between them is not asked about.
    QVERIFY2(run.waitForOutput(QStringLiteral("Password for %1: ").arg(second).toUtf8()), run.output().constData());
    // No job has started yet: no progress bar, no result line.
    QVERIFY2(!run.output().contains('[') && !run.output().contains(": not compressed"), run.output().constData());
    run.type(userPassword + '\r');
    const int exitCode = run.waitForExit();

    QCOMPARE(exitCode, CommandLineOptions::exitFailure);
    const QByteArray output = run.output();
    QCOMPARE(output.count("Password for"), 2);
    // Each search starts where the one before it matched, so the three results must follow in
    // argument order. A missing line gives -1; a real one cannot be at 0, as the prompt precedes
    // it.
    const qsizetype firstLine = output.indexOf(resultLine(first, FailureReason::WrongPassword).chopped(1).toUtf8());
    const qsizetype plainLine = output.indexOf(plain.toUtf8() + ": ", firstLine);
    QVERIFY2(firstLine > 0 && plainLine > firstLine, output.constData());
    const QString secondSaved = QStringLiteral("saved as %1/Brimlow-a-second.pdf").arg(QFileInfo(second).path());
    QVERIFY2(output.indexOf(secondSaved.toUtf8(), plainLine) > 0, output.constData());
}

void TestPasswordCli::terminalAsksEachFileBeforeItsJob()
{
    const QString first = sourceIn(QStringLiteral("one at a time"), QStringLiteral("first.pdf"), Lock::Aes128);
    const QString second = sourceIn(QStringLiteral("one at a time"), QStringLiteral("second.pdf"));

    // With one job at a time the questions are spread over the run, where three jobs have them all
    // at the start.
    TerminalRun run({QStringLiteral("--compress"), QStringLiteral("--jobs=1"), first, second}, TestSupport::headlessEnvironment());
    QVERIFY(run.isValid());
    QVERIFY2(run.waitForOutput(QStringLiteral("Password for %1: ").arg(first).toUtf8()), run.output().constData());
    run.type(wrongPassword + '\r');
    // The second is asked for once the first is done.
    QVERIFY2(run.waitForOutput(QStringLiteral("Password for %1: ").arg(second).toUtf8()), run.output().constData());
    // The second prompt has just been seen, so finding the first result already in the output
    // proves their order.
    QVERIFY2(run.output().contains(resultLine(first, FailureReason::WrongPassword).chopped(1).toUtf8() + "\r\n"),
             run.output().constData());
    QVERIFY(!run.echoes());
    run.type(wrongPassword + '\r');

    QCOMPARE(run.waitForExit(), CommandLineOptions::exitFailure);
    QVERIFY2(run.output().contains(resultLine(second, FailureReason::WrongPassword).chopped(1).toUtf8() + "\r\n"),
             run.output().constData());
    QVERIFY(!run.output().contains(wrongPassword));
    QVERIFY(run.echoes());
}

void TestPasswordCli::terminalIsNotAskedWithAPasswordFile()
{
    const QString source = sourceIn(QStringLiteral("terminal and file"), QStringLiteral("locked.pdf"));

    // A terminal is at hand and the password is wrong, which would be the occasion to ask; the
    // program must report the failure instead.
    TerminalRun run({QStringLiteral("--compress"), QStringLiteral("--password-file"), passwordFile(wrongPassword), source},
                    TestSupport::headlessEnvironment());
    QVERIFY(run.isValid());

    QCOMPARE(run.waitForExit(), CommandLineOptions::exitFailure);
    QVERIFY(!run.output().contains("Password for"));
    QVERIFY2(run.output().contains(resultLine(source, FailureReason::WrongPassword).chopped(1).toUtf8() + "\r\n"),
             run.output().constData());
}

void TestPasswordCli::terminalAsStandardInputIsReadWithoutEcho_data()
{
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("a password") << wrongPassword << int(CommandLineOptions::exitFailure);
    // With no password for any file there is nothing to run, so this is a usage error, while an
    // empty answer to the prompt for a single file fails that file.
    QTest::newRow("nothing") << QByteArray() << int(CommandLineOptions::exitUsage);
}

// --password-file - typed at a terminal: asked once for every file, and not shown.
void TestPasswordCli::terminalAsStandardInputIsReadWithoutEcho()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, exitCode);
    const QString folder = caseFolder();
    // Two documents with different locks, so that one prompt is seen to serve both.
    const QString first = sourceIn(folder, QStringLiteral("first.pdf"), Lock::Aes128);
    const QString second = sourceIn(folder, QStringLiteral("second.pdf"));

    TerminalRun run({QStringLiteral("--compress"), QStringLiteral("--password-file=-"), first, second}, TestSupport::headlessEnvironment());
    QVERIFY(run.isValid());
    QVERIFY2(run.waitForOutput("Password for the protected files: "), run.output().constData());
    QVERIFY(!run.echoes());
    run.type(typed + '\r');

    QCOMPARE(run.waitForExit(), exitCode);
    QVERIFY(run.echoes());
    QCOMPARE(run.output().count("Password for"), 1);
    if (typed.isEmpty()) {
        QVERIFY2(run.output().contains("--password-file: no password was typed."), run.output().constData());
        // Has to stop here: an empty text is contained in any output, so the next check would
        // fail, and no result lines are expected.
        return;
    }
    QVERIFY(!run.output().contains(typed));
    for (const QString &source : {first, second})
        QVERIFY2(run.output().contains(resultLine(source, FailureReason::WrongPassword).chopped(1).toUtf8() + "\r\n"),
                 run.output().constData());
}

void TestPasswordCli::interruptedRunLeavesNoPasswordAndNoUnlockedCopy_data()
{
    QTest::addColumn<int>("signalNumber");
    // A quit stops the job, which takes its unlocked copy along.
    QTest::newRow("quit") << int(SIGTERM);
    // A crash cannot: the next run removes the dead run's folder.
    QTest::newRow("crash") << int(SIGSEGV);
}

void TestPasswordCli::interruptedRunLeavesNoPasswordAndNoUnlockedCopy()
{
    QFETCH(int, signalNumber);
    // Long enough to be caught while its unlocked copy exists.
    const QString plain = m_dir.filePath(QStringLiteral("long.pdf"));
    // The long source is made once and kept in m_dir for both rows.
    if (!QFile::exists(plain))
        QVERIFY(TestSupport::writePdf(plain, 400));
    const QString source = m_dir.filePath(QStringLiteral("long locked.pdf"));
    if (!QFile::exists(source))
        PdfFixture::writeLocked(plain, source, Lock::Aes256, userPassword.constData(), ownerPassword.constData());
    QTemporaryDir temporary;
    QTemporaryDir state;
    QVERIFY(temporary.isValid() && state.isValid());
    QProcessEnvironment variables = debugLogging();
    // TMPDIR also serves as the output folder, so one recursive search covers both. The state
    // folder is separate and new, so files found there come from this run.
    variables.insert(QStringLiteral("TMPDIR"), temporary.path());
    variables.insert(QStringLiteral("XDG_STATE_HOME"), state.path());

    QProcess program;
    program.setProcessEnvironment(TestSupport::headlessEnvironment(variables));
    program.setChildProcessModifier([] { ::setsid(); });
    program.start(QStringLiteral(TEST_APP_EXECUTABLE),
                  {QStringLiteral("--compress"), QStringLiteral("--password-file"), passwordFile(userPassword),
                   QStringLiteral("--output-dir"), temporary.path(), source});
    // Searches afresh at each call, as the folder changes while the program runs.
    const auto unlockedCopies = [&temporary] {
        QStringList found;
        QDirIterator entries(temporary.path(), {QStringLiteral("*.unlocked.pdf")}, QDir::Files, QDirIterator::Subdirectories);
        while (entries.hasNext())
            found.append(entries.next());
        return found;
    };
    // Stops waiting as soon as the program ends as well, so a failed start is reported at once and
    // not after a minute.
    QTRY_VERIFY_WITH_TIMEOUT(!unlockedCopies().isEmpty() || program.state() == QProcess::NotRunning, 60000);
    // The signal has to hit a live run that has its unlocked copy on disk; otherwise the checks
    // below would pass without testing anything.
    QVERIFY2(program.state() == QProcess::Running, "the job ended before its unlocked copy was seen");
    ::kill(pid_t(program.processId()), signalNumber);
    QVERIFY(program.waitForFinished(60000));
    const QByteArray printed = program.readAllStandardOutput() + program.readAllStandardError();
    QVERIFY(!printed.contains(userPassword));

    if (signalNumber == SIGTERM) {
        // Shows that the program handled SIGTERM and left on its own; death by the unhandled
        // signal would be a CrashExit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(unlockedCopies(), QStringList());
        return;
    }
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    // The report names the crash, never the password.
    QDirIterator reports(state.path(), QDir::Files, QDirIterator::Subdirectories);
    // At least one report must exist, or the loop would pass with nothing looked at.
    QVERIFY(reports.hasNext());
    while (reports.hasNext())
        QVERIFY(!TestSupport::readFile(reports.next()).contains(userPassword));
    // Confirms that the crash did leave an unlocked copy, so that its absence after the next run
    // is that run's doing.
    QVERIFY(!unlockedCopies().isEmpty());
    // Must get the same variables, as the leftover lies below this TMPDIR. A plain document is
    // enough: the cleaning up must not depend on a password being given.
    const Run next = runProgram({QStringLiteral("--compress"), QStringLiteral("--output-dir"), temporary.path(),
                                 sourceIn(caseFolder(), QStringLiteral("plain.pdf"), std::nullopt)},
                                {}, variables);
    QCOMPARE(next.exitCode, CommandLineOptions::exitSuccess);
    QCOMPARE(unlockedCopies(), QStringList());
}

QTEST_MAIN(TestPasswordCli)
#include "tst_passwordcli.moc"
