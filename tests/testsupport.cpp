#include "testsupport.h"

#include "bundle.h"

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <plist/plist.h>

#include <cstdlib>

namespace {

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

} // namespace

namespace TestSupport {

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
    qputenv("XDG_DATA_HOME", m_oldData);
    qputenv("XDG_STATE_HOME", m_oldState);
}

QString TemporaryHome::dataHome() const
{
    return m_dir.path() + QStringLiteral("/data");
}

QString TemporaryHome::stateHome() const
{
    return m_dir.path() + QStringLiteral("/state");
}

bool writePdf(const QString &path, int pages, const QSizeF &pointSize)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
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
    file.close();
    QFile::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    file.setPermissions(permissions);
    return path;
}

} // namespace TestSupport
