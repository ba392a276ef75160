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

# pngquant is what ocrmypdf -O3 recompresses PNG-like images with; without it -O3 refuses to run.
needed="ocrmypdf img2pdf python3-pil python3-pikepdf qpdf pngquant ghostscript fonts-dejavu-core"
missing=""
for package in $needed; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
        || missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "Installing$missing"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
fi

cmake --build "$build" --target bench_compression

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT INT TERM
# Debian's interpreter, whatever python3 comes first on PATH: the packages above are its own.
/usr/bin/python3 "$here/make_typical_documents.py" "$folder"

status=0
"$build/bench/bench_compression" --peers \
    "$folder/colour-scan.pdf" "$folder/grey-scan.pdf" "$folder/photo-brochure.pdf" \
    "$folder/slide-deck.pdf" "$folder/office-report.pdf" "$@" || status=$?
exit $status
