#!/usr/bin/env python3
"""Drives the demo from outside: N passes (or a set time), checked line by line, then SIGTERM.

The demo takes no arguments and reads no environment (POLY_DIAG only at a
fatal exit, which a checked run never reaches), so this script gives
it /dev/null as standard input, reads its standard output until the pass
it wants, checks every line on the way (the greeting, the prompt, the exact
format of each pass line, pass numbers contiguous from 1, the reminder after
every thousandth pass), sends SIGTERM and checks the exit status. With
--memory it also checks that memory stays flat: the free figure the demo
prints and the process's resident size at the end against the start.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import time

PASS = re.compile(rb"Pass number: (\d+)      mem left: ([0-9a-f]+) Paragraphs\.    !!!")
HEAD = [b"", b"", b"Hello World!", b"", b" HIT ANY KEY TO CONTINUE  ", b""]
REMINDER = b"Still Here !!!!"


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Checker:
    def __init__(self):
        self.lines = 0
        self.last = 0
        self.want_reminder = False
        self.free = {}  # pass number -> free paragraphs, for the memory check

    def line(self, text):
        n = self.lines
        self.lines += 1
        if n < len(HEAD):
            if text != HEAD[n]:
                raise ValueError(f"line {n + 1}: {text!r}, expected {HEAD[n]!r}")
            return
        if self.want_reminder:
            if text != REMINDER:
                raise ValueError(f"after pass {self.last}: {text!r}, expected {REMINDER!r}")
            self.want_reminder = False
            return
        m = PASS.fullmatch(text)
        if not m:
            raise ValueError(f"line {n + 1}: {text!r} is not a pass line")
        k = int(m.group(1))
        if k != self.last + 1:
            raise ValueError(f"pass {k} follows pass {self.last}")
        self.last = k
        self.free[k] = int(m.group(2), 16)
        self.want_reminder = k % 1000 == 0


def flat(checker, rss, args):
    """Free memory at the end no lower than at the start over the same phase
    of the demo's 180-pass cycle, and the resident size grown by little."""
    last = checker.last
    if last < 2 * 1800:
        return "too few passes to judge memory"
    start = min(checker.free[k] for k in range(1800, 3600))
    end = min(checker.free[k] for k in range(last - 1800 + 1, last + 1))
    print(f"free paragraphs, lowest of 1800 passes: start {start:#x}, end {end:#x}")
    if rss:
        print(f"resident size: start {rss[0]} kB, end {rss[1]} kB")
    if end < start:
        return f"free memory fell from {start:#x} to {end:#x} paragraphs"
    if rss and rss[1] > rss[0] + args.rss_slack_kb:
        return f"resident size grew from {rss[0]} to {rss[1]} kB"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("demo", help="the demo executable")
    ap.add_argument("--passes", type=int, default=1000)
    ap.add_argument("--seconds", type=float, default=0, help="stop after this long instead")
    ap.add_argument("--wrap", default="", help="command to run the demo under, e.g. valgrind")
    ap.add_argument("--status", type=int, default=143, help="expected exit status after SIGTERM")
    ap.add_argument("--memory", action="store_true", help="check that memory stays flat")
    ap.add_argument("--rss-slack-kb", type=int, default=2048)
    ap.add_argument("--stderr", default=None, help="file for the demo's standard error")
    args = ap.parse_args()

    cmd = args.wrap.split() + [args.demo]
    err = open(args.stderr, "wb") if args.stderr else subprocess.DEVNULL
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
    checker = Checker()
    rss = []
    began = time.monotonic()
    buf = b""
    problem = None
    try:
        while True:
            chunk = os.read(proc.stdout.fileno(), 1 << 16)
            if not chunk:
                problem = f"the demo ended by itself after pass {checker.last}"
                break
            buf += chunk
            *lines, buf = buf.split(b"\n")
            for text in lines:
                checker.line(text)
            if not rss and checker.last >= 1800:
                rss.append(rss_kb(proc.pid))
            done = checker.last >= args.passes if not args.seconds else (
                time.monotonic() - began >= args.seconds)
            if done:
                break
    except ValueError as e:
        problem = str(e)
    if rss:
        rss.append(rss_kb(proc.pid))
    proc.send_signal(signal.SIGTERM)
    # Keep reading until it has gone, so that its last writes meet a reader
    # (a closed pipe would end it by SIGPIPE instead); the complete lines
    # it writes meanwhile are checked too.
    while problem is None:
        chunk = os.read(proc.stdout.fileno(), 1 << 16)
        if not chunk:
            break
        buf += chunk
        *lines, buf = buf.split(b"\n")
        try:
            for text in lines:
                checker.line(text)
        except ValueError as e:
            problem = str(e)
    proc.stdout.close()
    status = proc.wait()
    elapsed = time.monotonic() - began
    print(f"{checker.last} passes in {elapsed:.1f} s, exit status {status}")
    if problem is None and status != args.status:
        problem = f"exit status {status}, expected {args.status}"
    if problem is None and args.memory:
        problem = flat(checker, rss if len(rss) == 2 and None not in rss else None, args)
    if problem:
        print(f"FAILED: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
