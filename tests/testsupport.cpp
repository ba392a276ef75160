/*
 * Makes the files and surroundings that tests work with, and puts back what it changed. The
 * classes alter the environment or a folder when constructed and undo it when destroyed, so their
 * lifetime in a scope is what bounds the change. Property lists come from libplist by way of a
 * QVariant tree, or byte by byte where a test chooses the object references itself. The PDF with a
 * heavily deflated page is assembled as numbered objects in memory, with each offset noted for the
 * cross-reference table, and then written in one go.
 */
#include "testsupport.h"

#include "base/bundle.h"

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Converts recursively. The caller owns the node returned; a container takes over the items put
// into it, so freeing the root frees the whole tree. A type without a case ends the test program
// through qFatal().
plist_t toPlist(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return plist_new_uint(uint64_t(value.toLongLong()));
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : value.toList())
            plist_array_append_item(array, toPlist(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            plist_dict_set_item(dict, it.key().toUtf8().constData(), toPlist(it.value()));
        return dict;
    }
    default:
        qFatal("writePlist: unsupported value type %s", value.typeName());
    }
}


// Writes the highest byte first: the value 258 at width 4 goes through the shifts 24, 16, 8 and 0
// and gives 00 00 01 02. Bits above the width are dropped.
void appendBigEndian(QByteArray &bytes, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

namespace TestSupport {

ReadOnlyFolder::ReadOnlyFolder(const QString &folder)
    : m_folder(folder)
{
    if (::geteuid() != 0) {
        if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
            m_limitation = QStringLiteral("cannot take the write permission of %1").arg(folder);
        return;
    }
    // The mount hides the folder and needs a privilege that root may lack in a container, so a
    // failure is kept as the limitation. m_mounted tells the destructor which of the two changes
    // to undo.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, "size=64k") == 0)
        m_mounted = true;
    else
        m_limitation = QStringLiteral("permissions do not stop root, and no read-only file system can be "
                                      "mounted here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    // A lazy unmount takes the folder out of the tree even while something still holds a file open
    // in it.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    else
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}


// Lays out the header, the objects, the table of their offsets and a 32-byte trailer. Child
// indexes are not checked, so a list can refer to itself, to a shared object or to one that does
// not exist.
QByteArray binaryArrayPlist(const QList<QList<int>> &arrays)
{
    QByteArray bytes("bplist00");
    QList<quint64> offsets;
    for (const QList<int> &children : arrays) {
        offsets.append(quint64(bytes.size()));
        // The low half of the marker holds a count up to 14. The value 15 says that an integer
        // object follows, and 0x12 marks one of four bytes: 3 children give A3, 20 give AF 12 00
        // 00 00 14.
        if (children.size() < 15) {
            bytes.append(char(0xA0 | children.size()));
        } else {
            bytes.append(char(0xAF));
            bytes.append(char(0x12));
            appendBigEndian(bytes, quint64(children.size()), 4);
        }
        for (int child : children)
            appendBigEndian(bytes, quint64(child), 4);
    }
    const quint64 table = quint64(bytes.size());
    for (quint64 offset : offsets)
        appendBigEndian(bytes, offset, 4);
    // The trailer has a fixed size, counted from the file's end: 6 + 1 + 1 + 8 + 8 + 8 = 32 bytes.
    bytes.append(QByteArray(6, '\0'));
    bytes.append(char(4)); // offset size
    bytes.append(char(4)); // reference size
    appendBigEndian(bytes, quint64(arrays.size()), 8);
    appendBigEndian(bytes, 0, 8);
    appendBigEndian(bytes, table, 8);
    return bytes;
}

QByteArray nestedPlist(int levels, bool binary, bool dictionaries)
{
    if (binary) {
        QList<QList<int>> arrays;
        // Each array refers to the next and the last is empty: 3 levels give {1}, {2}, {}. The
        // binary form has arrays only, whatever `dictionaries` says.
        for (int i = 0; i < levels; ++i)
            arrays.append(i + 1 < levels ? QList<int>{i + 1} : QList<int>{});
        return binaryArrayPlist(arrays);
    }
    const QByteArray open = dictionaries ? "<dict><key>k</key>" : "<array>";
    const QByteArray close = dictionaries ? "</dict>" : "</array>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
        + open.repeated(levels) + close.repeated(levels) + "</plist>\n";
}

void useBuiltBundle()
{
    Bundle::setFolder(QStringLiteral(TEST_BUNDLE_DIR));
}

TemporaryHome::TemporaryHome()
    : m_oldData(qgetenv("XDG_DATA_HOME"))
    , m_oldState(qgetenv("XDG_STATE_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome()));
}

TemporaryHome::~TemporaryHome()
{
    // A variable that was unset comes back empty, which the XDG rules treat the same.
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_STATE_HOME", m_oldState);
}

// The old state is read in the initialisers, before the body changes it. Only a null value removes
// the variable; an empty one sets it empty. The name is kept as a pointer, so it must outlive the
// object.
ScopedVariable::ScopedVariable(const char *name, const QByteArray &value)
    : m_name(name)
    , m_wasSet(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedVariable::~ScopedVariable()
{
    if (m_wasSet)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QString TemporaryHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/data");
}

QString TemporaryHome::stateHome() const
{
    return m_dir.path() + QStringLiteral("/state");
}

QProcessEnvironment headlessEnvironment(const QProcessEnvironment &variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Inserted after the removals, so a caller can still set one of the three display variables.
    environment.insert(variables);
    return environment;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writePdf(const QString &path, int pages, const QSizeF &pointSize)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch one painter unit is one point, so the coordinates below are points.
    writer.setResolution(72);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPointF(36, 40 + line * 16),
                             QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog.")
                                 .arg(page + 1)
                                 .arg(line + 1));
        painter.fillRect(QRectF(36, pointSize.height() - 140, 200, 100), QColor(40, 90, 160));
    }
    return painter.end();
}

bool writePlist(const QString &path, const QVariantMap &root, bool binary)
{
    plist_t node = toPlist(root);
    char *bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(node, &bytes, &length);
    else
        plist_to_xml(node, &bytes, &length);
    // The converted bytes are a buffer of their own, so the tree can go first. The buffer stays
    // null when the conversion failed.
    plist_free(node);
    if (!bytes)
        return false;
    QFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes, length) == qint64(length);
    std::free(bytes);
    return ok;
}

QString writeScript(const QString &path, const QByteArray &body, bool executable)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(body);
    // Closed before the path is handed out: Linux refuses to start a file that is still open for
    // writing.
    file.close();
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

} // namespace TestSupport

namespace TestSupport {

// Works in whole chunks of 1 MiB, so a size is rounded up: 1.5 MiB gives 2 MiB of spaces. A size
// of 0 gives no bytes at all.
QByteArray deflatedSpaces(qint64 size)
{
    z_stream zs{};
    deflateInit(&zs, 9);
    const QByteArray chunk(1 << 20, ' ');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 written = 0; written < size; written += chunk.size()) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        zs.avail_in = uInt(chunk.size());
        const int flush = written + chunk.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        // A full buffer means that more output may be waiting. On the last chunk the loop also
        // goes on until zlib reports the end of the stream, or the checksum could be missing.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buffer);
            zs.avail_out = sizeof buffer;
            rc = deflate(&zs, flush);
            out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
    return out;
}

bool writeBombPdf(const QString &path, int pages, int bombPage, int inflatedMiB)
{
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    // Objects 1 and 2 are the catalog and the page tree. Page p is then object 3 + 2p and its
    // content 4 + 2p, so page 1 is object 5 with content 6; the loop below must append in this
    // order.
    for (int page = 0; page < pages; ++page)
        kids += QByteArray::number(3 + 2 * page) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    const QByteArray font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    for (int page = 0; page < pages; ++page) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + font + " /Contents "
                + QByteArray::number(4 + 2 * page) + " 0 R >>";
        if (page == bombPage) {
            // qCompress() puts four bytes of length before the zlib stream, and FlateDecode takes
            // the stream alone.
            const QByteArray twice = qCompress(deflatedSpaces(qint64(inflatedMiB) << 20), 9).mid(4);
            objects << "<< /Length " + QByteArray::number(twice.size())
                    + " /Filter [/FlateDecode /FlateDecode] >>\nstream\n" + twice + "\nendstream";
        } else {
            const QByteArray text = "BT /F1 24 Tf 72 700 Td (Page " + QByteArray::number(page + 1) + ") Tj ET";
            objects << "<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream";
        }
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Readers find objects by these byte offsets. An entry is exactly 20 bytes long, hence the ten
    // padded digits and the space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return writeFile(path, pdf);
}

} // namespace TestSupport
