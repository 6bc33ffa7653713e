#!/usr/bin/env python3
"""Prints the Markdown table of `make bench` from the benchmarks' JSON files."""
import json
import sys

from figures import FIGURES, values


def medians(paths):
    """Median real time per benchmark name, from Google Benchmark JSON files."""
    found = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name", "median") != "median":
                continue
            found[b.get("run_name", b["name"])] = float(b["real_time"])
    return found


def cell(v):
    if v is None:
        return "n/a"
    return f"{v:.1f}" if v < 100 else f"{v:,.0f}"


def rows(found):
    for fig, ours, peer_name, peer, goal, sense in FIGURES:
        a, b = values(found, ours, peer, sense) or (None, None)
        ratio = None
        if a and b:
            ratio = b / a if sense == "ge" else a / b
        mark = ""
        if ratio is not None and goal is not None:
            met = ratio >= goal if sense == "ge" else ratio <= goal
            mark = f" ({'met' if met else 'missed'}: {'>=' if sense == 'ge' else '<='} {goal})"
        shown = "n/a" if ratio is None else f"{ratio:.2f}"
        yield f"| {fig} | {cell(a)} | {peer_name} | {cell(b)} | {shown}{mark} |"


def main():
    found = medians(sys.argv[1:])
    print("| figure | ours (ns) | peer | peer (ns) | ratio |")
    print("|---|---:|---|---:|---|")
    for line in rows(found):
        print(line)


if __name__ == "__main__":
    main()
