#pragma once

#include <QString>

#include <functional>

// The little state the whole program shares. Everything else belongs to an object; a test starts
// from a clean slate with one call to reset().
struct AppState
{
    // True from the moment a file is accepted until its request has ended: a second drop or a
    // command-line file never starts a second job.
    static inline bool isScanning = false;
    // The page-size fraction of the fixed-size mode, chosen in the Configure dialog.
    static inline double pdfPercent = 0.3;

    // Stand-ins for the message box and the file manager (see Alert and FileReveal); empty means
    // the real ones. Tests set them to see what the user would be shown.
    using AlertHandler = std::function<void(const QString &messageText, const QString &informativeText)>;
    using RevealHandler = std::function<void(const QString &path, std::function<void(bool revealed)> done)>;
    static inline AlertHandler alertHandler;
    static inline RevealHandler revealHandler;

    static void reset()
    {
        isScanning = false;
        pdfPercent = 0.3;
        alertHandler = {};
        revealHandler = {};
    }
};
