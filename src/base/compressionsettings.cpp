/*
 * Translates between a quality, its command-line name and its Ghostscript preset, all from one
 * constant table. A new quality needs a row there, or lookups by value treat it as the first row.
 */
#include "base/compressionsettings.h"

namespace {

struct NamedQuality
{
    Quality quality;
    const char *name;
    const char *preset;
};

// In the order of the window's pop-up.
constexpr NamedQuality qualities[] = {
    {Quality::Automatic, "automatic", "/default"},
    {Quality::Ebook, "ebook", "/ebook"},
    {Quality::Screen, "screen", "/screen"},
    {Quality::Printer, "printer", "/printer"},
};

const NamedQuality &entry(Quality quality)
{
    for (const NamedQuality &named : qualities) {
        if (named.quality == quality)
            return named;
    }
    // A value without a row falls back to Automatic, so the first row must stay Automatic.
    return qualities[0];
}

} // namespace

QString qualityName(Quality quality)
{
    return QLatin1String(entry(quality).name);
}

std::optional<Quality> qualityFromName(const QString &name)
{
    // The match is exact, including case: "ebook" is found, "Ebook" gives nothing.
    for (const NamedQuality &named : qualities) {
        if (name == QLatin1String(named.name))
            return named.quality;
    }
    return std::nullopt;
}

QStringList qualityNames()
{
    QStringList names;
    for (const NamedQuality &named : qualities)
        names.append(QLatin1String(named.name));
    return names;
}

QString ghostscriptPreset(Quality quality)
{
    return QLatin1String(entry(quality).preset);
}
