#pragma once

#include <QHash>
#include <QCoreApplication>
#include <QString>

// Packaged configuration: two texts of the information dictionary and the settings table.
class SettingInfo
{
public:
    SettingInfo() = delete;

    // "Company" of Info.plist: the prefix of the application's resource names. Read once;
    // empty when it is not a plain name.
    static QString fileName();
    // "Name" of Info.plist: ends the name of the working folder. Read once; empty when it is
    // not a plain name.
    static QString appName();

    // The settings resource <fileName>Setting.plist, read anew at every access; text values only.
    static QHash<QString, QString> AllSettings();

    // The table's value for `key`, or `key` itself when the table has none.
    static QString valueOf(const QString &key);

    // Why the packaging cannot be used, or the empty text when it can.
    static QString packagingError();

    // Whether `text` can stand as one component of a path: not empty, not "." or "..",
    // no "/" and no NUL. "Company" and "Name" end up in paths, so they must be.
    static bool isPlainName(const QString &text);

    Q_DECLARE_TR_FUNCTIONS(SettingInfo)
};
