#!/usr/bin/env bash
# Builds the Debian package, fails on lintian's errors about it, installs it on this machine,
# checks the installed files and runs the installed program (--version, --compress with no
# display, the desktop file's command under a virtual X server), then removes the package and
# checks that nothing is left.
# It installs and removes a package: run it on a throw-away machine or container.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
package=brimlow-pdf-compressor
bundle="/usr/lib/Brimlow PDF Compressor"
desktop=/usr/share/applications/com.brimlow.PDFCompressor.desktop

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
step() { printf '\n== %s\n' "$*"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

step "build and package"
"$root/scripts/setup.sh" --package-check
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/${package}_*.deb "$build"/${package}-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/${package}_*.deb)"
ls -l "$build"/${package}*deb
dpkg-deb --field "$deb"

step "lintian"
lintian --fail-on error "$deb"

step "install"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb"
dpkg-query -L $package | sort > "$scratch/files"

step "installed files"
expected=(
  /usr/bin/brimlow-pdf-compressor
  "$bundle/Contents/brimlow-pdf-compressor"
  "$bundle/Contents/Info.plist"
  "$bundle/Contents/Resources/BrimlowSetting.plist"
  "$bundle/Contents/Resources/BrimlowUI.plist"
  "$bundle/Contents/Resources/AppIcon.svg"
  "$desktop"
  /usr/share/metainfo/com.brimlow.PDFCompressor.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/com.brimlow.PDFCompressor.svg
  /usr/share/man/man1/brimlow-pdf-compressor.1.gz
  /usr/share/doc/$package/copyright
  /usr/share/doc/$package/changelog.Debian.gz
)
for size in 16 24 32 48 64 128 256 512; do
  expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/com.brimlow.PDFCompressor.png")
done
for path in "${expected[@]}"; do
  [ -e "$path" ] || fail "$path is not installed"
  grep -qxF "$path" "$scratch/files" || fail "$path is not in the package's file list"
done
echo "all ${#expected[@]} expected files are installed and listed"
[ "$(readlink /usr/bin/brimlow-pdf-compressor)" = "../lib/Brimlow PDF Compressor/Contents/brimlow-pdf-compressor" ] \
  || fail "the launcher is not the relative link into the bundle"
[ ! -e "$bundle/Contents/Resources/ps2pdfwr" ] && [ ! -L "$bundle/Contents/Resources/ps2pdfwr" ] \
  || fail "the bundle carries a link to the build machine's Ghostscript"
file -L /usr/bin/brimlow-pdf-compressor | tee /dev/stderr | grep -q ', stripped' || fail "the binary is not stripped"
depends="$(dpkg-query -W -f='${Depends}' $package)"
echo "Depends: $depends"
for dependency in ghostscript libqt6widgets6 libqt6svg6 libqt6dbus6 libpoppler-cpp0v5 libqpdf29 libplist3 qt6-qpa-plugins; do
  grep -q "$dependency" <<<"$depends" || fail "no dependency on $dependency"
done
desktop-file-validate "$desktop"
appstreamcli validate --no-net /usr/share/metainfo/com.brimlow.PDFCompressor.metainfo.xml
gzip -t /usr/share/man/man1/brimlow-pdf-compressor.1.gz
zcat /usr/share/man/man1/brimlow-pdf-compressor.1.gz | grep -qF -- '\-\-output\-dir' || fail "the manual page lacks --output-dir"

step "run: --version"
brimlow-pdf-compressor --version

# A document Ghostscript and the lossless pass can both make smaller: uncompressed text pages.
source="$scratch/Quarterly report.pdf"
{
  echo '/Helvetica findfont 11 scalefont setfont'
  for page in 1 2 3; do
    for line in $(seq 1 50); do
      echo "40 $((780 - line * 14)) moveto (Page $page, line $line: the quick brown fox jumps over the lazy dog.) show"
    done
    echo showpage
  done
} > "$scratch/pages.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompressPages=false \
  -sOutputFile="$source" "$scratch/pages.ps"

step "run: --compress without a display"
home="$scratch/home"
mkdir -p "$home"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
  brimlow-pdf-compressor --compress "$source"
[ -f "$scratch/Brimlow-Quarterly report.pdf" ] || fail "no copy was saved"
ls -l "$scratch"/*.pdf

step "run: the desktop file's command under a virtual X server"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
echo "Exec=$exec_line"
read -r -a command <<<"${exec_line/\%F/}"
working="$home/.local/share/com.brimlow.PDFCompressor"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS HOME="$home" \
  xvfb-run -a -s "-screen 0 1100x800x24" "${command[@]}" "$source" &
window=$!
# The window compresses the file it was given: its result appears in the working folder.
for _ in $(seq 1 600); do
  [ -f "$working/output.pdf" ] && break
  sleep 0.1
done
[ -f "$working/output.pdf" ] || fail "the window compressed nothing"
ls -l "$working"
# End the program (a child of xvfb-run) the way a session does; xvfb-run then stops its server.
program="$(pgrep -P "$window" -f '^brimlow-pdf-compressor ')" || fail "the window is not running"
kill -TERM "$program"
wait $window || true
compgen -G "$working/output*.pdf" >/dev/null && fail "the window left its results behind at quit"
echo "the window opened the document, compressed it and cleaned up at quit"

step "remove"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q $package
[ "$(dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null)" != installed ] || fail "still installed"
left=0
while IFS= read -r path; do
  case "$path" in
    /.|/usr|/usr/bin|/usr/lib|/usr/share|/usr/share/*/) continue ;;
  esac
  if [ -f "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done < "$scratch/files"
[ -e "$bundle" ] && { echo "left behind: $bundle"; left=1; }
[ -d /usr/share/doc/$package ] && { echo "left behind: /usr/share/doc/$package"; left=1; }
[ $left -eq 0 ] || fail "files are left after removal"
echo "nothing of the package is left"

printf '\npackage check passed\n'
