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


def ratios(found):
    """(figure, ours, peer's name, peer, ratio, goal, sense) for every figure measured."""
    for fig, ours, peer_name, peer, goal, sense in FIGURES:
        a, b = found.get(ours), found.get(peer)
        ratio = None
        if a and b:
            ratio = a / b if sense == "le" else b / a
        yield fig, a, peer_name, b, ratio, goal, sense
    for fig, names, goal in GROWTH:
        values = [found.get(n) for n in names]
        if None in values or not values:
            yield "growth: " + fig, None, "largest over smallest", None, None, goal, "le"
            continue
        yield ("growth: " + fig, max(values), "largest over smallest", min(values),
               max(values) / min(values), goal, "le")


def verdict(ratio, goal, sense):
    if ratio is None or goal is None:
        return ""
    met = ratio <= goal if sense == "le" else ratio >= goal
    return f" ({'met' if met else 'missed'}: {'<=' if sense == 'le' else '>='} {goal})"


def rows(found):
    for fig, a, peer_name, b, ratio, goal, sense in ratios(found):
        shown = "n/a" if ratio is None else f"{ratio:.2f}"
        yield f"| {fig} | {cell(a)} | {peer_name} | {cell(b)} | {shown}{verdict(ratio, goal, sense)} |"


def main():
    found = medians(sys.argv[1:])
    print("| figure | ours (ns) | peer | peer (ns) | ratio |")
    print("|---|---:|---|---:|---|")
    for line in rows(found):
        print(line)


if __name__ == "__main__":
    main()
