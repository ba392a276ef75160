#include "ui/theme.h"

#include "base/bundle.h"
#include "base/plistreader.h"
#include "base/settinginfo.h"
#include "ui/themecolor.h"

#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

struct Cache
{
    QMutex lock;
    // The last bytes read and the table parsed from them.
    QByteArray content;
    QHash<QString, ThemeEntry> table;
    // The GUI thread's table for its current styling pass, and the file it was read from;
    // touched on that thread only.
    std::optional<QHash<QString, ThemeEntry>> pass;
    QString passPath;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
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

ThemeEntry entryFrom(const QString &key, const QVariantMap &fields)
{
    ThemeEntry entry;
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
    }
    if (key.contains(QLatin1String("button"))) {
        entry.backgroundRed = wholeNumber(fields, QStringLiteral("bred"), 0);
        entry.backgroundGreen = wholeNumber(fields, QStringLiteral("bgreen"), 0);
        entry.backgroundBlue = wholeNumber(fields, QStringLiteral("bblue"), 0);
        entry.backgroundAlpha = number(fields, QStringLiteral("balpha"), 0.0);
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

// The resource <Company>UI.plist in the bundle.
QString resourcePath()
{
    return Bundle::resourcesPath() + QLatin1Char('/') + SettingInfo::fileName()
        + QStringLiteral("UI.plist");
}

// The table in the resource as it is now: parsed only when its bytes differ from the last ones
// read, empty when it is missing, not a regular file (a pipe would block) or unreadable.
QHash<QString, ThemeEntry> readTable(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();

    Cache &shared = cache();
    QMutexLocker locker(&shared.lock);
    if (content != shared.content) {
        const QVariant root = PlistReader::readData(content);
        shared.table = root.typeId() == QMetaType::QVariantMap ? Theme::tableFrom(root.toMap())
                                                                : QHash<QString, ThemeEntry>();
        shared.content = content;
    }
    return shared.table;
}

} // namespace

QHash<QString, ThemeEntry> Theme::tableFrom(const QVariantMap &root)
{
    QHash<QString, ThemeEntry> table;
    table.reserve(root.size());
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        // A value that is not a dictionary leaves its key with the initial entry.
        table.insert(it.key(), it.value().typeId() == QMetaType::QVariantMap
                                   ? entryFrom(it.key(), it.value().toMap())
                                   : ThemeEntry());
    }
    return table;
}

QHash<QString, ThemeEntry> Theme::table()
{
    const QString path = resourcePath();
    if (!onGuiThread())
        return readTable(path);
    // A styling pass (a window set up, a list painted) runs without returning to the event loop.
    // It reads the file once, however many entries it asks for; the next pass reads it again, so
    // a changed theme is seen by the next styling.
    Cache &shared = cache();
    if (!shared.pass || shared.passPath != path) {
        if (!shared.pass) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { cache().pass.reset(); }, Qt::QueuedConnection);
        }
        shared.pass = readTable(path);
        shared.passPath = path;
    }
    return *shared.pass;
}

ThemeEntry Theme::entry(const QString &key)
{
    return table().value(key);
}

QColor Theme::color(const QString &key)
{
    return ThemeColor::foreground(entry(key));
}

QList<QColor> Theme::gradientColors(const QString &key)
{
    const ThemeEntry entry = Theme::entry(key);
    QList<QColor> colors;
    colors.reserve(entry.gradual.size());
    for (const auto &[red, green, blue, alpha] : entry.gradual)
        colors.append(ThemeColor::fromComponents(red, green, blue, alpha));
    return colors;
}
