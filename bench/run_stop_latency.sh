#!/bin/bash
# How soon a stop ends a compression: runs `--compress` on each FILE, interrupts it (SIGINT, as
# Ctrl+C does; the window's Cancel and the quit stop the job the same way) after each DELAY, and
# prints how long the program took to exit and whether anything was left in the output folder.
# Exits 1 when a stop took more than a second or left a file behind. ARGS are passed on, e.g.
# "--max-size 2MB" to stop during the search for a copy within a size limit.
#
#   bench/run_stop_latency.sh [--build DIR] [--delays "0.3 1 2 4 8"] [--args "ARGS"] FILE...
set -u
here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
delays="0.3 1 2 4 8"
extra=""
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --delays) delays=$2; shift 2 ;;
        --args) extra=$2; shift 2 ;;
        *) break ;;
    esac
done
app="$build/Brimlow PDF Compressor/Contents/brimlow-pdf-compressor"
worst=0
met=0
for file in "$@"; do
    for delay in $delays; do
        out=$(mktemp -d)
        # $extra is split into words on purpose.
        # shellcheck disable=SC2086
        "$app" --compress $extra --output-dir "$out" "$file" > /dev/null 2>&1 &
        pid=$!
        sleep "$delay"
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            echo "$(basename "$file") at $delay s: already done"
            rm -rf "$out"
            continue
        fi
        start=$(date +%s.%N)
        kill -INT "$pid"
        wait "$pid"
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
        left=$(find "$out" -mindepth 1 | wc -l)
        printf '%s at %s s: stopped in %.3f s, %d files left\n' "$(basename "$file")" "$delay" "$took" "$left"
        worst=$(awk -v a="$took" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
        if awk -v a="$took" 'BEGIN { exit !(a > 1) }' || [ "$left" -ne 0 ]; then
            met=1
        fi
        rm -rf "$out"
    done
done
printf 'slowest stop: %.3f s (target: 1 s, nothing left)\n' "$worst"
exit $met
