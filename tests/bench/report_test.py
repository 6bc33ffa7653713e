#!/usr/bin/env python3
"""bench/report.py: medians and spreads of the rounds, ratios within a round, verdicts from
the median only, rows of missing peers, exact counts."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "bench"))
import report  # noqa: E402


def row(rounds, figure, peer_name):
    return next(r for r in report.rows(rounds) if r.figure.startswith(figure)
                and r.peer_name == peer_name)


OBJC = "Objective-C message send, GNU runtime"
LUA_DEMO = "Lua 5.4 program, two coroutines, same lines"


class Rounds(unittest.TestCase):
    def test_ratio_is_taken_within_each_round(self):
        # Medians alone would say 1 / 10; each round's own pair says 1 in four rounds of five.
        ours, peer = [1, 1, 1, 10, 10], [1, 1, 10, 10, 10]
        rounds = [{"BM_OwnDispatch": a, "BM_PeerObjcSend": b} for a, b in zip(ours, peer)]
        r = row(rounds, "1 own", OBJC)
        self.assertEqual((r.ours.median, r.ours.lo, r.ours.hi), (1, 1, 10))
        self.assertEqual(r.peer.median, 10)
        self.assertEqual((r.ratio.median, r.ratio.lo, r.ratio.hi), (1, 0.1, 1))

    def test_verdict_from_the_median_not_the_best_round(self):
        cases = [  # (ours per round against a peer of 1.0, goal <= 0.6 met?)
            ([0.5, 0.9, 0.9, 0.9, 0.9], False),
            ([0.5, 0.5, 0.6, 0.9, 0.9], True),
            ([0.9, 0.9, 0.61, 0.5, 0.5], False),
        ]
        for ours, want in cases:
            rounds = [{"BM_OwnDispatch": a, "BM_PeerObjcSend": 1.0} for a in ours]
            r = row(rounds, "1 own", OBJC)
            self.assertEqual(report.met(r, 0.6), want, ours)
            self.assertIn("met: <= 0.6" if want else "missed: <= 0.6", report.line(r))

    def test_a_rate_ratio_is_the_peer_time_over_ours(self):
        rounds = [{"BM_Demo": 1000.0, "BM_PeerLuaDemo": 1500.0}] * 5
        r = row(rounds, "8 demo, ns", LUA_DEMO)
        self.assertAlmostEqual(r.ratio.median, 1.5)
        self.assertTrue(report.met(r, 1.4))

    def test_each_goal_of_a_row_gets_its_verdict(self):
        rounds = [{"BM_Demo": 1000.0, "BM_PeerDemo": 400.0}] * 5
        line = report.line(row(rounds, "8 demo, ns", "Boost.Fiber program, same lines"))
        self.assertIn("(met: >= 0.35; missed: >= 0.5)", line)

    def test_a_missing_peer_names_its_package(self):
        rounds = [{"BM_OwnDispatch": 2.0}] * 5
        line = report.line(row(rounds, "1 own", OBJC))
        self.assertIn("not measured: needs gobjc", line)
        self.assertNotIn("met", line)


class Exact(unittest.TestCase):
    def test_instructions_judged_on_ours_and_shown_exact(self):
        rounds = [{"InstrDemo": 11_000.0, "InstrPeerDemo": 4_000.0}] * 5
        r = row(rounds, "8b instructions", "Boost.Fiber program, same lines")
        self.assertTrue(report.met(r, 12_000))
        self.assertEqual(report.line(r).count("(exact)"), 3)
        rounds = [{"InstrDemo": 12_001.0, "InstrPeerDemo": 4_000.0}] * 5
        r = row(rounds, "8b instructions", "Boost.Fiber program, same lines")
        self.assertIn("missed: ours <= 12,000", report.line(r))


class Load(unittest.TestCase):
    def test_rounds_from_folders_and_exact_counts_beside_them(self):
        def bench(name, t, aggregate=None, visits=None):
            b = {"name": name, "run_name": name, "real_time": t, "time_unit": "ns",
                 "run_type": "aggregate" if aggregate else "iteration"}
            if aggregate:
                b["aggregate_name"] = aggregate
            if visits:
                b["visits"] = visits
            return b

        with tempfile.TemporaryDirectory() as d:
            for i in (1, 2):
                os.mkdir(os.path.join(d, f"round-{i}"))
                with open(os.path.join(d, f"round-{i}", "core.json"), "w") as f:
                    json.dump({"benchmarks": [
                        bench("BM_OwnDispatch", 9.0 * i, "mean"),
                        bench("BM_OwnDispatch", 2.0 * i, "median"),
                        bench("BM_GrowthVisit/1000", 30.0 * i, "median", visits=10)]}, f)
                with open(os.path.join(d, f"round-{i}", "demo.json"), "w") as f:
                    json.dump({"benchmarks": [bench("BM_Demo", 1000.0 * i)]}, f)
            with open(os.path.join(d, "instr.json"), "w") as f:
                json.dump({"benchmarks": [bench("InstrDemo", 17_000.0)]}, f)
            rounds = report.load(d)
        self.assertEqual(rounds, [
            {"BM_OwnDispatch": 2.0, "BM_GrowthVisit/1000": 3.0, "BM_Demo": 1000.0,
             "InstrDemo": 17_000.0},
            {"BM_OwnDispatch": 4.0, "BM_GrowthVisit/1000": 6.0, "BM_Demo": 2000.0,
             "InstrDemo": 17_000.0},
        ])


if __name__ == "__main__":
    unittest.main()
