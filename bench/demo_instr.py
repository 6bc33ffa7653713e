#!/usr/bin/env python3
"""Instructions a demo pass, counted by callgrind: demo_instr.py OUT.json NAME=COMMAND...

Each program runs under callgrind twice, its standard output a file whose
size is limited (RLIMIT_FSIZE): the write that would pass the limit ends the
program by SIGXFSZ, at the same instruction every time, since what it writes
and when does not depend on the machine. The figure is the difference of the
two runs' instructions over the difference of the pass lines in their files:
the start-up cancels. The counts repeat exactly, so one run of each suffices.
A program that is not installed, or no valgrind, leaves its entry out.
"""
import json
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

MARK = b"Pass number: "
# About 2,000 passes, then about 22,000: 20,000 passes between the two.
SMALL = 128 << 10
LARGE = SMALL + (1_250 << 10)


def measure(command, limit, outdir):
    """(instructions, passes) of one run that stops at `limit` bytes of output."""
    cg = os.path.join(outdir, "callgrind.out")
    lines = os.path.join(outdir, "stdout")

    def limited():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core file of the SIGXFSZ

    with open(lines, "wb") as out:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={cg}"] + command,
                       stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                       preexec_fn=limited, check=False)
    with open(cg) as f:
        total = next((int(m.group(1)) for line in f
                      if (m := re.match(r"(?:summary|totals): (\d+)", line))), None)
    with open(lines, "rb") as f:
        passes = f.read().count(MARK)
    if total is None or passes == 0:
        raise SystemExit(f"{' '.join(command)}: callgrind counted nothing")
    return total, passes


def per_pass(command, outdir):
    """(instructions per pass, passes between the two runs)."""
    i0, n0 = measure(command, SMALL, outdir)
    i1, n1 = measure(command, LARGE, outdir)
    return (i1 - i0) / (n1 - n0), n1 - n0


def main():
    out, specs = sys.argv[1], sys.argv[2:]
    rows = []
    context = {}
    if shutil.which("valgrind"):
        with tempfile.TemporaryDirectory() as outdir:
            for spec in specs:
                name, command = spec.split("=", 1)
                command = command.split()
                if not shutil.which(command[0]):
                    continue
                value, passes = per_pass(command, outdir)
                rows.append({"name": name, "run_name": name, "run_type": "iteration",
                             "real_time": value, "cpu_time": value,
                             "time_unit": "instructions"})
                context[name + "_passes"] = passes
    with open(out, "w") as f:
        json.dump({"context": context, "benchmarks": rows}, f, indent=1)


if __name__ == "__main__":
    main()
