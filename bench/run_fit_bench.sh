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

# shellcheck source=bench/typical_set.sh
. "$here/typical_set.sh"
cmake --build "$build" --target bench_fitsize
write_typical_set "$here"

status=0
"$build/bench/bench_fitsize" \
    "$folder/colour-scan.pdf" "$folder/grey-scan.pdf" "$folder/photo-brochure.pdf" \
    "$folder/slide-deck.pdf" "$folder/office-report.pdf" "$@" || status=$?
exit $status
