"""The referee: a Stockfish process asked about positions, never about moves
to play (`d` for the FEN and the checkers, `go perft 1` for the legal moves),
and its record of one game."""

import shlex
import time

from .board import insufficient_material
from .processes import EOF, EngineError, Process

class Referee:
    """A Stockfish process asked about positions, never about moves to play."""

    def __init__(self, cmd, iolog, label="referee"):
        self.proc = Process(shlex.split(cmd), label, iolog)
        self.proc.send("uci")
        self._wait_for(lambda l: l == "uciok", 10, "uciok")
        self.proc.send("setoption name Threads value 1")
        self.proc.send("setoption name Hash value 1")
        self.proc.send("isready")
        self._wait_for(lambda l: l == "readyok", 10, "readyok")

    def _wait_for(self, pred, timeout, what, collect=None):
        """Read until a line matches `pred` and return it; earlier lines go to `collect`."""
        deadline = time.monotonic() + timeout
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None or line is EOF:
                raise EngineError("referee: no %s" % what)
            if pred(line):
                return line
            if collect is not None:
                collect.append(line)

    def query(self, startfen, moves):
        """(fen, in_check, legal moves) of the position after `moves`."""
        self.proc.send("position fen %s%s" % (startfen, " moves " + " ".join(moves) if moves else ""))
        self.proc.send("d")
        fen = None
        lines = []
        checkers_line = self._wait_for(lambda l: l.startswith("Checkers:"), 10, "Checkers line", lines)
        for l in lines:
            if l.startswith("Fen:"):
                fen = l[4:].strip()
        if fen is None:
            raise EngineError("referee: no Fen line")
        self.proc.send("go perft 1")
        out = []
        self._wait_for(lambda l: l.startswith("Nodes searched"), 30, "perft result", out)
        legal = [l.split(":")[0].strip() for l in out if ":" in l and len(l.split(":")[0].strip()) in (4, 5)]
        in_check = len(checkers_line.split(":", 1)[1].split()) > 0
        return fen, in_check, legal

    def close(self):
        self.proc.kill("quit")


class GameState:
    """The referee's record of one game: moves, positions seen, legal moves."""

    def __init__(self, referee, startfen, max_plies=0):
        self.ref = referee
        self.startfen = startfen
        self.moves = []
        self.max_plies = max_plies
        self.seen = {}
        self._refresh()

    def _refresh(self):
        self.fen, self.in_check, self.legal = self.ref.query(self.startfen, self.moves)
        key = " ".join(self.fen.split()[:4])
        self.seen[key] = self.seen.get(key, 0) + 1
        self.rep_count = self.seen[key]

    @property
    def white_to_move(self):
        return self.fen.split()[1] == "w"

    def push(self, move):
        """Play a move the caller checked against self.legal."""
        self.moves.append(move)
        self._refresh()

    def status(self):
        """None while the game goes on, else (result, reason, pgn termination)."""
        if not self.legal:
            if self.in_check:
                win = "0-1" if self.white_to_move else "1-0"
                return win, ("%s mates" % ("Black" if self.white_to_move else "White")), "normal"
            return "1/2-1/2", "stalemate", "normal"
        if insufficient_material(self.fen):
            return "1/2-1/2", "insufficient material", "normal"
        if self.rep_count >= 3:
            return "1/2-1/2", "threefold repetition", "normal"
        if int(self.fen.split()[4]) >= 100:
            return "1/2-1/2", "fifty-move rule", "normal"
        if self.max_plies and len(self.moves) >= self.max_plies:
            return "1/2-1/2", "adjudicated draw after %d plies" % self.max_plies, "adjudication"
        return None


