#!/usr/bin/env python3
"""Draws every figure's ratio on one logarithmic panel, its goals beside it:
chart.py OUT.png RESULTS_DIR

Each bar is the median ratio of the rounds, its whisker their lowest and highest."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

from report import load, met, rows  # noqa: E402


def goal_as_ratio(row, goal):
    """Where a goal stands on the ratio axis: one on our own figure is read against the peer's."""
    if row.sense == "abs_le":
        return goal / row.peer.median if row.peer else None
    return goal


def main():
    out, results = sys.argv[1], sys.argv[2]
    shown = [r for r in rows(load(results)) if r.ratio is not None and not r.missing]
    fig, ax = plt.subplots(figsize=(10, 0.34 * len(shown) + 1.4))
    ys = list(range(len(shown)))[::-1]
    values = [1.0]
    for y, row in zip(ys, shown):
        r = row.ratio
        good = all(met(row, g) is not False for g in row.goals)
        # Bars grow from 1.0, the peer's own figure, so each reads as better or worse at once.
        ax.barh(y, r.median - 1.0, left=1.0, color="#4f9a55" if good else "#c0504d", height=0.6)
        if r.hi > r.lo:
            ax.plot([r.lo, r.hi], [y, y], color="black", lw=0.8)
        ax.text(max(r.median, r.hi), y, f" {r.median:.2f}", va="center", fontsize=7)
        values += [r.lo, r.hi]
        for g in row.goals:
            at = goal_as_ratio(row, g)
            if at is None:
                continue
            values.append(at)
            # The goal as a bar-high tick: a time ratio must stay left of it, a rate ratio right.
            ax.plot([at, at], [y - 0.4, y + 0.4], color="black", lw=1.6)
            ax.text(at, y + 0.32, (">=" if row.sense == "ge" else "<=") + f"{at:.3g}",
                    fontsize=6, ha="center", va="bottom")
    ax.set_xscale("log")
    lo, hi = min(values), max(values)
    ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    ax.axvline(1.0, color="grey", lw=0.6, ls="--")
    ax.set_yticks(ys, [f"{r.figure} vs {r.peer_name}" for r in shown], fontsize=7)
    ax.tick_params(axis="x", labelsize=7)
    ax.set_xlabel("ratio ours / peer, log scale; whiskers: lowest-highest round", fontsize=8)
    ticks = [t for t in (0.1, 0.2, 0.3, 0.5, 1, 2, 3, 5, 10, 20) if lo / 1.2 <= t <= hi * 1.2]
    ax.set_xticks(ticks, [f"{t:g}" for t in ticks])
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    fig.suptitle("make bench: each figure's median ratio, of passes per second for rates "
                 "(green: goals met), its goals black ticks", fontsize=9)
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
