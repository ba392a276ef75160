#pragma once

#include "ui/themeentry.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// The theme table, read from the resource <Company>UI.plist. A damaged or missing resource never
// stops the program: the lookups then give the initial entry, opaque black or no gradient colours.
// Font sizes are kept between 4 and 144 points.
class Theme
{
public:
    Theme() = delete;

    // The whole table. On the GUI thread the resource is read once per styling pass, that is until
    // control returns to the event loop; on any other thread at every call.
    static QHash<QString, ThemeEntry> table();

    static ThemeEntry entry(const QString &key);
    // Foreground colour: red/255, green/255, blue/255, alpha.
    static QColor color(const QString &key);
    // One colour per gradient stop, in stop order; empty when the entry has none.
    static QList<QColor> gradientColors(const QString &key);

    // The table built from a property-list root (exposed for tests of the reading rules).
    static QHash<QString, ThemeEntry> tableFrom(const QVariantMap &root);
};
