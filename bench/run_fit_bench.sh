#!/bin/sh
# Compressing to size limits (bench_fitsize) on the typical documents (two scans, a photo
# brochure, a slide deck, a report with whole fonts) and on any PDFs given, such as real manuals.
# Installs what the document generator needs from Debian when it is missing; exits with the
# bench's status.
#
#   bench/run_fit_bench.sh [--build DIR] [file.pdf ...]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
if [ "${1:-}" = "--build" ]; then
    build=$2
    shift 2
fi

needed="img2pdf python3-pil python3-pikepdf fonts-dejavu-core"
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

cmake --build "$build" --target bench_fitsize

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT INT TERM
/usr/bin/python3 "$here/make_typical_documents.py" "$folder"

status=0
"$build/bench/bench_fitsize" \
    "$folder/colour-scan.pdf" "$folder/grey-scan.pdf" "$folder/photo-brochure.pdf" \
    "$folder/slide-deck.pdf" "$folder/office-report.pdf" "$@" || status=$?
exit $status
