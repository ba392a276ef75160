#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// How a document is compressed. Automatic keeps each page's size and picks the smallest faithful
// copy; the other qualities are Ghostscript's presets with pages scaled to a fixed size.
enum class Quality {
    Automatic,
    Ebook,
    Screen,
    Printer,
};
Q_DECLARE_METATYPE(Quality)

// The settings the window, the command line and every job start from: the defaults live here.
struct CompressionSettings
{
    // The page-size fraction the fixed-size qualities scale to, and the range it may take.
    static constexpr double defaultPageScale = 0.3;
    static constexpr double minimumPageScale = 0.05;
    static constexpr double maximumPageScale = 1.0;

    // The preset a fixed size uses when none was chosen.
    static constexpr Quality defaultPreset = Quality::Ebook;

    Quality quality = Quality::Automatic;
    double pageScale = defaultPageScale;
    // Automatic only: the copy must be at most this many bytes; images lose quality and
    // resolution as far as that needs. 0: no limit.
    qint64 maxSize = 0;

    bool isAutomatic() const { return quality == Quality::Automatic; }
    bool fitsASize() const { return isAutomatic() && maxSize > 0; }
};

// "automatic", "ebook", "screen", "printer": the names the command line takes.
QString qualityName(Quality quality);
std::optional<Quality> qualityFromName(const QString &name);
// Every quality's name, in the order of the window's pop-up.
QStringList qualityNames();
// The "-dPDFSETTINGS=" value: "/default" for Automatic.
QString ghostscriptPreset(Quality quality);
