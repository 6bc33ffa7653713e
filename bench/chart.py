#!/usr/bin/env python3
"""Draws ours beside the peer for each figure: chart.py OUT.png JSON..."""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from figures import FIGURES, values  # noqa: E402
from report import medians  # noqa: E402


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    found = medians(paths)
    pairs = [(fig + "\nvs " + peer_name, *v)
             for fig, ours, peer_name, peer, _, sense in FIGURES
             if (v := values(found, ours, peer, sense))]
    fig, axes = plt.subplots(len(pairs), 1, figsize=(9, 1.25 * len(pairs) + 0.6))
    for ax, (label, a, b) in zip(axes, pairs):
        ax.barh([1, 0], [a, b], color=["#c0504d", "#4f81bd"], height=0.7)
        ax.set_yticks([1, 0], ["ours", "peer"], fontsize=8)
        ax.set_title(label, fontsize=8, loc="left")
        ax.tick_params(axis="x", labelsize=7)
        for y, v in ((1, a), (0, b)):
            ax.text(v, y, f" {v:,.1f}", va="center", fontsize=7)
        ax.set_xlim(0, max(a, b) * 1.25)
    fig.suptitle("ours beside the peer, median of repetitions (ns; kB for memory)", fontsize=10)
    fig.tight_layout(rect=(0, 0, 1, 0.985))
    fig.savefig(out, dpi=110)


if __name__ == "__main__":
    main()
