#!/usr/bin/env python3
"""The echo server's figure, one round: echo_rtt.py OUT.json CLIENT NAME=SERVER...

Each SERVER starts on a free port of 127.0.0.1 (it names the port on its first line), then
CLIENT (bench/echo_client) runs against it with 1 and with 20 connections at once, each with
one line in flight, and prints the mean round trip; the server is then stopped with SIGTERM.
The figures are NAME/1 and NAME/20, in ns, in the benchmark library's JSON form; run.sh calls
this once a round, the rounds alternating with the other figures. A SERVER may carry
arguments (`taskset -c 0 peer_echo 0`); one whose program is not installed is left out, and
its rows say so.
"""
import json
import re
import shutil
import signal
import subprocess
import sys

CLIENTS = (1, 20)
SPAN_MS = 500
TIMEOUT_S = 30


def measure(server, client):
    """{clients: ns per round trip} for one server command."""
    p = subprocess.Popen(server, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        first = p.stdout.readline()
        m = re.match(r"listening on 127\.0\.0\.1:(\d+)", first)
        if not m:
            raise SystemExit(f"{' '.join(server)}: no port named, said {first!r}")
        port = m.group(1)
        found = {}
        for n in CLIENTS:
            done = subprocess.run([client, port, str(n), str(SPAN_MS)], capture_output=True,
                                  text=True, timeout=TIMEOUT_S)
            if done.returncode != 0:
                raise SystemExit(f"{client} with {n} clients: {done.stderr.strip()}")
            found[n] = float(done.stdout)
        return found
    finally:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(TIMEOUT_S)
        except subprocess.TimeoutExpired:
            p.kill()


def entry(name, value):
    return {"name": name, "run_name": name, "run_type": "iteration", "real_time": value,
            "cpu_time": value, "time_unit": "ns"}


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__.splitlines()[0])
    out, client, *specs = sys.argv[1:]
    rows = []
    for spec in specs:
        name, command = spec.split("=", 1)
        command = command.split()
        if not shutil.which(command[0]):
            continue
        for n, ns in measure(command, client).items():
            rows.append(entry(f"{name}/{n}", ns))
    with open(out, "w") as f:
        json.dump({"context": {"servers": specs}, "benchmarks": rows}, f, indent=1)


if __name__ == "__main__":
    main()
