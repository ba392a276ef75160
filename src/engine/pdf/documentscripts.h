#pragma once

class QPDF;

// The scripts a document runs of its own: the /Names /JavaScript tree, and JavaScript actions
// of the catalog's /OpenAction and /AA (with the actions their /Next entries chain on). No page
// draws them, so only counting them shows that a rewrite dropped them.
namespace DocumentScripts {

// How many JavaScript actions the document holds there. Throws what libqpdf throws on a damaged
// file.
int count(QPDF &pdf);

// Gives `copy`, a rewrite of `source` (Ghostscript drops them all), the source's scripts again:
// each of the three places is copied over when the copy has nothing there and the source's
// scripts name no page (copying a page along would add it to nothing). Returns how many scripts
// were given back. Never throws: a damaged source gives what could be read of it.
int restore(QPDF &copy, QPDF &source);

} // namespace DocumentScripts
