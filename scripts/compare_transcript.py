#!/usr/bin/env python3
"""Builds a commit beside the working tree and compares the two demos' transcripts.

usage: scripts/compare_transcript.py [--ref COMMIT] [--passes N] [--keep]

The commit (default cedc5a9, the reference) is exported with `git archive` into a
directory of its own and built there in Release; the working tree is built in
build-compare/. Both demos run N passes (default 1,000,000) with standard input
from /dev/null. Their lines must be the same, except that the `mem left` figure
may differ by one constant offset (memory that new structures take from the
budget), which is printed. Any other difference ends with status 1.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MEM = re.compile(rb"mem left: ([0-9a-f]+) ")
# One line a pass, each begun by its line end, after the greeting and the prompt; the
# transcripts are cut at the same line, a little past the last pass asked for.
LINES_PER_PASS = 1
HEAD_LINES = 2000


def build(src, out):
    subprocess.run(["cmake", "-S", src, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DPOLY_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", out, "--target", "polytest"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(out, "polytest")


def transcript(program, lines):
    """The first `lines` lines of the demo's output, stdin from /dev/null."""
    p = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    got = []
    for line in p.stdout:
        got.append(line.rstrip(b"\n"))
        if len(got) == lines:
            break
    p.kill()
    p.wait()
    return got


def compare(ref, new):
    """None and the offset when the transcripts agree, else the first difference."""
    if len(ref) != len(new):
        return f"line counts differ: {len(ref)} and {len(new)}", None
    offset = None
    for i, (a, b) in enumerate(zip(ref, new), 1):
        ma, mb = MEM.search(a), MEM.search(b)
        if MEM.sub(b"", a) != MEM.sub(b"", b) or bool(ma) != bool(mb):
            return f"line {i} differs:\n  ref: {a!r}\n  new: {b!r}", None
        if ma:
            d = int(ma.group(1), 16) - int(mb.group(1), 16)
            if offset is None:
                offset = d
            elif d != offset:
                return f"line {i}: mem left offset {d}, earlier {offset}", None
    return None, offset


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--ref", default="cedc5a9", help="the commit to compare with")
    ap.add_argument("--passes", type=int, default=1_000_000)
    ap.add_argument("--keep", action="store_true", help="keep the reference's directory")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="poly-ref-")
    try:
        src = os.path.join(work, "src")
        os.mkdir(src)
        archive = subprocess.run(["git", "-C", ROOT, "archive", args.ref], check=True,
                                 stdout=subprocess.PIPE).stdout
        subprocess.run(["tar", "-x", "-C", src], input=archive, check=True)
        print(f"building {args.ref} in {work} ...", file=sys.stderr)
        ref_prog = build(src, os.path.join(work, "build"))
        print("building the working tree in build-compare ...", file=sys.stderr)
        new_prog = build(ROOT, os.path.join(ROOT, "build-compare"))
        lines = HEAD_LINES + args.passes * LINES_PER_PASS
        why, offset = compare(transcript(ref_prog, lines), transcript(new_prog, lines))
    finally:
        if args.keep:
            print(f"reference kept in {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if why:
        print(f"DIFFERENT from {args.ref}: {why}")
        return 1
    print(f"SAME as {args.ref} for {args.passes} passes; mem left offset "
          f"{offset if offset is not None else 0} paragraphs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
