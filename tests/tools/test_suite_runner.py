"""The test-suite runner: EPD lines to positions, the solved rules, and a run
against scripted engines."""

import io
import json
import os
import sys
import tempfile
import textwrap
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "match")
sys.path.insert(0, TOOLS)

import suite  # noqa: E402
from suite import EpdError, Search, judge_best, judge_mate, parse_epd_line, read_epd, split_operations  # noqa: E402

# White mates in 2: 1. Qb8+ Nxb8 2. Rd8#
MATE2 = "4kb1r/p2n1ppp/4q3/4p1B1/4P3/1Q6/PPP2PPP/2KR4 w k -"


def position(line):
    return parse_epd_line(line, "test")


class EpdTest(unittest.TestCase):
    def test_operations(self):
        cases = [
            ('bm Qg6; id "WAC.001";', [("bm", ["Qg6"]), ("id", ["WAC.001"])]),
            ("bm Qxa8 d6 dxe6 g3; id WAC.031;", [("bm", ["Qxa8", "d6", "dxe6", "g3"]), ("id", ["WAC.031"])]),
            ('c0 "Mate; then more"; dm 3;', [("c0", ["Mate; then more"]), ("dm", ["3"])]),
            ('id "";bm e4;', [("id", [""]), ("bm", ["e4"])]),
            ("", []),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                self.assertEqual(split_operations(text), want)

    def test_malformed_operations(self):
        for text in ('c0 "open;', "bm e4", "bm e4;;", 'id "a"b;', 'id a"b";'):
            with self.subTest(text=text):
                with self.assertRaises(EpdError):
                    split_operations(text)

    def test_moves_in_long_algebraic(self):
        # (EPD line, bm, am)
        cases = [
            ('2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id "WAC.001";', ["g3g6"], []),
            ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - bm O-O O-O-O; am Kf1;", ["e1g1", "e1c1"], ["e1f1"]),
            ("4k3/1P6/8/8/8/8/8/4K3 w - - bm b8=Q+ b8N;", ["b7b8q", "b7b8n"], []),
            ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 bm exd6;", ["e5d6"], []),
            ("3r3r/p4pk1/5Rp1/3q4/1p1P2RQ/5N2/P1P4P/2b4K w - - bm Rfxg6+;", ["f6g6"], []),
            ("1n2rr2/1pk3pp/pNn2p2/2N1p3/8/6P1/PP2PPKP/2RR4 w - - bm Nca4;", ["c5a4"], []),
            ("4k3/8/8/8/8/8/8/R3K2R w - - am Rd1; hmvc 12; fmvn 40;", [], ["a1d1"]),
        ]
        for line, bm, am in cases:
            with self.subTest(line=line):
                p = position(line)
                self.assertEqual((p.bm, p.am), (bm, am))
        self.assertEqual(position("4k3/8/8/8/8/8/8/R3K2R w - - am Rd1; hmvc 12; fmvn 40;").fen,
                         "4k3/8/8/8/8/8/8/R3K2R w - - 12 40")

    def test_refused_lines(self):
        # (EPD line, part of the message)
        cases = [
            ("4k3/8/8/8/8/8/8/4K3 w -", "fewer than four"),
            ("4k3/8/8/8/8/8/8/4K2 w - - bm Kd1;", "not 8 squares"),
            ("4k3/8/8/8/8/8/8/4K3/8 w - - bm Kd1;", "not 8 ranks"),
            ("4k3/8/8/8/8/8/8/4K3 x - - bm Kd1;", "side to move"),
            ("4k3/8/8/8/8/8/8/4K3 w KK - bm Kd1;", "castling rights"),
            ("4k3/8/8/8/8/8/8/4K3 w K - bm Kd1;", "castling right K"),
            ("4k3/8/8/8/8/8/8/4K3 w - e6 bm Kd1;", "en passant"),
            ("4k3/8/8/8/8/8/8/4KK2 w - - bm Kd1;", "2 kings"),
            ("P3k3/8/8/8/8/8/8/4K3 w - - bm Kd1;", "first or last rank"),
            ("k7/8/1Q6/8/8/8/8/4K3 b - - bm Ka7;", "has no legal move"),
            ("R3k3/8/8/8/8/8/8/4K3 w - - bm Kd1;", "not to move is in check"),
            ("4k3/8/8/8/8/8/8/4K3 w - - bm Ke3;", "illegal move"),
            ("4k3/8/8/8/8/8/4K3/R6R w - - bm Rd1;", "ambiguous"),
            ("4k3/8/8/8/8/8/8/4K3 w - - id x;", "no bm, am or dm"),
            ("4k3/8/8/8/8/8/8/4K3 w - - dm 0;", "dm needs one number"),
            ("4k3/8/8/8/8/8/8/4K3 w - - bm;", "bm without a move"),
            ("4k3/8/8/8/8/8/8/4K3 w - - bm Kd1; bm Kf1;", "given twice"),
        ]
        for line, message in cases:
            with self.subTest(line=line):
                with self.assertRaisesRegex(EpdError, message):
                    position(line)

    def test_read_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.epd")
            with open(path, "w") as f:
                f.write("# a comment\n\n%s dm 2; id a;\n4k3/8/8/8/8/8/8/4K3 w - - bm Kd1; id a;\n" % MATE2)
            with self.assertRaisesRegex(EpdError, r"t.epd:4: id a already used at line 3"):
                read_epd(path)

    def test_committed_suites(self):
        here = os.path.join(TOOLS, "..", "data", "suites")
        wac = read_epd(os.path.join(here, "wac.epd"))
        self.assertEqual([p.id for p in wac], ["WAC.%03d" % n for n in range(1, 301)])
        self.assertTrue(all(p.bm and p.dm is None for p in wac))
        mates = read_epd(os.path.join(here, "mates.epd"))
        self.assertEqual(len(mates), 76)
        self.assertEqual(sorted({p.dm for p in mates}), [2, 3, 4, 5, 6])


class JudgeTest(unittest.TestCase):
    def test_best_move(self):
        # (bm, am, engine move, solved, note)
        cases = [
            ("bm Qb8+;", "g5e7", False, ""),
            ("bm Qb8+;", "b3b8", True, ""),
            ("bm Qb8+ Qb5+;", "b3b5", True, ""),
            ("am Qxb7;", "b3b5", True, ""),
            ("am Qxb7;", "b3b7", False, "a move to avoid"),
            ("bm Qb8+ Qxb7; am Qxb7;", "b3b7", False, "a move to avoid"),
            ("bm Qb8+;", "b3b9", False, "illegal move"),
            ("bm Qb8+;", None, False, "no move"),
        ]
        for ops, move, solved, note in cases:
            with self.subTest(ops=ops, move=move):
                self.assertEqual(judge_best(position("%s %s" % (MATE2, ops)), move), (solved, note))

    def test_mate(self):
        # (dm, exact, score, pv, engine move, solved, note)
        full = ["b3b8", "d7b8", "d1d8"]
        cases = [
            (2, False, ("mate", 2), full, "b3b8", True, ""),
            (3, False, ("mate", 2), full, "b3b8", True, ""),
            (3, True, ("mate", 2), full, "b3b8", False, "mate in 2"),
            (2, False, ("mate", 3), full, "b3b8", False, "mate in 3"),
            (2, False, ("mate", 2), full[:2], "b3b8", True, "line cut short"),
            (2, False, ("mate", 1), ["b3b8"], "b3b8", False, "does not mate"),
            (2, False, ("mate", 2), ["b3b8", "d7b8", "d1d7"], "b3b8", False, "does not mate"),
            (2, False, ("mate", 2), ["b3b8", "e8e7", "d1d8"], "b3b8", False, "illegal move e8e7"),
            (2, False, ("mate", 2), full, "d1d7", False, "not the first of the mating line"),
            (2, False, ("mate", 2), [], "b3b8", False, "no line"),
            (2, False, ("mate", -2), full, "b3b8", False, "no mate found"),
            (2, False, ("cp", 900), full, "b3b8", False, "no mate found"),
            (2, False, None, [], "b3b8", False, "no mate found"),
            (2, False, ("mate", 2), full, "b3b9", False, "illegal move"),
            (2, False, ("mate", 2), full, None, False, "no move"),
        ]
        for dm, exact, score, pv, move, solved, note in cases:
            with self.subTest(dm=dm, score=score, pv=pv, move=move):
                s = Search()
                s.score, s.pv, s.bestmove = score, pv, move
                got = judge_mate(position("%s dm %d;" % (MATE2, dm)), s, exact)
                self.assertEqual(got[0], solved)
                self.assertIn(note, got[1])

    def test_info_lines(self):
        s = Search()
        for line in ["info depth 3 score cp 40 nodes 10 pv e2e4 e7e5",
                     "info depth 4 score mate 2 nodes 99 pv b3b8 d7b8 d1d8",
                     "info depth 5 score mate 3 lowerbound pv g5e7",
                     "info depth 5 currmove g5e7 currmovenumber 3",
                     "info string mate soon"]:
            s.read_info(line)
        self.assertEqual((s.score, s.pv, s.depth), (("mate", 2), ["b3b8", "d7b8", "d1d8"], "4"))


FAKE_ENGINE = textwrap.dedent("""\
    import json, sys
    plan = json.load(open(sys.argv[1]))
    board = None
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        if w[0] == "uci":
            print("id name Scripted")
            print("uciok")
        elif w[0] == "isready":
            print("readyok")
        elif w[0] == "position":
            board = w[2]
        elif w[0] == "go":
            step = plan[board]
            if " ".join(w) != step.get("go", " ".join(w)):
                sys.exit(4)
            for info in step.get("info", []):
                print(info)
            if step["answer"] == "exit":
                sys.exit(3)
            if step["answer"] == "go":
                print("bestmove " + step["move"])
        elif w[0] == "stop":
            step = plan[board]
            if step["answer"] == "stop":
                print("bestmove " + step["move"])
        elif w[0] == "quit":
            break
        sys.stdout.flush()
""")


class RunTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        margin, grace = suite.UciEngine.MARGIN, suite.UciEngine.GRACE
        suite.UciEngine.MARGIN, suite.UciEngine.GRACE = 0.2, 0.5

        def restore():
            suite.UciEngine.MARGIN, suite.UciEngine.GRACE = margin, grace
        self.addCleanup(restore)

    def file(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run_suite(self, lines, plan, *extra):
        engine = self.file("engine.py", FAKE_ENGINE)
        plan_path = self.file("plan.json", json.dumps(plan))
        epd = self.file("t.epd", "".join(line + "\n" for line in lines))
        out = io.StringIO()
        status = suite.main([epd, "--engine", "%s %s %s" % (sys.executable, engine, plan_path),
                             "--movetime", "10", "--mate-cap", "0.3"] + list(extra), out=out)
        return status, out.getvalue()

    def test_solved_and_faults(self):
        boards = ["2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1",
                  "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN",
                  "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4",
                  "7k/p7/1R5K/6r1/6p1/6P1/8/8",
                  MATE2.split()[0]]
        lines = ['%s w - - bm Qg6; id "on-go";' % boards[0],
                 '%s w - - bm Rg3; id "after-stop";' % boards[1],
                 '%s w - - bm Qxh7+; id "silent";' % boards[2],
                 '%s w - - bm Rb7; id "crash";' % boards[3],
                 '%s dm 2; id "mate";' % MATE2]
        plan = {boards[0]: {"answer": "go", "move": "g3g6"},
                boards[1]: {"answer": "stop", "move": "e3g3"},
                boards[2]: {"answer": "never"},
                boards[3]: {"answer": "exit"},
                boards[4]: {"answer": "go", "move": "b3b8",
                            "info": ["info depth 3 score mate 2 pv b3b8 d7b8 d1d8"]}}
        status, text = self.run_suite(lines, plan)
        self.assertEqual(status, 0, text)
        self.assertIn("Scripted, 5 positions", text)
        self.assertRegex(text, r"silent +- +unsolved .*\[no bestmove\]")
        self.assertRegex(text, r"crash +- +unsolved .*\[engine exited\]")
        self.assertIn("solved 3 of 5", text)
        self.assertIn("mate in 2: 1 of 1", text)
        self.assertIn("unsolved: silent crash", text)

    def test_node_limit(self):
        board = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1"
        plan = {board: {"answer": "go", "move": "g3g6", "go": "go nodes 5000"}}
        status, text = self.run_suite(['%s w - - bm Qg6; id "n";' % board], plan, "--nodes", "5000")
        self.assertEqual(status, 0, text)
        self.assertIn("5000 nodes a best-move position", text)
        self.assertIn("solved 1 of 1", text)
        with self.assertRaises(SystemExit):
            self.run_suite(['%s w - - bm Qg6;' % board], plan, "--nodes", "0")

    def test_refusals(self):
        status, _ = self.run_suite(["4k3/8/8/8/8/8/8/4K3 w - - bm Ke3;"], {})
        self.assertEqual(status, 2)
        with self.assertRaises(SystemExit):
            self.run_suite(["%s dm 2;" % MATE2], {}, "--jobs", "2")
        epd = self.file("one.epd", "%s dm 2;\n" % MATE2)
        self.assertEqual(suite.main([epd, "--engine", os.path.join(self.dir.name, "missing")],
                                    out=io.StringIO()), 1)


if __name__ == "__main__":
    unittest.main()
