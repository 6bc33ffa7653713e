#!/usr/bin/env python3
"""Prints the Markdown table of `make bench` from the benchmarks' JSON files."""
import json
import sys

from figures import FIGURES, GROWTH


def medians(paths):
    """Median real time per benchmark name, from Google Benchmark JSON files; per visit for a
    benchmark that counts its collector visits."""
    found = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name", "median") != "median":
                continue
            t = float(b["real_time"])
            if b.get("visits"):
                t /= float(b["visits"])
            found[b.get("run_name", b["name"])] = t
    return found


def cell(v):
    if v is None:
        return "n/a"
    return f"{v:.1f}" if v < 100 else f"{v:,.0f}"


def rows(found):
    for fig, ours, peer_name, peer, goal, sense in FIGURES:
        a, b = found.get(ours), found.get(peer)
        ratio = None
        if a and b:
            ratio = a / b if sense == "le" else b / a
        mark = ""
        if ratio is not None and goal is not None:
            met = ratio <= goal if sense == "le" else ratio >= goal
            mark = f" ({'met' if met else 'missed'}: {'<=' if sense == 'le' else '>='} {goal})"
        shown = "n/a" if ratio is None else f"{ratio:.2f}"
        yield f"| {fig} | {cell(a)} | {peer_name} | {cell(b)} | {shown}{mark} |"


def growth_rows(found):
    for fig, names, goal in GROWTH:
        values = [found.get(n) for n in names]
        ratio = smallest = None
        if None not in values:
            smallest = min(values)
            ratio = max(values) / smallest
        mark = "" if ratio is None else f" ({'met' if ratio <= goal else 'missed'}: <= {goal})"
        shown = "n/a" if ratio is None else f"{ratio:.2f}"
        ours = " / ".join(cell(v) for v in values)
        yield f"| {fig} | {ours} | its smallest case | {cell(smallest)} | {shown}{mark} |"


def main():
    found = medians(sys.argv[1:])
    print("| figure | ours (ns) | peer | peer (ns) | ratio |")
    print("|---|---:|---|---:|---|")
    for line in rows(found):
        print(line)
    for line in growth_rows(found):
        print(line)


if __name__ == "__main__":
    main()
