#!/bin/sh
# The Automatic job beside ocrmypdf -O3 and Ghostscript's ebook preset on the typical documents
# (two scans, a photo brochure, a slide deck, a report with whole fonts), plus any PDFs given.
# Installs what the peers and the generator need from Debian when it is missing, writes the
# typical set into a temporary folder and runs bench_compression --peers; exits with its status.
#
#   bench/run_image_bench.sh [--build DIR] [file.pdf ...]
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
# pngquant is what ocrmypdf -O3 recompresses PNG-like images with; without it -O3 refuses to run.
install_missing ocrmypdf qpdf pngquant ghostscript
cmake --build "$build" --target bench_compression
write_typical_set "$here"

status=0
"$build/bench/bench_compression" --peers \
    "$folder/colour-scan.pdf" "$folder/grey-scan.pdf" "$folder/photo-brochure.pdf" \
    "$folder/slide-deck.pdf" "$folder/office-report.pdf" "$@" || status=$?
exit $status
