#pragma once

// The little state the whole program shares. Everything else belongs to an object; a test starts
// from a clean slate with one call to reset().
struct AppState
{
    // True from the moment a file is accepted until its request has ended: a second drop or a
    // command-line file never starts a second job.
    static inline bool isScanning = false;
    // The page-size fraction of the fixed-size mode, chosen in the Configure dialog.
    static inline double pdfPercent = 0.3;

    static void reset()
    {
        isScanning = false;
        pdfPercent = 0.3;
    }
};
