"""Elo intervals and the SPRT over game pairs, against figures worked by hand."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "match"))

from brevola_match import stats  # noqa: E402
from brevola_match.stats import Stats  # noqa: E402


def record(game, a_score):
    return {"game": game, "a_score": a_score, "loser": None if a_score == 0.5 else "B" if a_score else "A",
            "kind": "mate", "faults": {"A": {}, "B": {}}, "overrun": {"A": None, "B": None},
            "a_longest": 0.0, "a_lowest_clock": None}


class PairStatisticsTest(unittest.TestCase):
    def test_figures(self):
        # Pairs scoring 0, 0.5, 1, 1.5, 2 points: [0, 1, 3, 4, 2] (10 pairs).
        # Per game: mean (0.25 + 3 * 0.5 + 4 * 0.75 + 2) / 10 = 0.675;
        # variance (0.425^2 + 3 * 0.175^2 + 4 * 0.075^2 + 2 * 0.325^2) / 10 = 0.050625;
        # Elo -400 log10(1 / 0.675 - 1) = 126.97; standard error sqrt(0.050625 / 10)
        # = 0.071151, so 0.675 -/+ 1.96 * 0.071151 = 0.53555 .. 0.81445: 24.74 .. 256.97.
        n, mean, var = stats.pentanomial([0, 1, 3, 4, 2])
        self.assertEqual(n, 10)
        self.assertAlmostEqual(mean, 0.675)
        self.assertAlmostEqual(var, 0.050625)
        for got, want in zip(stats.elo_estimate_pairs([0, 1, 3, 4, 2]), (126.97, 24.74, 256.97)):
            self.assertAlmostEqual(got, want, places=2)
        # LLR = n (s1 - s0) (2 mean - s0 - s1) / (2 var) with s0 = 0.5, s1 = 0.514387 (10 Elo):
        # 10 * 0.014387 * 0.335613 / 0.10125 = 0.4769
        self.assertAlmostEqual(stats.sprt_llr_pairs([0, 1, 3, 4, 2], 0, 10), 0.4769, places=4)
        # [1, 2, 4, 8, 5]: mean 0.675, variance 1.5125 / 20 = 0.075625; elo0 = -5, elo1 = 5:
        # s0 = 0.492805, s1 = 0.507195: 20 * 0.014390 * 0.35 / 0.15125 = 0.6660
        self.assertAlmostEqual(stats.sprt_llr_pairs([1, 2, 4, 8, 5], -5, 5), 0.6660, places=4)
        # the trinomial estimate stays: 60 / 20 / 20 scores 70 %, +147.2
        self.assertAlmostEqual(stats.elo_estimate(60, 20, 20)[0], 147.19, places=2)

    def test_edges(self):
        self.assertEqual(stats.sprt_llr_pairs([0, 0, 0, 0, 0], 0, 5), 0.0)
        self.assertEqual(stats.sprt_llr_pairs([0, 0, 7, 0, 0], 0, 5), 0.0)    # no variance yet
        self.assertEqual(stats.elo_estimate_pairs([0, 0, 0, 0, 3])[0], float("inf"))
        lo, hi = stats.sprt_bounds(0.05, 0.05)
        self.assertAlmostEqual(lo, -2.944, places=3)
        self.assertAlmostEqual(hi, 2.944, places=3)
        self.assertEqual(stats.sprt_verdict([0, 0, 0, 30, 70], {"elo0": 0, "elo1": 5, "alpha": 0.05,
                                                                 "beta": 0.05})[3], "H1")

    def test_pairs_are_counted_when_both_games_end(self):
        s = Stats("A", "B")
        # games finish out of order; game 6 has no partner yet
        done = [s.add(record(g, score)) for g, score in
                [(1, 1), (0, 1), (3, 0.5), (6, 1), (2, 0), (5, 0.5), (4, 0.5)]]
        self.assertEqual(done, [False, True, False, False, True, False, True])
        self.assertEqual(s.penta, [0, 1, 1, 0, 1])
        self.assertEqual((s.w, s.d, s.l), (3, 3, 1))
        self.assertIn("Game pairs (A's points 0, 0.5, 1, 1.5, 2): 0 1 1 0 1  3 pairs", s.summary())


if __name__ == "__main__":
    unittest.main()
