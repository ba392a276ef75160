/*
 * Reads two names from the application's information property list and builds the settings
 * resource's name from the one under "Company". The text entries of that resource form a lookup
 * table, read from disk again at each call, while the two names are read once and kept.
 * packagingError() follows the same chain in order, from information file to names to settings
 * resource, and returns the first problem as translated text, or an empty string.
 */
#include "base/settinginfo.h"

#include "base/bundle.h"
#include "base/plistreader.h"

#include <QDir>

namespace {

QString infoText(const QString &key)
{
    const QVariant value = PlistReader::readDictionary(Bundle::infoPlistPath()).value(key);
    // A name that climbs out of its folder must never reach a path.
    return value.typeId() == QMetaType::QString && SettingInfo::isPlainName(value.toString())
        ? value.toString()
        : QString();
}

QString settingsPath()
{
    return Bundle::pathForResource(SettingInfo::fileName() + QStringLiteral("Setting"),
                                   QStringLiteral("plist"));
}

} // namespace

QString SettingInfo::fileName()
{
    // Kept from the first call on: an empty result of a failed read stays for the life of the
    // process.
    static const QString text = infoText(QStringLiteral("Company"));
    return text;
}

QString SettingInfo::appName()
{
    static const QString text = infoText(QStringLiteral("Name"));
    return text;
}

QHash<QString, QString> SettingInfo::AllSettings()
{
    QHash<QString, QString> table;
    const QVariantMap root = PlistReader::readDictionary(settingsPath());
    for (auto it = root.cbegin(); it != root.cend(); ++it) {
        // Entries of other types are left out, so valueOf() gives back the key for them.
        if (it.value().typeId() == QMetaType::QString)
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

QString SettingInfo::valueOf(const QString &key)
{
    return AllSettings().value(key, key);
}

QString SettingInfo::packagingError()
{
    const QString infoPath = QDir::toNativeSeparators(Bundle::infoPlistPath());
    bool readable = false;
    const QVariantMap info = PlistReader::readDictionary(Bundle::infoPlistPath(), &readable);
    if (!readable)
        return tr("The application's information file %1 is missing or unreadable.")
            .arg(infoPath);
    for (const char *key : {"Company", "Name"}) {
        const QVariant value = info.value(QLatin1String(key));
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            return tr("The application's information file %1 has no text \"%2\".")
                .arg(infoPath, QLatin1String(key));
        if (!isPlainName(value.toString()))
            return tr("The application's information file %1 gives \"%2\" the value "
                      "\"%3\", which is not a plain name.")
                .arg(infoPath, QLatin1String(key), value.toString());
    }
    // The checks above read the file anew, but these names may be held from an earlier read, so
    // they can be empty although the file now passes.
    if (fileName().isEmpty() || appName().isEmpty())
        return tr("The application's information file %1 changed while starting.")
            .arg(infoPath);
    const QString expected = QDir::toNativeSeparators(
        Bundle::resourcesPath() + QLatin1Char('/') + fileName() + QStringLiteral("Setting.plist"));
    if (settingsPath().isEmpty())
        return tr("The settings resource %1 is missing.").arg(expected);
    PlistReader::readDictionary(settingsPath(), &readable);
    if (!readable)
        return tr("The settings resource %1 is unreadable.").arg(expected);
    return QString();
}

bool SettingInfo::isPlainName(const QString &text)
{
    // Only a whole "." or ".." is refused: "a..b" passes, "../a" fails on its slash.
    return !text.isEmpty() && text != QLatin1String(".") && text != QLatin1String("..")
        && !text.contains(QLatin1Char('/')) && !text.contains(QChar(u'\0'));
}
