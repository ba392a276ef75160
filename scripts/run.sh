#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (arguments are PDF files to compress).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/Brimlow PDF Compressor/Contents/brimlow-pdf-compressor" "$@"
