#!/usr/bin/env python3
"""The program against the fault corpus that make_fault_corpus writes: runs `--compress` on each
file, in Automatic and with --quality ebook, in private folders with a time limit, and prints per
run whether it ended, its exit status, its result line and, for a copy kept, whether the parts that
make the file what it is survived (scripts, PDF/A claims, the attachment). Then kills a run with
SIGKILL once it has started writing, runs the program again with the same TMPDIR and shows what of
the killed run is left there.

    build/bench/make_fault_corpus FOLDER
    python3 bench/fault_corpus_report.py --build BUILD [--timeout S] [--large FILE] FOLDER

Standard library only; qpdf, pdfinfo, pdftotext and pdfdetach read the copies. The corpus is
copied, never modified. Exits 1 when a run hung.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# Importing the sibling script would otherwise leave a __pycache__ folder in the source tree.
sys.dont_write_bytecode = True
from mutate_corpus import PROGRAM, made_by_ghostscript, page_count, private_folders, run_program, tool

QUALITIES = [("automatic", []), ("ebook", ["--quality", "ebook"])]
PDFA_PART = {"pdfa1b.pdf": 1, "pdfa2b.pdf": 2}
KILLED_FOLDER = "brimlow-pdf-compressor-"

# ---------------------------------------------------------------- what a kept copy kept


def qdf_text(path):
    """The copy as qpdf writes it with every stream that it can decode in the open; b"" when
    qpdf cannot read it."""
    return tool(["qpdf", "--qdf", "--object-streams=disable", path, "-"]) or b""


def has_name(text, name):
    return re.search(re.escape(name) + rb"(?![A-Za-z0-9#])", text) is not None


def script_losses(copy):
    text = qdf_text(copy)
    if not text:
        return ["unreadable to qpdf"]
    return [name.decode() for name in (b"/JavaScript", b"/OpenAction", b"/AA") if not has_name(text, name)]


def pdf_version(raw, text):
    """The header's version, or the catalog's /Version when that is higher."""
    header = re.match(rb"%PDF-(\d+\.\d+)", raw[:1024])
    versions = [float(header.group(1))] if header else []
    catalog = re.search(rb"<<((?:(?!endobj).)*?/Type /Catalog(?:(?!endobj).)*)endobj", text, re.S)
    if catalog:
        versions += [float(v) for v in re.findall(rb"/Version /(\d+\.\d+)", catalog.group(1))]
    return max(versions) if versions else None


def pdfa_losses(copy, part):
    text = qdf_text(copy)
    if not text:
        return ["unreadable to qpdf"]
    losses = []
    claims = re.findall(rb"pdfaid:part(?:>\s*|\s*=\s*[\"'])(\d)", text)
    if claims != [str(part).encode()] * len(claims) or not claims:
        losses.append(f"pdfaid:part {b','.join(claims).decode() or 'none'}, not {part}")
    if not has_name(text, b"/OutputIntents"):
        losses.append("/OutputIntents")
    if part == 1:
        raw = open(copy, "rb").read()
        version = pdf_version(raw, text)
        if version is None or version > 1.4:
            losses.append(f"version {version}")
        for kind in (b"/ObjStm", b"/XRef"):
            if re.search(rb"/Type\s*" + re.escape(kind) + rb"(?![A-Za-z])", raw):
                losses.append(kind.decode())
    return losses


def attachment_losses(copy):
    listing = tool(["pdfdetach", "-list", copy], 60) or b""
    found = re.match(rb"(\d+) embedded files", listing)
    return [] if found and int(found.group(1)) > 0 else ["the attachment"]


def losses(name, source, copy):
    """What the copy lost: its own parts, then pages or text of any file."""
    lost = []
    if name == "scripts.pdf":
        lost = script_losses(copy)
    elif name in PDFA_PART:
        lost = pdfa_losses(copy, PDFA_PART[name])
    elif name == "attachment-encrypted.pdf":
        lost = attachment_losses(copy)
    pages, kept_pages = page_count(source), page_count(copy)
    if kept_pages != pages:
        lost.append(f"pages {kept_pages}/{pages}")
    if not (tool(["pdftotext", "-q", copy, "-"]) or b"").strip():
        lost.append("its text")
    return lost


# ---------------------------------------------------------------- runs


def news(source, result):
    """The result line without the source's path that starts it, the copy named without this
    run's folder."""
    line = result["result_line"]
    line = line[len(source) + 2:] if line.startswith(source + ": ") else line
    if result["copy"]:
        line = line.replace(result["copy"], os.path.basename(result["copy"]))
    return line or ("killed at the time limit" if result["hung"] else "no result line")


def run_one(program, source, quality, options, timeout, work):
    name = os.path.basename(source)
    scratch = os.path.join(work, f"{name[:-4]}-{quality}")
    result = run_program(program, source, timeout, scratch, options)
    copy = result["copy"]
    result.update(name=name, quality=quality, lost=losses(name, source, copy) if copy else None,
                  by_ghostscript=bool(copy) and made_by_ghostscript(copy))
    result["result"] = news(source, result)
    ended = "HUNG, killed" if result["hung"] else f"ended in {result['seconds']:.1f} s"
    parts = "" if result["lost"] is None else (
        "  kept everything checked" if not result["lost"] else "  LOST " + ", ".join(result["lost"]))
    print(f"{name:26} {quality:9} {ended:17} exit {result['code']:>3}  {result['result']}{parts}", flush=True)
    return result


