#!/usr/bin/env python3
"""Damaged documents through the command line: makes mutated copies of real PDFs with a fixed seed
(byte flips, truncations, /Length values past the data, garbled font, image and content streams,
decompression bombs), runs `--compress` on each with a time limit in private folders, and prints
crashes, hangs, exit codes, peak memory, leftover files and, for every copy kept, the pages that
lost their text or ink and the lowest page similarity against what the program was given.

    python3 bench/mutate_corpus.py --build BUILD --count 60 FILE...

Standard library only; pdfinfo, pdftotext and pdftoppm (poppler-utils) judge the copies. The
sources are copied, never modified. Exits 1 when a run crashed or hung.
"""

import argparse
import collections
import operator
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import zlib

PROGRAM = os.path.join("Brimlow PDF Compressor", "Contents", "brimlow-pdf-compressor")
KINDS = ["flip", "truncate", "huge-length", "font", "image", "content", "bomb-nested", "bomb-flate"]
BOMB_MIB = 1024

# ---------------------------------------------------------------- reading PDF bytes, roughly

OBJ = re.compile(rb"(?<![0-9])(\d+)\s+(\d+)\s+obj\b")


def plain_objects(data):
    """(number, generation, text up to 'stream' or 'endobj', offset of the text) of each object
    written in the open; a later definition of the same number wins."""
    found = {}
    for m in OBJ.finditer(data):
        end = data.find(b"endobj", m.end())
        if end < 0:
            end = len(data)
        text = data[m.end():end]
        cut = text.find(b"stream")
        if cut >= 0:
            text = text[:cut]
        found[int(m.group(1))] = (int(m.group(2)), text, m.end())
    return found


def stream_data_span(data, text_offset, text):
    """Where the data of the stream whose dictionary starts at text_offset lies, or None."""
    at = data.find(b"stream", text_offset + len(text) - 1)
    if at < 0:
        return None
    start = at + len(b"stream")
    if data[start:start + 2] == b"\r\n":
        start += 2
    elif data[start:start + 1] in (b"\n", b"\r"):
        start += 1
    end = data.find(b"endstream", start)
    if end < 0:
        return None
    m = re.search(rb"/Length\s+(\d+)(?!\s+\d+\s+R)", text)
    if m and start + int(m.group(1)) <= end:
        end = start + int(m.group(1))
    return (start, end) if end > start else None


def all_objects(data):
    """Object number -> dictionary text, object streams unpacked."""
    objects = {num: text for num, (_, text, _) in plain_objects(data).items()}
    for num, (_, text, offset) in plain_objects(data).items():
        if not re.search(rb"/Type\s*/ObjStm", text):
            continue
        span = stream_data_span(data, offset, text)
        first = re.search(rb"/First\s+(\d+)", text)
        if not span or not first:
            continue
        try:
            raw = zlib.decompressobj().decompress(data[span[0]:span[1]], 64 << 20)
        except zlib.error:
            continue
        first = int(first.group(1))
        numbers = [int(x) for x in raw[:first].split()]
        pairs = list(zip(numbers[0::2], numbers[1::2]))
        for i, (inner, off) in enumerate(pairs):
            end = first + pairs[i + 1][1] if i + 1 < len(pairs) else len(raw)
            objects.setdefault(inner, raw[first + off:end])
    return objects


PAGE = re.compile(rb"/Type\s*/Page(?![a-zA-Z])")
CONTENTS = re.compile(rb"/Contents\s*(\d+\s+\d+\s+R|\[[^\]]*\])")


def page_objects(objects):
    return sorted(num for num, text in objects.items() if PAGE.search(text))


def content_numbers(objects):
    numbers = set()
    for num in page_objects(objects):
        m = CONTENTS.search(objects[num])
        if m:
            numbers.update(int(x) for x in re.findall(rb"(\d+)\s+\d+\s+R", m.group(1)))
    return numbers


def streams_of(data, select):
    """Data spans of the streams written in the open whose number and dictionary `select` takes."""
    spans = []
    for num, (_, text, offset) in plain_objects(data).items():
        if select(num, text):
            span = stream_data_span(data, offset, text)
            if span and span[1] - span[0] >= 16:
                spans.append(span)
    return spans


# ---------------------------------------------------------------- mutations


