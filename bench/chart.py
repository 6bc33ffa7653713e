#!/usr/bin/env python3
"""Draws every figure's ratio on one logarithmic panel, its goal beside it: chart.py OUT.png JSON..."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402

from report import medians, ratios  # noqa: E402


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    shown = [(fig + " vs " + peer, r, goal, sense)
             for fig, _, peer, _, r, goal, sense in ratios(medians(paths)) if r is not None]
    fig, ax = plt.subplots(figsize=(10, 0.34 * len(shown) + 1.4))
    ys = list(range(len(shown)))[::-1]
    for y, (label, r, goal, sense) in zip(ys, shown):
        met = goal is None or (r <= goal if sense == "le" else r >= goal)
        # Bars grow from 1.0, the peer's own figure, so each reads as better or worse at once.
        ax.barh(y, r - 1.0, left=1.0, color="#4f9a55" if met else "#c0504d", height=0.6)
        ax.text(r, y, f" {r:.2f}", va="center", fontsize=7)
        if goal is not None:
            # The goal as a bar-high tick: a time ratio must stay left of it, a rate ratio right.
            ax.plot([goal, goal], [y - 0.4, y + 0.4], color="black", lw=1.6)
            ax.text(goal, y + 0.32, ("<=" if sense == "le" else ">=") + f"{goal:g}",
                    fontsize=6, ha="center", va="bottom")
    ax.set_xscale("log")
    values = [r for _, r, _, _ in shown] + [g for _, _, g, _ in shown if g is not None]
    lo, hi = min(values + [1.0]), max(values + [1.0])
    ax.xaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: f"{v:g}"))
    ax.axvline(1.0, color="grey", lw=0.6, ls="--")
    ax.set_yticks(ys, [s[0] for s in shown], fontsize=7)
    ax.tick_params(axis="x", labelsize=7)
    ax.set_xlabel("ratio ours / peer (log scale; rates: ours / peer of passes per second)", fontsize=8)
    ticks = [t for t in (0.1, 0.2, 0.3, 0.5, 1, 2, 3, 5, 10, 20) if lo / 1.2 <= t <= hi * 1.2]
    ax.set_xticks(ticks, [f"{t:g}" for t in ticks])
    ax.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
    fig.suptitle("make bench: each figure's ratio (green: goal met), its goal a black tick",
                 fontsize=9)
    fig.tight_layout()
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
