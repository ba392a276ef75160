#pragma once

#include <QList>
#include <QSizeF>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace TestSupport {

// Points Bundle at the bundle folder built beside the tests.
void useBuiltBundle();

// A temporary home for the duration of a test: XDG_DATA_HOME and XDG_STATE_HOME point into it.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    QString stateHome() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldState;
};

// Makes an existing, empty folder one that nothing can write into until the end of a scope, root
// included: its write permission is taken away, or for root (whom permissions do not stop) a
// read-only file system is mounted on it. When neither can be done, isValid() is false and
// limitation() says why.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    bool isValid() const { return m_limitation.isEmpty(); }
    QString limitation() const { return m_limitation; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_limitation;
};

// Sets (or, with a null value, removes) one environment variable until the end of a scope.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const QByteArray &value);
    ~ScopedVariable();

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// The environment of a user's shell without a display, with `variables` set besides: for
// running the built program as a command.
QProcessEnvironment headlessEnvironment(const QProcessEnvironment &variables = QProcessEnvironment());

// The file's bytes, or nothing when it cannot be read.
QByteArray readFile(const QString &path);

// Writes `bytes` to `path`, replacing what was there. False when it could not be written whole.
bool writeFile(const QString &path, const QByteArray &bytes);

// Writes a PDF of `pages` pages, each `pointSize` PDF points large, with some text on every page.
bool writePdf(const QString &path, int pages, const QSizeF &pointSize = QSizeF(612, 792));

// A zlib stream of `size` bytes of spaces (an empty content stream), deflated in pieces so that
// making it stays small.
QByteArray deflatedSpaces(qint64 size);

// Writes a PDF of `pages` text pages in which page `bombPage` (zero-based) has a content stream
// deflated twice that inflates to `inflatedMiB` MiB of spaces: a few KB on disk.
bool writeBombPdf(const QString &path, int pages, int bombPage, int inflatedMiB);

// Writes `root` as a property list, in the XML or the binary form.
// QString becomes a string, qint64/int an integer, double a real, bool a boolean,
// QVariantMap a dictionary and QVariantList an array.
bool writePlist(const QString &path, const QVariantMap &root, bool binary);

// A binary property list of arrays only: object i holds references to the objects listed in
// arrays[i]; object 0 is the root.
QByteArray binaryArrayPlist(const QList<QList<int>> &arrays);

// A property list of `levels` containers (arrays, or dictionaries in the XML form), each the only
// element of the one around it.
QByteArray nestedPlist(int levels, bool binary, bool dictionaries = false);

// Writes a shell script (made executable unless told otherwise) and returns its path.
QString writeScript(const QString &path, const QByteArray &body, bool executable = true);

} // namespace TestSupport
