#include "uiinfo.h"

#include "bundle.h"
#include "plistreader.h"
#include "settinginfo.h"

#include <QFile>
#include <QMutex>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

namespace {

// What stat() says about the resource file. Equal stamps mean "same file, unchanged", except
// shortly after a change, within the clock granularity of the file system (see racyMarginNs).
struct FileStamp
{
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileStamp &other) const
    {
        return path == other.path && device == other.device && inode == other.inode
            && size == other.size && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

qint64 nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.path = path;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    return stamp;
}

// Some file systems keep times in whole seconds (or coarser), and even fine-grained ones take
// them from a clock that ticks every few milliseconds. A write in the same tick as the one we
// read can therefore keep every stamp field. Until the file's last change is older than this
// margin at the moment its content was last checked, the content itself is compared.
constexpr qint64 racyMarginNs = 2000000000;

struct Cache
{
    QMutex lock;
    std::optional<FileStamp> stamp;
    qint64 verifiedAtNs = 0;
    QByteArray content;
    QHash<QString, MyUI> table;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// A property-list integer, or a real without a fractional part.
double wholeNumber(const QVariantMap &fields, const QString &key, double fallback)
{
    const auto it = fields.constFind(key);
    if (it == fields.cend())
        return fallback;
    if (isInteger(*it))
        return it->toDouble();
    if (isReal(*it)) {
        const double value = it->toDouble();
        if (std::isfinite(value) && std::trunc(value) == value)
            return value;
    }
    return fallback;
}

double number(const QVariantMap &fields, const QString &key, double fallback)
{
    const auto it = fields.constFind(key);
    if (it == fields.cend())
        return fallback;
    if (isInteger(*it))
        return it->toDouble();
    if (isReal(*it) && std::isfinite(it->toDouble()))
        return it->toDouble();
    return fallback;
}

QString text(const QVariantMap &fields, const QString &key, const QString &fallback)
{
    const auto it = fields.constFind(key);
    if (it == fields.cend() || it->typeId() != QMetaType::QString)
        return fallback;
    return it->toString();
}

MyUI entryFrom(const QString &key, const QVariantMap &fields)
{
    MyUI entry;
    if (key.contains(QLatin1String("color")) || key.contains(QLatin1String("font"))) {
        entry.red = wholeNumber(fields, QStringLiteral("red"), 0);
        entry.green = wholeNumber(fields, QStringLiteral("green"), 0);
        entry.blue = wholeNumber(fields, QStringLiteral("blue"), 0);
        entry.alpha = number(fields, QStringLiteral("alpha"), 1.0);
    }
    if (key.contains(QLatin1String("font"))) {
        entry.name = text(fields, QStringLiteral("name"), QStringLiteral("Times-Roman"));
        // Past these a label is unreadable or fills the window with blocks.
        entry.size = std::clamp(number(fields, QStringLiteral("size"), 12.0), 4.0, 144.0);
        entry.weight = qint64(wholeNumber(fields, QStringLiteral("weight"), 12));
    }
    if (key.contains(QLatin1String("button"))) {
        entry.bred = wholeNumber(fields, QStringLiteral("bred"), 0);
        entry.bgreen = wholeNumber(fields, QStringLiteral("bgreen"), 0);
        entry.bblue = wholeNumber(fields, QStringLiteral("bblue"), 0);
        entry.balpha = number(fields, QStringLiteral("balpha"), 0.0);
    }
    if (key.contains(QLatin1String("gradual"))) {
        const QVariant colors = fields.value(QStringLiteral("colors"));
        if (colors.typeId() == QMetaType::QVariantList) {
            for (const QVariant &element : colors.toList()) {
                if (element.typeId() != QMetaType::QVariantMap)
                    continue;
                const QVariantMap stop = element.toMap();
                entry.gradual.append({wholeNumber(stop, QStringLiteral("red"), 0),
                                      wholeNumber(stop, QStringLiteral("green"), 0),
                                      wholeNumber(stop, QStringLiteral("blue"), 0),
                                      wholeNumber(stop, QStringLiteral("alpha"), 0)});
            }
        }
    }
    return entry;
}

double unit(double component)
{
    return std::clamp(component / 255.0, 0.0, 1.0);
}

double opacity(double alpha)
{
    return std::clamp(alpha, 0.0, 1.0);
}

// The resource <Company>UI.plist in the bundle. Spelled out rather than found through
// Bundle::pathForResource: stampOf() already tells whether it is a file, and the history list
// asks for entries row by row, so one stat per lookup is all we can afford.
QString resourcePath()
{
    return Bundle::resourcesPath() + QLatin1Char('/') + SettingInfo::fileName()
        + QStringLiteral("UI.plist");
}

QByteArray readAll(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

} // namespace

QHash<QString, MyUI> UIInfo::tableFrom(const QVariantMap &root)
{
    QHash<QString, MyUI> table;
    table.reserve(root.size());
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        // A value that is not a dictionary leaves its key with the initial entry.
        table.insert(it.key(), it.value().typeId() == QMetaType::QVariantMap
                                   ? entryFrom(it.key(), it.value().toMap())
                                   : MyUI());
    }
    return table;
}

QHash<QString, MyUI> UIInfo::AllUIs()
{
    const std::optional<FileStamp> stamp = stampOf(resourcePath());
    Cache &shared = cache();
    QMutexLocker locker(&shared.lock);
    const auto forget = [&shared]() {
        shared.stamp.reset();
        shared.content.clear();
        shared.table.clear();
        return QHash<QString, MyUI>();
    };
    if (!stamp)
        return forget();

    const bool sameStamp = shared.stamp && *shared.stamp == *stamp;
    const qint64 touchedNs = std::max(stamp->modifiedNs, stamp->changedNs);
    if (sameStamp && touchedNs < shared.verifiedAtNs - racyMarginNs)
        return shared.table;

    const qint64 readAt = nowNs();
    bool readable = false;
    const QByteArray content = readAll(stamp->path, &readable);
    if (!readable)
        return forget();
    // The same bytes give the same table, whatever the stamp says.
    if (content != shared.content) {
        const QVariant root = PlistReader::readData(content);
        shared.table = root.typeId() == QMetaType::QVariantMap ? tableFrom(root.toMap())
                                                                : QHash<QString, MyUI>();
        shared.content = content;
    }
    shared.stamp = stamp;
    shared.verifiedAtNs = readAt;
    return shared.table;
}

MyUI UIInfo::nsMyUI(const QString &key)
{
    return AllUIs().value(key);
}

QColor UIInfo::nsColor(const QString &key)
{
    const MyUI entry = nsMyUI(key);
    return QColor::fromRgbF(float(unit(entry.red)), float(unit(entry.green)),
                            float(unit(entry.blue)), float(opacity(entry.alpha)));
}

QList<QColor> UIInfo::nsGradualColor(const QString &key)
{
    const MyUI entry = nsMyUI(key);
    QList<QColor> colors;
    colors.reserve(entry.gradual.size());
    for (const auto &stop : entry.gradual)
        colors.append(QColor::fromRgbF(float(unit(stop[0])), float(unit(stop[1])),
                                       float(unit(stop[2])), float(opacity(stop[3]))));
    return colors;
}
