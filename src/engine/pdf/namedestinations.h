#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>

class QPDF;

// Walks the named destinations (/Root /Names /Dests) node by node. libqpdf's name-tree helper
// hands keys out as UTF-8 and looks them up again to replace a value, which can miss or duplicate
// entries whose keys are not plain ASCII; reading and writing the /Names arrays directly keeps
// every key byte for byte. `visit(names, i)` gets a leaf's /Names array and the index of a key;
// its value is at i + 1. A node reached twice (a loop in a damaged file) is walked once. Throws
// what libqpdf throws on a damaged file.
void forEachNamedDestination(QPDFObjectHandle root,
                             const std::function<void(QPDFObjectHandle &names, int key)> &visit);

// How many entries the /Names /Dests tree holds. Throws what libqpdf throws on a damaged file.
int namedDestinationTreeSize(QPDFObjectHandle root);

// Gives `copy`, a rewrite of `source` with the same pages in the same order (Ghostscript keeps
// every link but drops the names themselves), the source's named destinations again: the
// /Names /Dests tree, written as one flat leaf sorted by key bytes, and the /Root /Dests
// dictionary. Each destination points at the copy's page of the same index, its coordinates
// moved the way a page fitted into another size (scaled, aspect kept, centred) moves them.
// Destinations to pages outside the source are left out. Either part of the copy is replaced
// only when the copy has fewer entries there. Returns how many entries were written; 0 when the
// page counts differ. Never throws: a damaged source gives what could be read of it.
int restoreNamedDestinations(QPDF &copy, QPDF &source);
