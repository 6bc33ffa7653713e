#!/usr/bin/env python3
"""Prints the Markdown table of `make bench` from the benchmarks' JSON files."""
import json
import sys

from figures import FIGURES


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


def growth(found, ours):
    """The figures of a growth row, each a time over its divisor; None if one is missing."""
    figures = [found.get(name) for name, _ in ours]
    if not all(figures):
        return None
    return [v / d for v, (_, d) in zip(figures, ours)]


def rows(found):
    for fig, ours, peer_name, peer, goal, sense in FIGURES:
        if sense == "growth":
            figures = growth(found, ours)
            ratio = max(figures) / min(figures) if figures else None
            shown_ours = " / ".join(cell(v) for v in figures) if figures else "n/a"
            yield row(fig, shown_ours, peer_name, "", ratio, goal, "le")
            continue
        a, b = found.get(ours), found.get(peer)
        ratio = None
        if a and b:
            ratio = a / b if sense == "le" else b / a
        yield row(fig, cell(a), peer_name, cell(b), ratio, goal, sense)


def row(fig, ours, peer_name, peer, ratio, goal, sense):
    mark = ""
    if ratio is not None and goal is not None:
        met = ratio <= goal if sense == "le" else ratio >= goal
        mark = f" ({'met' if met else 'missed'}: {'<=' if sense == 'le' else '>='} {goal})"
    shown = "n/a" if ratio is None else f"{ratio:.2f}"
    return f"| {fig} | {ours} | {peer_name} | {peer} | {shown}{mark} |"


def main():
    found = medians(sys.argv[1:])
    print("| figure | ours (ns) | peer | peer (ns) | ratio |")
    print("|---|---:|---|---:|---|")
    for line in rows(found):
        print(line)


if __name__ == "__main__":
    main()
