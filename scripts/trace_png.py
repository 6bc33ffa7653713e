#!/usr/bin/python3
"""Draws a trace as a picture: trace_png.py TRACE.json OUT.png [--from MS] [--to MS]

TRACE.json is a file that `polytest --trace` (or traceStart/traceStop) wrote.
The picture has one lane per task slot with a bar for each time the task ran
and a tick for each Wait or Signal, a lane for the collector's steps
(emergency passes in red), and beneath them the heap's free bytes and the
registered instances over the same time. --from and --to cut a window, in
milliseconds from the first event. Needs matplotlib: the Debian package python3-matplotlib,
which the system's python3 (/usr/bin/python3, this script's interpreter) finds.
"""
import argparse
import json
import sys

try:
    import matplotlib
except ImportError:
    sys.exit(
        "trace_png.py needs matplotlib, which %s does not find: install the Debian package "
        "python3-matplotlib (scripts/setup.sh bench does) and run the script with "
        "/usr/bin/python3" % sys.executable
    )

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLLECTOR = 100


def load(path):
    with open(path) as f:
        data = json.load(f)
    events = [e for e in data["traceEvents"] if e.get("ph") != "M"]
    names = {e["tid"]: e["args"]["name"] for e in data["traceEvents"]
             if e.get("ph") == "M" and e.get("name") == "thread_name"}
    return events, names, data.get("otherData", {})


def window(events, start_ms, end_ms):
    if not events:
        return events, 0.0
    t0 = min(e["ts"] for e in events)
    lo = t0 + (start_ms or 0) * 1000
    hi = t0 + end_ms * 1000 if end_ms is not None else float("inf")
    kept = [e for e in events if e["ts"] + e.get("dur", 0) >= lo and e["ts"] <= hi]
    return kept, t0


def draw(events, names, other, t0, out):
    ms = lambda us: (us - t0) / 1000.0  # noqa: E731
    tasks = sorted({e["tid"] for e in events if e["name"] == "running"})
    lanes = tasks + [COLLECTOR]
    fig, (ax, heap, inst) = plt.subplots(3, 1, figsize=(9, 5.2), sharex=True,
                                         gridspec_kw={"height_ratios": [2.2, 1, 1]})
    for row, tid in enumerate(lanes):
        runs = [(ms(e["ts"]), e["dur"] / 1000.0) for e in events
                if e["tid"] == tid and e["ph"] == "X" and e["name"] != "emergency pass"]
        colour = "tab:gray" if tid == COLLECTOR else f"C{row}"
        ax.broken_barh(runs, (row - 0.35, 0.7), facecolors=colour, linewidth=0)
        emergency = [(ms(e["ts"]), max(e["dur"] / 1000.0, 0.001)) for e in events
                     if e["tid"] == tid and e["name"] == "emergency pass"]
        ax.broken_barh(emergency, (row - 0.35, 0.7), facecolors="tab:red", linewidth=0)
        ticks = [ms(e["ts"]) for e in events if e["tid"] == tid and e["ph"] == "i"]
        ax.plot(ticks, [row + 0.45] * len(ticks), "|", color="black", markersize=4)
    ax.set_yticks(range(len(lanes)))
    ax.set_yticklabels([names.get(t, f"slot {t}") for t in lanes])
    ax.set_ylim(len(lanes) - 0.4, -0.6)
    dropped = other.get("droppedEvents", 0)
    ax.set_title(f"tasks and collector ({dropped} earlier events dropped)" if dropped
                 else "tasks and collector", fontsize=10)
    for axis, name, key, label in ((heap, "heap free", "bytes", "heap free (bytes)"),
                                   (inst, "instances", "registered", "registered instances")):
        points = [(ms(e["ts"]), e["args"][key]) for e in events if e["name"] == name]
        if points:
            xs, ys = zip(*points)
            axis.step(xs, ys, where="post", linewidth=1)
        axis.set_ylabel(label, fontsize=8)
        axis.ticklabel_format(axis="y", style="plain", useOffset=False)
        axis.tick_params(labelsize=8)
    inst.set_xlabel("time (ms)")
    fig.tight_layout()
    fig.savefig(out, dpi=80)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("trace")
    p.add_argument("png")
    p.add_argument("--from", dest="start", type=float, default=None, metavar="MS")
    p.add_argument("--to", dest="end", type=float, default=None, metavar="MS")
    a = p.parse_args()
    events, names, other = load(a.trace)
    events, t0 = window(events, a.start, a.end)
    draw(events, names, other, t0, a.png)


if __name__ == "__main__":
    main()
