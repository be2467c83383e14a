"""The opening readers: the tool's list, EPD, PGN with SAN, and the order."""

import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "match"))

from brevola_match.board import START_FEN, Board, insufficient_material  # noqa: E402
from brevola_match.openings import opening_order, read_epd, read_list, read_pgn  # noqa: E402


class SanTest(unittest.TestCase):
    def test_moves(self):
        # (FEN, SAN, long algebraic)
        cases = [
            (START_FEN, "Nf3", "g1f3"),
            (START_FEN, "e4!?", "e2e4"),
            (START_FEN, "e2e4", "e2e4"),             # long algebraic is taken too
            (START_FEN, "g1f3", "g1f3"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"),
            ("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0-0", "e1c1"),
            ("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O+", "e8c8"),
            ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8=Q+", "b7b8q"),
            ("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b8N", "b7b8n"),
            ("2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "bxc8=R#", "b7c8r"),
            ("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"),     # en passant
            ("4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "Rad1", "a1d1"),       # file
            ("4k3/8/8/8/8/R7/8/R3K3 w - - 0 1", "R3a2", "a3a2"),       # rank
            ("4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", "Qa3b2", "a3b2"),    # square
            ("4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "Rd1", "a1d1"),        # the king blocks the other rook
        ]
        for fen, san, want in cases:
            with self.subTest(san=san, fen=fen):
                self.assertEqual(Board.uci(Board(fen).parse_san(san)), want)

    def test_refused(self):
        cases = [
            (START_FEN, "Nd2"),                                   # own piece there
            (START_FEN, "e5"),
            (START_FEN, "O-O"),
            ("4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "Rd1"),           # ambiguous
            ("4k3/8/8/8/8/2N3N1/8/4K3 w - - 0 1", "Ne4"),         # ambiguous
            ("r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "O-O"),    # through an attacked square
            ("4k3/8/8/8/8/8/8/4K3 w - - 0 1", "xyz"),
        ]
        for fen, san in cases:
            with self.subTest(san=san, fen=fen):
                self.assertRaises(ValueError, Board(fen).parse_san, san)

    def test_pinned_piece_needs_no_disambiguation(self):
        # the knight on e2 is pinned by the rook on e8: Nc3 can only be the b1 knight
        b = Board("4r1k1/8/8/8/8/8/4N3/1N2K3 w - - 0 1")
        self.assertEqual(Board.uci(b.parse_san("Nc3")), "b1c3")

    def test_push_keeps_the_fen_fields(self):
        b = Board("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 10")
        for mv in ("a1a8", "e8d7", "e1g1"):
            b.push(b.parse_san(mv))
        self.assertEqual(b.fen(), "R6r/3k4/8/8/8/8/8/5RK1 b - - 2 11")
        b = Board()
        b.push(b.parse_san("e4"))
        self.assertEqual(b.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1")


class ReadersTest(unittest.TestCase):
    def test_list(self):
        text = "# comment\n\ne2e4 e7e5   # open\nfen 8/8/8/4k3/8/8/4K3/4R3 w - - 0 1 moves e1e2\n"
        self.assertEqual(read_list(text), [
            ("line 3", START_FEN, ["e2e4", "e7e5"]),
            ("line 4", "8/8/8/4k3/8/8/4K3/4R3 w - - 0 1", ["e1e2"])])

    def test_epd(self):
        text = ('rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 bm e5; id "a";\n'
                "\n# a comment\n"
                "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 17\n"
                "4k3/8/8/8/8/8/8/4K3 w - -\n")
        self.assertEqual(read_epd(text), [
            ("line 1", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", []),
            ("line 4", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 17", []),
            ("line 5", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", [])])
        self.assertRaises(ValueError, read_epd, "8/8/8 w\n")

    def test_pgn(self):
        text = r'''% a note line
[Event "Openings \"A\""]
[Site "?"]

1. e4 {best by test} e5 (1... c5 2. Nf3 (2. c3) d6) 2. Nf3 $1 Nc6 3. Bb5 a6?! ; to the end
4. Ba4 Nf6 5. O-O 1-0

[FEN "4k3/1P6/8/3pP3/8/8/8/4K2R w K d6 0 1"]
[SetUp "1"]
1. exd6 e.p. Kd7 2. b8=Q Ke6 3. O-O *
1.d4 d5 2.c4 *
'''
        self.assertEqual(read_pgn(text), [
            ("game 1", START_FEN, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1".split()),
            ("game 2", "4k3/1P6/8/3pP3/8/8/8/4K2R w K d6 0 1", "e5d6 e8d7 b7b8q d7e6 e1g1".split()),
            ("game 3", START_FEN, "d2d4 d7d5 c2c4".split())])

    def test_pgn_errors_name_the_game_and_ply(self):
        with self.assertRaisesRegex(ValueError, "game 2, ply 3: illegal move: Nf6"):
            read_pgn("1. e4 e5 *\n\n1. d4 d5 2. Nf6 *\n")

    def test_order(self):
        self.assertEqual(opening_order(5, "sequential", 7), [0, 1, 2, 3, 4])
        a = opening_order(40, "random", 7)
        self.assertEqual(a, opening_order(40, "random", 7))
        self.assertNotEqual(a, opening_order(40, "random", 8))
        self.assertEqual(sorted(a), list(range(40)))

    def test_insufficient_material(self):
        for placement, want in [("8/8/8/4k3/8/8/4K3/8", True),
                                ("8/8/8/4k3/8/8/4K3/4B3", True),
                                ("8/8/8/4k3/8/8/4K3/4n3", True),
                                ("8/8/8/4k3/8/8/4K3/3NN3", False),
                                ("8/8/8/4k3/8/8/4K3/4P3", False),
                                ("8/8/3b4/4k3/8/8/4K3/4B3", True),    # d6 and e1 both dark
                                ("8/8/2b5/4k3/8/8/4K3/4B3", False),   # c6 light, e1 dark
                                ("8/8/2B5/4k3/8/8/4K3/4B3", False)]:  # two bishops of one side
            with self.subTest(placement=placement):
                self.assertEqual(insufficient_material(placement + " w - - 0 1"), want)


if __name__ == "__main__":
    unittest.main()
