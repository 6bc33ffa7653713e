#!/usr/bin/env python3
"""Figure 8, measured from outside: demo_rate.py OURS PEER OUT.json [REPETITIONS [OURS_NAME PEER_NAME]]

Each program runs with standard input from /dev/null and standard output into
a pipe read here; its pass lines are counted as they come. The rate is taken
between pass 10,000 and pass 1,000,000 over the program's own processor time
(user plus system), which a busy shared machine disturbs far less than the
wall clock; the resident memory (VmRSS) of ours at both. Each program is then
stopped with SIGTERM. Runs of ours and the peer alternate; the medians go to
OUT.json in the benchmark library's form. Given names, the two rates are
stored under them, and the memory figures are left out (figure 9: the demo
against a build of itself without the tracing hooks).
"""
import fcntl
import json
import os
import signal
import statistics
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


def run(program):
    """(processor ns per pass between EARLY and LATE, VmRSS kB at EARLY, at LATE)."""
    p = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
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
        raise SystemExit(f"{program}: stopped after {seen} passes")
    ns = (late[0] - early[0]) * 1e9 / (late[1] - early[1])
    return ns, early[2], late[2]


def entry(name, value, unit):
    return {"name": name + "_median", "run_name": name, "run_type": "aggregate",
            "aggregate_name": "median", "real_time": value, "cpu_time": value,
            "time_unit": unit}


def main():
    ours, peer, out = sys.argv[1:4]
    reps = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    names = sys.argv[5:7] if len(sys.argv) > 6 else None
    o, q = [], []
    for _ in range(reps):
        o.append(run(ours))
        q.append(run(peer))
    med = lambda rows, i: statistics.median(r[i] for r in rows)  # noqa: E731
    if names:
        rows = [entry(names[0], med(o, 0), "ns"), entry(names[1], med(q, 0), "ns")]
    else:
        rows = [entry("BM_Demo", med(o, 0), "ns"), entry("BM_PeerDemo", med(q, 0), "ns"),
                entry("DemoRss10k", med(o, 1), "kB"), entry("DemoRss1M", med(o, 2), "kB")]
    data = {"context": {"executable": ours, "repetitions": reps}, "benchmarks": rows}
    with open(out, "w") as f:
        json.dump(data, f, indent=1)


if __name__ == "__main__":
    main()