def garble(data, rng, spans):
    """Random bytes over a run inside one of the spans (offsets unchanged); None without spans."""
    if not spans:
        return None
    start, end = rng.choice(spans)
    size = end - start
    run = max(4, min(256, size // rng.choice([4, 8, 16])))
    at = start + rng.randrange(size // 10, max(size // 10 + 1, size - run))
    data = bytearray(data)
    data[at:at + run] = bytes(rng.randrange(256) for _ in range(run))
    return bytes(data)


def spaces_flate(mib, level, prefix=b""):
    """zlib data of prefix + mib MiB of spaces, built in a moment: after a full flush the deflater
    keeps no history, so every further MiB packs to the same bytes."""
    spaces = b" " * (1 << 20)
    packer = zlib.compressobj(level)
    head = packer.compress(prefix) + packer.flush(zlib.Z_FULL_FLUSH)
    unit = packer.compress(spaces) + packer.flush(zlib.Z_FULL_FLUSH)
    adler = zlib.adler32(prefix)
    for _ in range(mib):
        adler = zlib.adler32(spaces, adler)
    return head + unit * mib + b"\x03\x00" + adler.to_bytes(4, "big")


def add_bomb(data, rng, nested):
    """An incremental update: a page's contents get one more stream, 1 GiB of spaces packed in a
    few KiB (Flate in Flate) or about a MiB (one Flate at a level worth repacking)."""
    objects = all_objects(data)
    pages = page_objects(objects)
    starts = re.findall(rb"startxref\s+(\d+)", data)
    roots = re.findall(rb"/Root\s+(\d+\s+\d+\s+R)", data)
    if not pages or not starts or not roots or b"/Encrypt" in data:
        return None
    page = rng.choice(pages)
    bomb_number = max(objects) + 1
    size = max([bomb_number + 1] + [int(x) for x in re.findall(rb"/Size\s+(\d+)", data)])
    if nested:
        stream = zlib.compress(spaces_flate(BOMB_MIB, 9), 9)
        filters = b"[ /FlateDecode /FlateDecode ]"
    else:
        stream = spaces_flate(BOMB_MIB, 5)
        filters = b"/FlateDecode"
    ref = b"%d 0 R" % bomb_number
    text = objects[page].strip()
    m = CONTENTS.search(text)
    if m is None:
        text = text.rstrip()[:-2] + b" /Contents " + ref + b" >>"
    elif m.group(1).startswith(b"["):
        text = text[:m.start(1)] + m.group(1)[:-1] + b" " + ref + b" ]" + text[m.end(1):]
    else:
        text = text[:m.start(1)] + b"[ " + m.group(1) + b" " + ref + b" ]" + text[m.end(1):]
    generation = plain_objects(data).get(page, (0,))[0]
    out = bytearray(data)
    if not out.endswith(b"\n"):
        out += b"\n"
    bomb_at = len(out)
    out += b"%d 0 obj\n<< /Length %d /Filter %s >>\nstream\n" % (bomb_number, len(stream), filters)
    out += stream + b"\nendstream\nendobj\n"
    page_at = len(out)
    out += b"%d %d obj\n" % (page, generation) + text + b"\nendobj\n"
    xref_at = len(out)
    entries = sorted([(bomb_number, bomb_at, 0), (page, page_at, generation)])
    out += b"xref\n0 1\n0000000000 65535 f \n"
    for number, offset, gen in entries:
        out += b"%d 1\n%010d %05d n \n" % (number, offset, gen)
    ident = re.findall(rb"/ID\s*\[[^\]]*\]", data)
    out += b"trailer\n<< /Size %d /Root %s /Prev %s %s >>\nstartxref\n%d\n%%%%EOF\n" % (
        size, roots[-1], starts[-1], ident[-1] if ident else b"", xref_at)
    return bytes(out)


def mutate(data, kind, rng):
    """The mutated bytes, or None when this document offers nothing to mutate that way."""
    if kind == "flip":
        data = bytearray(data)
        for _ in range(rng.randint(1, 40)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        return bytes(data)
    if kind == "truncate":
        return data[:int(len(data) * rng.uniform(0.3, 0.98))]
    if kind == "huge-length":
        lengths = list(re.finditer(rb"/Length\s+(\d+)(?!\s+\d+\s+R)", data))
        if not lengths:
            return None
        out = bytearray(data)
        for m in sorted(rng.sample(lengths, min(len(lengths), rng.randint(1, 3))),
                        key=lambda m: -m.start()):
            # Half keep the width (offsets stay right), half a huge number (offsets shift).
            digits = b"9" * len(m.group(1)) if rng.random() < 0.5 else b"2147483647"
            out[m.start(1):m.end(1)] = digits
        return bytes(out)
    if kind == "font":
        return garble(data, rng, streams_of(data, lambda n, t: re.search(
            rb"/Length[123]\s|/Subtype\s*/(Type1C|CIDFontType0C|OpenType)", t)))
    if kind == "image":
        return garble(data, rng, streams_of(data, lambda n, t: re.search(rb"/Subtype\s*/Image", t)))
    if kind == "content":
        contents = content_numbers(all_objects(data))
        return garble(data, rng, streams_of(data, lambda n, t: n in contents))
    if kind in ("bomb-nested", "bomb-flate"):
        return add_bomb(data, rng, kind == "bomb-nested")
    raise ValueError(kind)


# ---------------------------------------------------------------- running the program


def files_under(folder):
    return [os.path.join(root, name) for root, _, names in os.walk(folder) for name in names]


def private_folders(scratch):
    """The data, state, runtime, temporary, working and output folders of runs in `scratch` (made
    when missing, kept when there: runs in one scratch share them), and an environment that gives
    the program those folders and no session bus."""
    folders = {}
    for name in ("data", "state", "runtime", "tmp", "cwd", "out"):
        folders[name] = os.path.join(scratch, name)
        os.makedirs(folders[name], mode=0o700, exist_ok=True)
    env = dict(os.environ, XDG_DATA_HOME=folders["data"], XDG_STATE_HOME=folders["state"],
               XDG_RUNTIME_DIR=folders["runtime"], TMPDIR=folders["tmp"], QT_QPA_PLATFORM="offscreen")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return folders, env


def run_program(program, source, timeout, scratch, options):
    """Runs --compress with `options` on `source` in private folders; returns what happened."""
    folders, env = private_folders(scratch)
    with open(os.path.join(scratch, "stdout"), "wb") as out, open(os.path.join(scratch, "stderr"), "wb") as err:
        began = time.monotonic()
        child = subprocess.Popen([program, "--compress", *options, "--output-dir", folders["out"], source],
                                 cwd=folders["cwd"], env=env, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL, start_new_session=True)
        timed_out = threading.Event()

        def kill():
            timed_out.set()
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        timer = threading.Timer(timeout, kill)
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.monotonic() - began
    # Whatever the group left running (Ghostscript after a kill) goes too.
    try:
        os.killpg(child.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    stdout = open(os.path.join(scratch, "stdout"), encoding="utf-8", errors="replace").read()
    saved = re.search(r", saved as (.*)$", stdout.strip(), re.M)
    reason = re.search(r": not compressed: (.*)$", stdout.strip(), re.M)
    lines = stdout.strip().splitlines()
    crashes = files_under(folders["state"])
    return {
        "code": child.returncode,
        "hung": timed_out.is_set(),
        "seconds": seconds,
        # ru_maxrss of wait4 is the largest of the child and the descendants it waited for.
        "peak_mib": usage.ru_maxrss / 1024,
        "copy": saved.group(1) if saved and os.path.exists(saved.group(1)) else None,
        "reason": reason.group(1) if reason else ("" if saved else stdout.strip()[-80:]),
        "result_line": lines[-1] if lines else "",
        "leftovers": len(files_under(folders["tmp"]) + files_under(folders["data"])
                         + files_under(folders["cwd"])),
        "crash_reports": len(crashes),
    }


# ---------------------------------------------------------------- judging a kept copy


def tool(arguments, timeout=120):
    try:
        return subprocess.run(arguments, capture_output=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return None


def page_count(path):
    info = tool(["pdfinfo", path], 60) or b""
    m = re.search(rb"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


def made_by_ghostscript(path):
    """Whether the kept copy is Ghostscript's rewrite rather than the lossless one."""
    info = tool(["pdfinfo", path], 60) or b""
    return re.search(rb"^Producer:.*Ghostscript", info, re.M) is not None


def page_text(path, page):
    text = tool(["pdftotext", "-q", "-f", str(page), "-l", str(page), path, "-"])
    return None if text is None else b"".join(text.split())


def page_image(path, page, folder):
    """(width, height, grey bytes) of the page at 72 dpi, or None."""
    stem = os.path.join(folder, "p")
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    if tool(["pdftoppm", "-q", "-r", "72", "-gray", "-f", str(page), "-l", str(page), path, stem]) is None:
        return None
    names = os.listdir(folder)
    if not names:
        return None
    data = open(os.path.join(folder, names[0]), "rb").read()
    m = re.match(rb"P5\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    if not m:
        return None
    width, height = int(m.group(1)), int(m.group(2))
    return width, height, data[m.end():m.end() + width * height]


SQUARES = [i * i for i in range(256)]


def inked(image):
    return image is not None and min(image[2], default=255) < 200


def block_similarity(a, b):
    """Mean SSIM over the 8x8 blocks that are not flat in both images (plain paper says nothing);
    1.0 when every block is flat in both."""
    width, height = min(a[0], b[0]), min(a[1], b[1])
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    scores = []
    square = SQUARES.__getitem__
    for by in range(0, height - 7, 8):
        rows_a = [a[2][(by + r) * a[0]:(by + r) * a[0] + width] for r in range(8)]
        rows_b = [b[2][(by + r) * b[0]:(by + r) * b[0] + width] for r in range(8)]
        for bx in range(0, width - 7, 8):
            sa = sb = qa = qb = ab = 0
            for ra, rb in zip(rows_a, rows_b):
                pa, pb = ra[bx:bx + 8], rb[bx:bx + 8]
                sa += sum(pa)
                sb += sum(pb)
                qa += sum(map(square, pa))
                qb += sum(map(square, pb))
                ab += sum(map(operator.mul, pa, pb))
            ma, mb = sa / 64, sb / 64
            va, vb = qa / 64 - ma * ma, qb / 64 - mb * mb
            if va < 1 and vb < 1:
                continue
            cov = ab / 64 - ma * mb
            scores.append(((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2)))
    return statistics.fmean(scores) if scores else 1.0


def sampled(count, size):
    """First, last and evenly between: `size` pages of `count`."""
    if count <= size:
        return list(range(1, count + 1))
    step = (count - 1) / (size - 1)
    return sorted({1 + round(i * step) for i in range(size)})


def judge(reference, copy, scratch, sample):
    """Pages of the sample whose text or ink vanished in the copy, and the lowest similarity."""
    pages = page_count(reference)
    verdict = {"pages": pages, "copy_pages": page_count(copy), "text_lost": 0, "blank": 0,
               "similarity": None, "ghostscript": made_by_ghostscript(copy)}
    folder_a, folder_b = os.path.join(scratch, "ra"), os.path.join(scratch, "rb")
    os.makedirs(folder_a, exist_ok=True)
    os.makedirs(folder_b, exist_ok=True)
    lowest = 1.0
    for page in sampled(min(pages, verdict["copy_pages"]), sample):
        text_a, text_b = page_text(reference, page), page_text(copy, page)
        if text_a and not text_b:
            verdict["text_lost"] += 1
        image_a, image_b = page_image(reference, page, folder_a), page_image(copy, page, folder_b)
        if inked(image_a) and not inked(image_b):
            verdict["blank"] += 1
        if image_a and image_b:
            lowest = min(lowest, block_similarity(image_a, image_b))
        elif image_a:
            lowest = 0.0
    verdict["similarity"] = lowest
    return verdict


# ---------------------------------------------------------------- the run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder holding the bundle")
    parser.add_argument("--count", type=int, default=60, help="how many mutated copies")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=120, help="seconds per run")
    parser.add_argument("--keep", help="folder to keep the mutants and copies in (default: removed)")
    parser.add_argument("--kinds", default=",".join(KINDS), help="mutations to make, comma-separated")
    parser.add_argument("--pages", type=int, default=8,
                        help="pages judged per kept copy (first, last, evenly between); damage"
                             " elsewhere goes unseen")
    parser.add_argument("--options", default="",
                        help="more options for --compress, e.g. \"--max-size 200kB\"")
    parser.add_argument("--only", help="run only these mutant numbers, comma-separated (same seed,"
                                       " same mutants)")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build, PROGRAM))
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}")
    kinds = args.kinds.split(",")
    work = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="mutate-corpus-"))
    os.makedirs(work, exist_ok=True)
    sources = []
    for path in args.files:
        copy = os.path.join(work, "source-" + os.path.basename(path))
        shutil.copyfile(path, copy)
        sources.append(copy)

    only = {int(x) for x in args.only.split(",")} if args.only else None
    rows = []
    for index in range(args.count):
        if only is not None and index not in only:
            continue
        rng = random.Random(args.seed * 100003 + index)
        kind = kinds[index % len(kinds)]
        # Each round of mutations starts one document further, so that every kind meets every
        # document; one that offers nothing for a mutation (no image, say) gives way to the next.
        first = (index + index // len(kinds)) % len(sources)
        order = sources[first:] + sources[:first]
        for source in order:
            mutated = mutate(open(source, "rb").read(), kind, rng)
            if mutated is not None:
                break
        else:
            continue
        name = f"{index:03d}-{kind}-{os.path.basename(source)[len('source-'):]}"
        scratch = os.path.join(work, name[:-4])
        os.makedirs(scratch)
        mutant = os.path.join(scratch, name)
        with open(mutant, "wb") as out:
            out.write(mutated)
        result = run_program(program, mutant, args.timeout, scratch, args.options.split())
        result.update(kind=kind, name=name)
        if result["copy"]:
            # A bomb adds only spaces: the untouched source says what the pages should show.
            reference = source if kind.startswith("bomb") else mutant
            result.update(judge(reference, result["copy"], scratch, max(2, args.pages)))
        rows.append(result)
        similarity = result.get("similarity")
        print(f"{name:48} exit {result['code']:>3}{' HUNG' if result['hung'] else ''}"
              f" {result['seconds']:6.1f} s {result['peak_mib']:7.0f} MiB"
              f" leftovers {result['leftovers']}"
              + (f" kept ({'Ghostscript' if result['ghostscript'] else 'lossless'}):"
                 f" text lost {result['text_lost']}, blank {result['blank']},"
                 f" lowest similarity {similarity:.3f}" if result["copy"] else
                 f" not kept: {result['reason']}"), flush=True)
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)

    summary(rows, kinds)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if any(r["code"] < 0 or r["hung"] for r in rows) else 0


def summary(rows, kinds):
    header = (f"{'mutation':12} {'runs':>4} {'crash':>5} {'hang':>4} {'exit 0/1/other':>14}"
              f" {'kept':>4} {'by gs':>5} {'text lost':>9} {'blank':>5} {'min sim':>7} {'peak MiB max':>12}"
              f" {'median s':>8} {'leftover':>8}")
    print()
    print(header)
    print("-" * len(header))
    for kind in kinds + ["all"]:
        group = [r for r in rows if kind in ("all", r["kind"])]
        if not group:
            continue
        kept = [r for r in group if r["copy"]]
        codes = collections.Counter(r["code"] for r in group)
        other = sum(n for code, n in codes.items() if code not in (0, 1))
        sims = [r["similarity"] for r in kept if r.get("similarity") is not None]
        print(f"{kind:12} {len(group):4} {sum(r['code'] < 0 and not r['hung'] for r in group):5}"
              f" {sum(r['hung'] for r in group):4} {codes[0]:>6}/{codes[1]}/{other:<4}"
              f" {len(kept):4} {sum(r['ghostscript'] for r in kept):5}"
              f" {sum(r.get('text_lost', 0) for r in kept):9}"
              f" {sum(r.get('blank', 0) for r in kept):5}"
              f" {min(sims) if sims else float('nan'):7.3f}"
              f" {max(r['peak_mib'] for r in group):12.0f}"
              f" {statistics.median(r['seconds'] for r in group):8.1f}"
              f" {sum(r['leftovers'] for r in group):8}")
    reasons = collections.Counter(r["reason"] for r in rows if not r["copy"])
    if reasons:
        print("\nnot kept:")
        for reason, n in reasons.most_common():
            print(f"  {n:3}  {reason}")
    crashes = sum(r["crash_reports"] for r in rows)
    print(f"\ncrash reports written: {crashes}")


if __name__ == "__main__":
    sys.exit(main())
