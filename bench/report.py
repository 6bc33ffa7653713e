#!/usr/bin/env python3
"""Prints the Markdown table of `make bench`: report.py RESULTS_DIR

RESULTS_DIR holds one folder per round (round-1, round-2, ...) of the
benchmarks' JSON files, and beside them the JSON of the counts that repeat
exactly (instructions). Each round gives one value per figure, the median
of that round's repetitions; the table shows the median of the rounds and
their spread (lowest-highest). A ratio is taken within each round, ours
against the peer measured beside it, and a goal is met only when the
median of those ratios meets it.
"""
import glob
import json
import os
import statistics
import sys
from dataclasses import dataclass

from figures import EXACT, FIGURES, GROWTH, NEEDS


def values(paths):
    """One value per benchmark name from Google Benchmark JSON files: the median
    aggregate where there is one, else the median of the runs; per visit for a
    benchmark that counts its collector visits."""
    medians, runs = {}, {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("error_occurred"):
                continue
            t = float(b["real_time"])
            if b.get("visits"):
                t /= float(b["visits"])
            name = b.get("run_name", b["name"])
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = t
            else:
                runs.setdefault(name, []).append(t)
    found = {name: statistics.median(ts) for name, ts in runs.items()}
    found.update(medians)
    return found


def load(results):
    """The values of each round; the exact counts join every round."""
    exact = values(sorted(glob.glob(os.path.join(results, "*.json"))))
    rounds = []
    for d in sorted(glob.glob(os.path.join(results, "round-*"))):
        r = values(sorted(glob.glob(os.path.join(d, "*.json"))))
        r.update(exact)
        rounds.append(r)
    return rounds


@dataclass
class Spread:
    median: float
    lo: float
    hi: float

    @staticmethod
    def of(xs):
        xs = [x for x in xs if x is not None]
        return Spread(statistics.median(xs), min(xs), max(xs)) if xs else None


@dataclass
class Row:
    figure: str
    ours: Spread
    peer_name: str
    peer: Spread
    ratio: Spread
    goals: tuple
    sense: str
    exact: bool = False
    missing: str = ""  # the package whose absence left a figure unmeasured


def goals_of(goal):
    if goal is None:
        return ()
    return goal if isinstance(goal, tuple) else (goal,)


def ratio(a, b, sense):
    if not a or not b:
        return None
    return b / a if sense == "ge" else a / b


def rows(rounds):
    """A Row for every figure, in the table's order."""
    for fig, ours, peer_name, peer, goal, sense in FIGURES:
        a = [r.get(ours) for r in rounds]
        b = [r.get(peer) for r in rounds]
        missing = next((NEEDS[n] for n, xs in ((ours, a), (peer, b))
                        if n in NEEDS and all(x is None for x in xs)), "")
        yield Row(fig, Spread.of(a), peer_name, Spread.of(b),
                  Spread.of([ratio(x, y, sense) for x, y in zip(a, b)]), goals_of(goal), sense,
                  exact=ours in EXACT and peer in EXACT, missing=missing)
    for fig, names, goal in GROWTH:
        hi, lo, rs = [], [], []
        for r in rounds:
            vs = [r.get(n) for n in names]
            if None in vs:
                continue
            hi.append(max(vs))
            lo.append(min(vs))
            rs.append(max(vs) / min(vs))
        yield Row("growth: " + fig, Spread.of(hi), "largest over smallest", Spread.of(lo),
                  Spread.of(rs), goals_of(goal), "le")


def met(row, goal):
    """Whether the median meets a goal, or None where it was not measured."""
    if row.sense == "abs_le":
        return None if row.ours is None else row.ours.median <= goal
    if row.ratio is None:
        return None
    return row.ratio.median <= goal if row.sense == "le" else row.ratio.median >= goal


def number(v):
    if v < 10:
        return f"{v:.2f}"
    return f"{v:.1f}" if v < 100 else f"{v:,.0f}"


def cell(s, exact=False, fmt=number):
    if s is None:
        return "n/a"
    if exact:
        return f"{fmt(s.median)} (exact)"
    return f"{fmt(s.median)} ({fmt(s.lo)}-{fmt(s.hi)})"


def verdict(row):
    said = []
    for goal in row.goals:
        m = met(row, goal)
        if m is None:
            continue
        if row.sense == "abs_le":
            said.append(f"{'met' if m else 'missed'}: ours <= {goal:,}")
        else:
            said.append(f"{'met' if m else 'missed'}: {'<=' if row.sense == 'le' else '>='} {goal}")
    return f" ({'; '.join(said)})" if said else ""


def line(row):
    if row.missing:
        why = f"not measured: needs {row.missing} (scripts/setup.sh bench)"
        return f"| {row.figure} | {cell(row.ours)} | {row.peer_name} | {cell(row.peer)} | {why} |"
    ratio_cell = cell(row.ratio, row.exact, lambda v: f"{v:.2f}")
    return (f"| {row.figure} | {cell(row.ours, row.exact)} | {row.peer_name} | "
            f"{cell(row.peer, row.exact)} | {ratio_cell}{verdict(row)} |")


def main():
    rounds = load(sys.argv[1])
    print(f"{len(rounds)} interleaved rounds; times in ns unless the figure names its unit.\n")
    print("| figure | ours: median (lowest-highest) | peer | peer: median (lowest-highest) "
          "| ratio ours / peer: median (lowest-highest) |")
    print("|---|---:|---|---:|---|")
    for row in rows(rounds):
        print(line(row))


if __name__ == "__main__":
    main()