def entries_under(folder):
    """Every file and folder below `folder`, relative to it."""
    found = []
    for root, folders, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, n), folder) for n in folders + names]
    return sorted(found)


def holds_something(folder):
    try:
        return bool(os.listdir(folder))
    except OSError:
        # Gone already: the run is ending.
        return False


def kill_once_writing(child, tmp, timeout):
    """SIGKILLs the program and its children once its folder in `tmp` holds something. Returns
    what `tmp` held then (None when the run ended first or the time ran out) and whether the time
    ran out."""
    deadline = time.monotonic() + timeout
    while child.poll() is None and time.monotonic() < deadline:
        if any(holds_something(os.path.join(tmp, n)) for n in os.listdir(tmp) if n.startswith(KILLED_FOLDER)):
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            return entries_under(tmp), False
        # Small files are written within a few milliseconds.
        time.sleep(0.001)
    if child.poll() is not None:
        return None, False
    os.killpg(child.pid, signal.SIGKILL)
    child.wait()
    return None, True


def kill_test(program, large, small, timeout, work):
    scratch = os.path.join(work, "sigkill")
    folders, env = private_folders(scratch)
    began = time.monotonic()
    child = subprocess.Popen([program, "--compress", "--output-dir", folders["out"], large],
                             cwd=folders["cwd"], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    at_kill, hung = kill_once_writing(child, folders["tmp"], timeout)
    print(f"\nSIGKILL during --compress {os.path.basename(large)} ({os.path.getsize(large)} bytes):")
    if at_kill is None:
        print("  HUNG: nothing written to TMPDIR within the time limit" if hung else
              f"  not killed: the run ended (exit {child.returncode}) before its folder in TMPDIR"
              " held anything")
        return {"hung": hung}
    print(f"  killed after {time.monotonic() - began:.3f} s; TMPDIR then held: {', '.join(at_kill)}")
    again = run_program(program, small, timeout, scratch, [])
    left = sorted(set(at_kill) & set(entries_under(folders["tmp"])))
    others = sorted(set(entries_under(folders["tmp"])) - set(at_kill))
    print(f"  next run on {os.path.basename(small)}: {'HUNG, ' if again['hung'] else ''}exit {again['code']},"
          f" {news(small, again)}")
    print(f"  left of the killed run in TMPDIR afterwards: {', '.join(left) if left else 'nothing'}")
    if others:
        print(f"  also in TMPDIR, left by the next run: {', '.join(others)}")
    return {"hung": again["hung"], "left": left}


# ---------------------------------------------------------------- the report


def summary(rows, killed):
    header = f"{'file':25} {'quality':9} {'ended':5} {'exit':>4}  {'result':56} parts"
    print("\n" + header + "\n" + "-" * (len(header) + 16))
    for r in rows:
        if r["copy"]:
            result = "kept, by Ghostscript" if r["by_ghostscript"] else "kept, lossless"
        elif r["hung"]:
            result = r["result"]
        else:
            result = "refused: " + (r["reason"] or r["result"])
        result = result if len(result) <= 56 else result[:53] + "..."
        parts = "-" if r["lost"] is None else ("ok" if not r["lost"] else "lost " + ", ".join(r["lost"]))
        print(f"{r['name']:25} {r['quality']:9} {'HUNG' if r['hung'] else 'yes':5} {r['code']:>4}  {result:56} {parts}")
    if "left" in killed:
        left = f"{len(killed['left'])} entries of the killed run left in TMPDIR" if killed["left"] else "none"
        print(f"{'after SIGKILL':25} {'':9} {'HUNG' if killed['hung'] else 'yes':5} {'':>4}  {left}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding the bundle")
    parser.add_argument("--timeout", type=float, default=120, help="seconds per run")
    parser.add_argument("--large", help="file to kill a run on (default: the largest fault file)")
    parser.add_argument("--keep", help="folder to keep the runs' folders in (default: removed)")
    parser.add_argument("folder", help="the fault corpus")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, PROGRAM))
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}")
    work = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="fault-corpus-"))
    corpus = os.path.join(work, "corpus")
    os.makedirs(corpus, exist_ok=True)
    sources = []
    for name in sorted(n for n in os.listdir(args.folder) if n.endswith(".pdf")):
        sources.append(shutil.copy(os.path.join(args.folder, name), os.path.join(corpus, name)))
    if not sources:
        sys.exit(f"no PDF in {args.folder}")

    rows = [run_one(program, source, quality, options, args.timeout, work)
            for source in sources for quality, options in QUALITIES]
    by_size = sorted(sources, key=os.path.getsize)
    large = os.path.abspath(args.large) if args.large else by_size[-1]
    killed = kill_test(program, large, by_size[0], args.timeout, work)
    summary(rows, killed)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if killed["hung"] or any(r["hung"] for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
