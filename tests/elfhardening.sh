#!/usr/bin/env bash
# Reads the built executables with readelf and fails when one could load a library from the
# working folder (an empty or relative RUNPATH/RPATH entry), lacks full RELRO (GNU_RELRO and
# BIND_NOW) or was compiled without the stack protector. The program, built and as installed
# under a scratch prefix, must carry no RUNPATH at all: it ships no library of its own.
# Usage: elfhardening.sh READELF CMAKE BUILD_DIR PROGRAM [EXECUTABLE...]
set -uo pipefail
readelf="$1" cmake="$2" build="$3" program="$4"
shift 4
failures=0
fail() { printf 'FAILED: %s: %s\n' "$1" "$2"; failures=$((failures + 1)); }

search_paths() { "$readelf" -dW "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p'; }

check() {
  local file="$1" dynamic segments symbols kind value entry entries
  # Each listing is read whole before grep: grep -q stops early and, under pipefail, the pipe
  # would then fail on readelf's broken pipe.
  dynamic="$("$readelf" -dW "$file")" && segments="$("$readelf" -lW "$file")" \
    && symbols="$("$readelf" --dyn-syms -W "$file")" || { fail "$file" "readelf cannot read it"; return; }
  while read -r kind value; do
    [[ -z $value || $value == :* || $value == *: || $value == *::* ]] \
      && fail "$file" "$kind [$value] has an empty entry, the working folder"
    IFS=: read -ra entries <<<"$value"
    for entry in "${entries[@]}"; do
      [[ -z $entry || $entry == /* || $entry == '$ORIGIN'* ]] \
        || fail "$file" "$kind entry '$entry' is relative to the working folder"
    done
  done < <(search_paths "$file")
  grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic" \
    || fail "$file" "not linked with -z now (no BIND_NOW)"
  grep -q GNU_RELRO <<<"$segments" || fail "$file" "no GNU_RELRO segment"
  grep -q '__stack_chk_fail' <<<"$symbols" \
    || fail "$file" "no __stack_chk_fail: built without the stack protector"
}

no_search_path() {
  local paths
  paths="$(search_paths "$1")"
  [ -z "$paths" ] || fail "$1" "$paths, which it does not need"
}

for file in "$program" "$@"; do check "$file"; done
no_search_path "$program"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# As cmake --install always does, this rewrites the build's install_manifest.txt.
if "$cmake" --install "$build" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1; then
  installed="$(readlink -f "$scratch/usr/bin/$(basename "$program")")"
  check "$installed"
  no_search_path "$installed"
else
  cat "$scratch/install.log"
  fail "$build" "cmake --install failed"
fi

echo "checked $(($# + 2)) executables: $failures failures"
[ "$failures" -eq 0 ]
