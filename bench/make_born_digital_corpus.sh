#!/usr/bin/env bash
# Writes a corpus of real born-digital PDFs into DIR, for bench_compression and its friends:
#
#   tex-*.pdf     manuals made by pdfTeX, dvipdfm(x), dvips with Ghostscript, htmldoc (Type 1 fonts)
#   lily-*.pdf    LilyPond manuals: one music font embedded again with each of hundreds of examples
#   office-*.pdf  LibreOffice exports of real .odt/.fodt/.ott/.otp files (subset TrueType fonts),
#                 one of them as PDF/A-2b
#   jp2-*.pdf     photographs encoded as JPEG 2000 by opj_compress and wrapped by img2pdf
#
# Everything comes from Debian 12's archive: the documents from its -doc packages, the office
# sources and photographs from packages that ship them, the tools installed when missing.
# Files already in DIR are kept, so a second run only adds what is missing.
#
#   bench/make_born_digital_corpus.sh DIR
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
mkdir -p "$1"
dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/debs"
# apt downloads as its own user when it can write there; otherwise it warns for every package.
if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chmod 711 "$work"
    chown _apt "$work/debs"
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        "${sudo[@]}" apt-get update -q
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
            "${missing[@]}"
    fi
}

# Unpacks PKG under $work/PKG once; the package is only downloaded, never installed, so the
# large documentation packages leave nothing behind.
unpack() {
    if [ ! -d "$work/$1" ]; then
        (cd "$work/debs" && apt-get download -q "$1" >/dev/null)
        dpkg-deb -x "$work/debs/$1"_*.deb "$work/$1"
    fi
}

# Copies PATH from package PKG to DIR/NAME; Debian gzips some PDFs.
from_package() {
    local package=$1 path=$2 name=$3
    [ -e "$dir/$name" ] && return
    unpack "$package"
    case $path in
        *.gz) gunzip -c "$work/$package$path" >"$dir/$name.part" ;;
        *) cp "$work/$package$path" "$dir/$name.part" ;;
    esac
    mv "$dir/$name.part" "$dir/$name"
}

# Converts FILE with LibreOffice to DIR/NAME. A private profile keeps the user's own untouched
# and makes every run start from the same defaults. FILTER is the export filter with options.
office() {
    local file=$1 name=$2 filter=${3:-pdf}
    [ -e "$dir/$name" ] && return
    local out="$work/office-out/$name"
    mkdir -p "$out"
    soffice -env:UserInstallation="file://$work/office-profile" --headless \
        --convert-to "$filter" --outdir "$out" "$file" >/dev/null 2>&1
    mv "$out"/*.pdf "$dir/$name"
}

# The fonts make the exports the same on every machine: the office files ask for Liberation,
# Carlito and Caladea, and LibreOffice would otherwise substitute whatever is there.
install_missing libreoffice-writer-nogui libreoffice-impress-nogui \
    fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea fonts-dejavu-core \
    libopenjp2-tools img2pdf libjpeg-turbo-progs poppler-utils

manual=/usr/share/R/doc/manual
from_package r-doc-pdf $manual/R-intro.pdf tex-R-intro.pdf
from_package r-doc-pdf $manual/R-FAQ.pdf tex-R-FAQ.pdf
from_package r-doc-pdf $manual/R-exts.pdf tex-R-exts.pdf
from_package dblatex-doc /usr/share/doc/dblatex/manual.pdf.gz tex-dblatex-manual.pdf
from_package asymptote-doc /usr/share/doc/asymptote/asymptote.pdf tex-asymptote.pdf
from_package asymptote-doc /usr/share/doc/asymptote/asyRefCard.pdf tex-asyRefCard.pdf
from_package gnuplot-doc /usr/share/doc/gnuplot/gnuplot.pdf tex-gnuplot.pdf
from_package gprolog-doc /usr/share/doc/gprolog-doc/gprolog.pdf tex-gprolog.pdf
from_package ngspice-doc /usr/share/doc/ngspice-doc/manual.pdf.gz tex-ngspice-manual.pdf
from_package glpk-doc /usr/share/doc/glpk-doc/glpk.pdf tex-glpk-dvipdfmx.pdf
from_package mpich-doc /usr/share/doc/mpich/user.pdf.gz tex-mpich-user-dvipdfm.pdf
from_package feynmf /usr/share/doc/feynmf/feynmf.pdf tex-feynmf-dvips-gs.pdf
from_package xfig-doc /usr/share/doc/xfig/xfig_ref_en.pdf tex-xfig-ref-htmldoc.pdf

lily=/usr/share/doc/lilypond/html/Documentation
from_package lilypond-doc-pdf $lily/learning.pdf lily-learning.pdf
from_package lilypond-doc-pdf $lily/essay.pdf lily-essay.pdf

templates=/usr/lib/libreoffice/share/template/common
office /usr/lib/libreoffice/CREDITS.fodt office-credits.pdf
office $templates/internal/idxexample.odt office-idxexample.pdf
office $templates/personal/CV.ott office-cv.pdf
office $templates/presnt/Candy.otp office-slides-candy.pdf
office $templates/presnt/Vintage.otp office-slides-vintage.pdf
office $templates/presnt/Freshes.otp office-slides-freshes.pdf
unpack writer2latex
article=$work/writer2latex/usr/share/doc/writer2latex/examples/latex/sample-article.odt
office "$article" office-article.pdf
# PDF/A-2b: fonts still come out subset (so do PDF/A-1b and -3b), but the file gains an ICC
# profile and XMP metadata, which a compressor must keep.
office "$article" office-article-pdfa2b.pdf \
    'pdf:writer_pdf_Export:{"SelectPdfVersion":{"type":"long","value":"2"}}'

# Three photographs at about 1:20, the rate an archive or a camera's JPEG 2000 mode would use.
if [ ! -e "$dir/jp2-photos.pdf" ]; then
    unpack mate-backgrounds
    photos=()
    for photo in LadyBird Storm TwoWings; do
        djpeg -pnm "$work/mate-backgrounds/usr/share/backgrounds/mate/nature/$photo.jpg" \
            >"$work/$photo.ppm"
        opj_compress -i "$work/$photo.ppm" -o "$work/$photo.jp2" -r 20 >/dev/null
        photos+=("$work/$photo.jp2")
    done
    img2pdf --pagesize A4 --fit into -o "$dir/jp2-photos.pdf.part" "${photos[@]}"
    mv "$dir/jp2-photos.pdf.part" "$dir/jp2-photos.pdf"
fi

for pdf in "$dir"/*.pdf; do
    printf '%-30s %5s pages %11s bytes\n' "$(basename "$pdf")" \
        "$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')" "$(stat -c %s "$pdf")"
done
