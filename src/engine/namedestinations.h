#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <functional>

// Walks the named destinations (/Root /Names /Dests) node by node. libqpdf's name-tree helper
// hands keys out as UTF-8 and looks them up again to replace a value, which can miss or duplicate
// entries whose keys are not plain ASCII; reading and writing the /Names arrays directly keeps
// every key byte for byte. `visit(names, i)` gets a leaf's /Names array and the index of a key;
// its value is at i + 1. A node reached twice (a loop in a damaged file) is walked once. Throws
// what libqpdf throws on a damaged file.
void forEachNamedDestination(QPDFObjectHandle root,
                             const std::function<void(QPDFObjectHandle &names, int key)> &visit);
