#!/bin/sh
# Locks each PDF given with every method of the standard security handler, as people lock
# documents with qpdf, for bench_compression --password-file:
#   make_locked_documents.sh OUTDIR file.pdf ...
# writes OUTDIR/NAME-aes256.pdf, NAME-aes128.pdf and NAME-rc4.pdf, and NAME-plain.pdf written by
# qpdf the same way but not locked, to compare them with (user password in
# OUTDIR/password, owner password "owner-bench"; printing and modifying withheld), and installs
# qpdf from Debian's archive when it is missing.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 OUTDIR file.pdf ..." >&2; exit 2; }
out=$1; shift
command -v qpdf >/dev/null || { apt-get install -y qpdf >/dev/null 2>&1 || sudo apt-get install -y qpdf >/dev/null; }
mkdir -p "$out"
umask 077
printf 'user-bench\n' > "$out/password"
for pdf; do
  name=$(basename "$pdf" .pdf)
  qpdf -- "$pdf" "$out/$name-plain.pdf"
  qpdf --encrypt user-bench owner-bench 256 --print=none --modify=none -- "$pdf" "$out/$name-aes256.pdf"
  qpdf --allow-weak-crypto --encrypt user-bench owner-bench 128 --use-aes=y --print=none --modify=none -- "$pdf" "$out/$name-aes128.pdf"
  qpdf --allow-weak-crypto --encrypt user-bench owner-bench 128 --use-aes=n --print=none --modify=none -- "$pdf" "$out/$name-rc4.pdf"
done
