#!/usr/bin/env python3
"""Figure 8, measured from outside, one round: demo_rate.py OUT.json [--memory] NAME=COMMAND...

Each program runs in turn, once, with standard input from /dev/null and
standard output into a pipe read here; its pass lines are counted as they
come. The rate is taken between pass 10,000 and pass 1,000,000 over the
program's own processor time (user plus system), which a busy shared machine
disturbs far less than the wall clock. Each program is then stopped with
SIGTERM. A COMMAND may carry arguments (`lua5.4 bench/peer_demo.lua`); one
whose program is not installed is left out, and its row says so. With
--memory the resident memory (VmRSS) of the first program at both passes is
stored too, as DemoRss10k and DemoRss1M. OUT.json is in the benchmark
library's form; run.sh calls this once a round, the rounds alternating with
the other figures.
"""
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import time

MARK = b"Pass number: "
EARLY, LATE = 10_000, 1_000_000
LIMIT_S = 300
F_SETPIPE_SZ = 1031


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_s(pid):
    """User plus system time the process has used, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(command):
    """(processor ns per pass between EARLY and LATE, VmRSS kB at EARLY, at LATE)."""
    p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, bufsize=0)
    fd = p.stdout.fileno()
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, 1 << 20)  # fewer wake-ups of this reader
    except OSError:
        pass
    seen, tail = 0, b""
    early = late = None
    deadline = time.monotonic() + LIMIT_S
    try:
        while late is None and time.monotonic() < deadline:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            data = tail + chunk
            seen += data.count(MARK)
            tail = data[-(len(MARK) - 1):]
            if early is None and seen >= EARLY:
                early = (cpu_s(p.pid), seen, rss_kb(p.pid))
            elif early is not None and seen >= LATE:
                late = (cpu_s(p.pid), seen, rss_kb(p.pid))
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.stdout.close()
        except OSError:
            pass
        p.wait()
    if early is None or late is None:
        raise SystemExit(f"{' '.join(command)}: stopped after {seen} passes")
    ns = (late[0] - early[0]) * 1e9 / (late[1] - early[1])
    return ns, early[2], late[2]


def entry(name, value, unit):
    return {"name": name, "run_name": name, "run_type": "iteration", "real_time": value,
            "cpu_time": value, "time_unit": unit}


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        raise SystemExit(__doc__.splitlines()[0])
    out = args.pop(0)
    memory = args[0] == "--memory"
    if memory:
        args.pop(0)
    rows = []
    for i, spec in enumerate(args):
        name, command = spec.split("=", 1)
        command = command.split()
        if not shutil.which(command[0]):
            continue
        ns, rss_early, rss_late = run(command)
        rows.append(entry(name, ns, "ns"))
        if memory and i == 0:
            rows += [entry("DemoRss10k", rss_early, "kB"), entry("DemoRss1M", rss_late, "kB")]
    with open(out, "w") as f:
        json.dump({"context": {"programs": args}, "benchmarks": rows}, f, indent=1)


if __name__ == "__main__":
    main()
