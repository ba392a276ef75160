#!/bin/sh
# The Automatic job on documents of JPEG 2000 photographs: the nature photographs of Debian's
# mate-backgrounds (1280x1024 to 2560x1920), encoded with opj_compress and placed one a page on
# A4 by img2pdf (about 300 ppi), as JP2 files at compression ratios 10 and 30 (colour and grey)
# and losslessly, and as bare codestreams at ratio 10. Installs what it needs from Debian when it
# is missing, writes the documents into a temporary folder and runs bench_compression on them
# and on any PDFs given; exits with its status.
#
#   bench/run_jpx_bench.sh [--build DIR] [file.pdf ...]
#
# DIR is a configured build folder holding bench/bench_compression (default: build); the bench is
# built there first.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
if [ "${1:-}" = "--build" ]; then
    build=$2
    shift 2
fi

# shellcheck source=bench/typical_set.sh
. "$here/typical_set.sh"
install_missing mate-backgrounds libopenjp2-tools img2pdf python3-pil ghostscript
cmake --build "$build" --target bench_compression
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT INT TERM
photos=/usr/share/backgrounds/mate/nature

# opj_compress reads PPM and PGM, not JPEG; the grey set is six of the photographs.
/usr/bin/python3 - "$photos" "$folder" <<'EOF'
import glob, os, sys
from PIL import Image
photos, folder = sys.argv[1], sys.argv[2]
for path in sorted(glob.glob(os.path.join(photos, "*.jpg"))):
    name = os.path.basename(path)[:-4]
    image = Image.open(path).convert("RGB")
    image.save(os.path.join(folder, name + ".ppm"))
    if name in ("Blinds", "Dune", "Garden", "RainDrops", "Storm", "Wood"):
        image.convert("L").save(os.path.join(folder, name + ".pgm"))
EOF

# encode SET EXTENSION SAMPLES [opj_compress options]: every SAMPLES file of the folder into SET.
encode() {
    set_name=$1 extension=$2 samples=$3
    shift 3
    mkdir "$folder/$set_name"
    for source in "$folder"/*."$samples"; do
        opj_compress -i "$source" -o "$folder/$set_name/$(basename "$source" ."$samples").$extension" "$@" >/dev/null
    done
    img2pdf --pagesize A4 -o "$folder/$set_name.pdf" "$folder/$set_name"/*."$extension"
}
encode jp2-colour-r10 jp2 ppm -r 10 -I
encode jp2-colour-r30 jp2 ppm -r 30 -I
encode jp2-grey-r10 jp2 pgm -r 10 -I
encode jp2-grey-r30 jp2 pgm -r 30 -I
encode jp2-colour-lossless jp2 ppm
encode j2k-colour-r10 j2k ppm -r 10 -I

status=0
"$build/bench/bench_compression" "$folder"/jp2-colour-r10.pdf "$folder"/jp2-colour-r30.pdf \
    "$folder"/jp2-grey-r10.pdf "$folder"/jp2-grey-r30.pdf "$folder"/jp2-colour-lossless.pdf \
    "$folder"/j2k-colour-r10.pdf "$@" || status=$?
exit $status
