"""A run with --state stopped part-way and started again plays the missing
games only and ends with the summary of an uninterrupted run.  The games are
scripted: the result follows from the opening and the colours."""

import io
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "match"))

from brevola_match.cli import parse_args  # noqa: E402
from brevola_match.processes import EngineError  # noqa: E402
from brevola_match.runner import Match  # noqa: E402


class ScriptedMatch(Match):
    """No engines, no referee; `stop_at`: game number at which the run dies."""

    def __init__(self, args, stop_at=None):
        super().__init__(args, out=io.StringIO())
        self.stop_at = stop_at
        self.played = []

    def setup(self):
        return ["Alpha", "Beta"]

    def open_worker(self, wid):
        return None

    def close_worker(self, ctx):
        pass

    def play(self, ctx, i):
        if i == self.stop_at:
            raise SystemExit  # killed with this game in progress
        k, label, _, _ = self.opening(i)
        self.played.append((i, label))
        a_score = (1, 0.5, 0, 1, 1)[(k + i) % 5]
        return {"game": i, "opening": k, "a_white": i % 2 == 0, "result": "*", "reason": "scripted",
                "a_score": a_score, "loser": None if a_score == 0.5 else "B" if a_score else "A",
                "kind": "mate", "faults": {"A": {"extra bestmove": 1} if i % 3 else {}, "B": {}},
                "overrun": {"A": -0.01 * i, "B": None}, "a_longest": 0.1 * (i % 4),
                "a_lowest_clock": 5.0 - 0.1 * i}

    def final(self):
        text = self.out.getvalue()
        return text[text.index("Final result"):]


class ResumeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.tmp.name, "run.json")

    def tearDown(self):
        self.tmp.cleanup()

    def args(self, *extra):
        return parse_args(["--b-cmd", "beta", "--games", "14", "--openings-order", "random",
                           "--report-every", "0", "--sprt", "elo0=0", "elo1=50"] + list(extra))

    def test_resumed_run_matches_an_uninterrupted_one(self):
        whole = ScriptedMatch(self.args("--seed", "11"))
        self.assertEqual(whole.run(), 0)
        first = ScriptedMatch(self.args("--seed", "11", "--state", self.state), stop_at=9)
        first.run()
        with open(self.state) as f:
            self.assertEqual([g["game"] for g in json.load(f)["games"]], list(range(9)))
        # the seed comes back from the state file
        second = ScriptedMatch(self.args("--state", self.state))
        self.assertEqual(second.run(), 0)
        self.assertIn("Resuming from %s: 9 games already played" % self.state, second.out.getvalue())
        self.assertEqual(first.played + second.played, whole.played)
        self.assertEqual(second.final(), whole.final())
        # a finished run started again plays nothing more
        third = ScriptedMatch(self.args("--state", self.state))
        third.run()
        self.assertEqual(third.played, [])
        self.assertEqual(third.final(), whole.final())

    def test_other_settings_are_refused(self):
        ScriptedMatch(self.args("--seed", "11", "--state", self.state), stop_at=4).run()
        for extra, what in [(["--seed", "12"], "seed"), (["--tc", "5+0.05"], "tc"),
                            (["--b-cmd", "gamma"], "b_cmd"), (["--openings-order", "sequential"], "openings_order")]:
            with self.subTest(what=what):
                with self.assertRaisesRegex(EngineError, "other settings \\(%s\\)" % what):
                    ScriptedMatch(self.args("--state", self.state, *extra)).run()
        # more games is no other match
        more = ScriptedMatch(self.args("--state", self.state, "--games", "16"))
        more.run()
        self.assertEqual([i for i, _ in more.played], list(range(4, 16)))

    def test_broken_state_file_is_refused(self):
        with open(self.state, "w") as f:
            f.write('{"format": 1, "settings": ')
        with self.assertRaisesRegex(EngineError, "cannot read the state"):
            ScriptedMatch(self.args("--state", self.state)).run()


if __name__ == "__main__":
    unittest.main()
