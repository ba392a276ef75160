#!/usr/bin/env python3
# Writes src/engine/fonts/glyphnamesdata.cpp: glyph names to Unicode (the Adobe Glyph List, the
# scripts PDF text uses), from pdfminer's copy (Debian python3-pdfminer). Usage: scripts/make_glyphnames.py src/engine/fonts/glyphnamesdata.cpp
import sys
from pdfminer.latin_enc import ENCODING
from pdfminer.glyphlist import glyphname2unicode as agl
def keep(u):
    c = ord(u)
    return (0x20 <= c < 0x250 or 0x2b0 <= c < 0x530 or 0x1e00 <= c < 0x2000 or 0x2000 <= c < 0x2c00
            or 0xfb00 <= c <= 0xfb06 or 0xf6be <= c <= 0xf8ff)
names = {n: u for n, u in agl.items() if len(u) == 1 and keep(u)}
for row in ENCODING:
    assert row[0] in agl, row
    names[row[0]] = agl[row[0]]
enc = {'std': 1, 'mac': 2, 'win': 3}
tables = {k: [None]*256 for k in enc}
for row in ENCODING:
    for k, i in enc.items():
        if row[i] is not None:
            tables[k][row[i]] = row[0]
tables['win'][0xad] = 'hyphen'
# Viewers show the codes WinAnsi leaves undefined as bullets, and 0xA0, 0xAD as space and hyphen.
for c in (0x7f, 0x81, 0x8d, 0x8f, 0x90, 0x9d):
    if tables['win'][c] is None: tables['win'][c] = 'bullet'
out = []
out.append('// Generated from the Adobe Glyph List and the Latin character set tables; see glyphnames.h.')
out.append('//')
out.append('// The glyph names and their Unicode values are derived from the Adobe Glyph List:')
out.append('// Copyright (c) 1997,1998,2002,2007 Adobe Systems Incorporated. Permission is granted to create')
out.append('// derivative works of it, provided that they are not represented as being a copy of it; Adobe')
out.append('// provides it "AS IS" and disclaims all warranties.')
out.append('')
out.append('#include "engine/fonts/glyphnames.h"')
out.append('')
out.append('namespace GlyphNames::Data {')
out.append('')
out.append('// Sorted by name, for a binary search.')
out.append('const NameEntry kNames[] = {')
for n in sorted(names):
    out.append('    {"%s", 0x%04X},' % (n, ord(names[n])))
out.append('};')
out.append('const size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);')
out.append('')
out.append('} // namespace GlyphNames::Data')
open(sys.argv[1], 'w').write('\n'.join(out) + '\n')
print(len(names))
