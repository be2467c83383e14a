#!/usr/bin/env python3
"""Run EPD test suites through a UCI engine.

A line with a `bm` (best moves) or `am` (moves to avoid) operation is searched
with `go movetime M` (or `go nodes N`: with one thread, the same result on
every run, whatever the load) and is solved when the engine's move is one of `bm` and
none of `am`. A line with `dm N` (a mate in N moves) is searched with `go mate
N`, stopped after a time cap, and is solved when the engine's last score is a
mate in N or fewer moves and its move starts the mating line it reported.
See docs/suites.md."""

import argparse
import os
import shlex
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from brevola_match.board import Board  # noqa: E402
from brevola_match.processes import EOF, EngineError, IoLog, Process  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_ENGINE = os.path.join(ROOT, "build", "brevola-uci")


class EpdError(ValueError):
    """A line that is not a usable test position."""


# --------------------------------------------------------------------------
# EPD lines


def split_operations(text):
    """[(opcode, [operands])] of an EPD operation list; a quoted operand keeps
    its spaces and semicolons."""
    ops, words, i, n = [], [], 0, len(text)
    while i < n:
        ch = text[i]
        if ch.isspace():
            i += 1
        elif ch == ";":
            if not words:
                raise EpdError("empty operation")
            ops.append((words[0], words[1:]))
            words, i = [], i + 1
        elif ch == '"':
            j = text.find('"', i + 1)
            if j < 0:
                raise EpdError("unterminated quote")
            words.append(text[i + 1:j])
            i = j + 1
            if i < n and not (text[i].isspace() or text[i] == ";"):
                raise EpdError("text right after a quoted operand")
        else:
            j = i
            while j < n and not text[j].isspace() and text[j] not in ';"':
                j += 1
            if j < n and text[j] == '"':
                raise EpdError("a quote inside a word")
            words.append(text[i:j])
            i = j
    if words:
        raise EpdError("operation without a closing ';': %s" % " ".join(words))
    return ops


def fen_fields_fault(fields):
    """Why the four FEN fields are malformed, or None."""
    rows = fields[0].split("/")
    if len(rows) != 8:
        return "the board has not 8 ranks"
    for row in rows:
        width = 0
        for ch in row:
            if ch in "12345678":
                width += int(ch)
            elif ch.lower() in "pnbrqk":
                width += 1
            else:
                return "unknown piece %s" % ch
        if width != 8:
            return "a rank has not 8 squares"
    if fields[1] not in ("w", "b"):
        return "side to move must be w or b"
    if fields[2] != "-" and (not fields[2] or any(c not in "KQkq" for c in fields[2])
                             or len(set(fields[2])) != len(fields[2])):
        return "malformed castling rights %s" % fields[2]
    if fields[3] != "-" and (len(fields[3]) != 2 or fields[3][0] not in "abcdefgh"
                             or fields[3][1] not in "36"):
        return "malformed en passant square %s" % fields[3]
    return None


def position_fault(board):
    """Why the board cannot be a position to test, or None."""
    pieces = {"w": [], "b": []}
    for (f, r), p in board.sq.items():
        pieces["w" if p.isupper() else "b"].append(p.lower())
        if p in "pP" and r in (0, 7):
            return "a pawn on the first or last rank"
    for side, name in (("w", "white"), ("b", "black")):
        if pieces[side].count("k") != 1:
            return "%s has %d kings" % (name, pieces[side].count("k"))
        if len(pieces[side]) > 16 or pieces[side].count("p") > 8:
            return "%s has too many pieces" % name
    for right, king, rook in (("K", (4, 0), (7, 0)), ("Q", (4, 0), (0, 0)),
                              ("k", (4, 7), (7, 7)), ("q", (4, 7), (0, 7))):
        if right in board.castling:
            want = "K" if right.isupper() else "k"
            if board.sq.get(king) != want or board.sq.get(rook) != ("R" if right.isupper() else "r"):
                return "castling right %s without king and rook on their squares" % right
    if board.ep:
        f, r = board.ep
        pawn = (f, r - 1) if board.white else (f, r + 1)
        if r != (5 if board.white else 2) or board.sq.get(pawn) != ("p" if board.white else "P"):
            return "en passant square without a pawn that has just moved two squares"
    king = next(s for s, p in board.sq.items() if p == ("k" if board.white else "K"))
    if board.attacked(king, board.white):
        return "the side not to move is in check"
    if not board.legal_moves():
        return "the side to move has no legal move"
    return None


class Position:
    """One test position: FEN, id, best and avoid moves (long algebraic), and
    the mate length (None for a best-move position)."""

    def __init__(self, fen, ident, bm=(), am=(), dm=None, bm_san=(), am_san=()):
        self.fen, self.id, self.dm = fen, ident, dm
        self.bm, self.am = list(bm), list(am)
        self.bm_san, self.am_san = list(bm_san), list(am_san)
        self.legal = set(Board(fen).legal_moves())

    def expected(self):
        if self.dm is not None:
            return "dm %d" % self.dm
        parts = []
        for op, san, uci in (("bm", self.bm_san, self.bm), ("am", self.am_san, self.am)):
            if san:
                parts.append("%s %s (%s)" % (op, " ".join(san), " ".join(uci)))
        return " ".join(parts)


def parse_epd_line(text, where="line"):
    """The Position of one EPD line; EpdError names what is wrong."""
    w = text.split(None, 4)
    if len(w) < 4:
        raise EpdError("%s: fewer than four FEN fields" % where)
    try:
        ops = split_operations(w[4] if len(w) > 4 else "")
    except EpdError as e:
        raise EpdError("%s: %s" % (where, e))
    named = {}
    for code, operands in ops:
        if code in named:
            raise EpdError("%s: operation %s given twice" % (where, code))
        named[code] = operands

    def number(code, default, low):
        if code not in named:
            return default
        try:
            value = int(named[code][0]) if len(named[code]) == 1 else None
        except ValueError:
            value = None
        if value is None or value < low:
            raise EpdError("%s: %s needs one number of at least %d" % (where, code, low))
        return value

    fault = fen_fields_fault(w[:4])
    if fault:
        raise EpdError("%s: %s" % (where, fault))
    fen = " ".join(w[:4] + [str(number("hmvc", 0, 0)), str(number("fmvn", 1, 1))])
    board = Board(fen)
    fault = position_fault(board)
    if fault:
        raise EpdError("%s: %s" % (where, fault))
    moves = {}
    for code in ("bm", "am"):
        moves[code] = []
        for san in named.get(code, []):
            try:
                moves[code].append(Board.uci(board.parse_san(san)))
            except ValueError as e:
                raise EpdError("%s: %s %s: %s" % (where, code, san, e))
        if code in named and not moves[code]:
            raise EpdError("%s: %s without a move" % (where, code))
    dm = number("dm", None, 1)
    if dm is None and not moves["bm"] and not moves["am"]:
        raise EpdError("%s: no bm, am or dm operation" % where)
    ident = named["id"][0] if named.get("id") else where
    return Position(fen, ident, moves["bm"], moves["am"], dm, named.get("bm", []), named.get("am", []))


def read_epd(path):
    """The positions of an EPD file; blank lines and lines starting with #
    are skipped. Stops at the first bad line or repeated id."""
    positions, seen = [], {}
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith("#"):
                continue
            where = "%s:%d" % (path, n)
            p = parse_epd_line(text, where)
            if p.id in seen:
                raise EpdError("%s: id %s already used at line %d" % (where, p.id, seen[p.id]))
            seen[p.id] = n
            positions.append(p)
    return positions


# --------------------------------------------------------------------------
# What the engine said, and whether that solves the position


class Search:
    """The outcome of one `go`: the move, the last score and principal
    variation reported, and how it ended."""

    def __init__(self):
        self.bestmove = None
        self.score = None       # ("cp" | "mate", value) of the last exact score
        self.pv = []            # with that score
        self.depth = None
        self.elapsed = 0.0
        self.fault = None       # "no bestmove" | "engine exited"

    def read_info(self, line):
        w = line.split()
        if "score" not in w or "lowerbound" in w or "upperbound" in w:
            return
        try:
            i = w.index("score")
            score = (w[i + 1], int(w[i + 2]))
        except (IndexError, ValueError):
            return
        if score[0] not in ("cp", "mate"):
            return
        self.score = score
        self.pv = w[w.index("pv") + 1:] if "pv" in w else []
        if "depth" in w:
            self.depth = w[w.index("depth") + 1]

    def summary(self):
        parts = []
        if self.depth is not None:
            parts.append("depth %s" % self.depth)
        if self.score is not None:
            parts.append("%s %d" % self.score)
        return " ".join(parts)


def normal_move(text):
    return text[:4] + text[4:].lower()


def judge_best(pos, bestmove):
    """(solved, note) for a best-move position."""
    if bestmove is None:
        return False, "no move"
    if bestmove not in pos.legal:
        return False, "illegal move"
    if bestmove in pos.am:
        return False, "a move to avoid"
    if pos.bm and bestmove not in pos.bm:
        return False, ""
    return True, ""


def mates_at_end(fen, moves, plies):
    """None when the first `plies` moves of the line are legal and end in
    checkmate, or the moves are legal and fewer (a shortened line); otherwise
    why not."""
    board = Board(fen)
    for i, move in enumerate(moves[:plies]):
        if move not in board.legal_moves():
            return "illegal move %s in the mating line" % move
        board.push(next(m for m in board.pseudo_moves() if Board.uci(m) == move))
    if len(moves) < plies:
        return None
    king = next(s for s, p in board.sq.items() if p == ("K" if board.white else "k"))
    if board.legal_moves() or not board.attacked(king, not board.white):
        return "the mating line does not mate"
    return None


def judge_mate(pos, search, exact=False):
    """(solved, note) for a mate position: the last score is a mate in at most
    dm moves (exactly dm with `exact`), and the move played is the first move of
    the line reported with it. A line that is as long as the mate must end in
    checkmate; a shorter one (cut by the engine) is taken as it is."""
    bestmove = search.bestmove
    if bestmove is None:
        return False, "no move"
    if bestmove not in pos.legal:
        return False, "illegal move"
    if search.score is None or search.score[0] != "mate" or search.score[1] <= 0:
        return False, "no mate found"
    k = search.score[1]
    if k > pos.dm or (exact and k != pos.dm):
        return False, "mate in %d" % k
    if not search.pv:
        return False, "no line given with the mate"
    if normal_move(search.pv[0]) != bestmove:
        return False, "the move is not the first of the mating line"
    fault = mates_at_end(pos.fen, [normal_move(m) for m in search.pv], 2 * k - 1)
    if fault:
        return False, fault
    return True, "" if len(search.pv) >= 2 * k - 1 else "line cut short"


# --------------------------------------------------------------------------
# The engine


class UciEngine:
    # Seconds an engine may run past its move time before it is told to stop,
    # and then to answer `stop` before it counts as broken.
    MARGIN = 1.0
    GRACE = 2.0

    def __init__(self, cmd, options, iolog):
        self.cmd, self.options, self.iolog = cmd, options, iolog
        self.proc = None
        self.name = os.path.basename(shlex.split(cmd)[0])

    def start(self):
        self.proc = Process(shlex.split(self.cmd), "engine", self.iolog)
        self.proc.send("uci")
        if not self._until(lambda l: l.strip() == "uciok", 10, names=True):
            raise EngineError("no uciok from %s" % self.cmd)
        for name, value in self.options:
            self.proc.send("setoption name %s value %s" % (name, value))
        if not self.ready(10):
            raise EngineError("no readyok from %s after the options" % self.cmd)

    def _until(self, pred, timeout, names=False):
        deadline = time.monotonic() + timeout
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None or line is EOF:
                return False
            if names and line.startswith("id name "):
                self.name = line[8:].strip()
            if pred(line):
                return True

    def ready(self, timeout=10):
        return self.proc.send("isready") and self._until(lambda l: l.strip() == "readyok", timeout)

    def search(self, fen, go, limit):
        """Set the position, send `go`, and collect the answer. `limit`: seconds
        after which the search is stopped."""
        s = Search()
        if not (self.proc.send("ucinewgame") and self.ready()):
            s.fault = "engine exited" if not self.proc.alive() else "no readyok"
            return s
        self.proc.send("position fen " + fen)
        t0 = time.monotonic()
        self.proc.send(go)
        deadline, stopped = t0 + limit, False
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None:
                if stopped:
                    s.fault = "no bestmove"
                    break
                self.proc.send("stop")
                stopped, deadline = True, time.monotonic() + self.GRACE
                continue
            if line is EOF:
                s.fault = "engine exited"
                break
            if line.startswith("info"):
                s.read_info(line)
            elif line.startswith("bestmove"):
                w = line.split()
                s.bestmove = normal_move(w[1]) if len(w) > 1 else None
                break
        s.elapsed = time.monotonic() - t0
        return s

    def stop(self):
        if self.proc:
            self.proc.kill("quit")
        self.proc = None


# --------------------------------------------------------------------------
# The run


# Seconds after which a `go nodes` search is stopped all the same.
NODES_CAP = 120.0


def run(positions, engine, movetime_ms, mate_cap, exact, out, nodes=None):
    """Search every position, print a line each and the summary; the list of
    (position, solved). Raises EngineError when the engine cannot be
    (re)started."""
    results = []
    width = max(len(p.id) for p in positions)
    for n, pos in enumerate(positions, 1):
        if pos.dm is None:
            if nodes:
                s = engine.search(pos.fen, "go nodes %d" % nodes, NODES_CAP)
            else:
                s = engine.search(pos.fen, "go movetime %d" % movetime_ms, movetime_ms / 1000.0 + engine.MARGIN)
            solved, note = judge_best(pos, s.bestmove)
        else:
            s = engine.search(pos.fen, "go mate %d" % pos.dm, mate_cap)
            solved, note = judge_mate(pos, s, exact)
        if s.fault:
            note = s.fault
        print("%4d %-*s  %-8s %-9s %6.2f s  %-24s %s" % (
            n, width, pos.id, s.bestmove or "-", "solved" if solved else "unsolved", s.elapsed,
            s.summary(), (pos.expected() + ("  [" + note + "]" if note else ""))), file=out, flush=True)
        results.append((pos, solved))
        if s.fault:
            engine.stop()
            engine.start()
    return results


def summarize(results, seconds, out):
    solved = sum(1 for _, ok in results if ok)
    total = len(results)
    print("solved %d of %d (%.1f %%) in %.0f s" % (solved, total, 100.0 * solved / max(1, total), seconds),
          file=out)
    lengths = sorted({p.dm for p, _ in results if p.dm is not None})
    for dm in lengths:
        group = [ok for p, ok in results if p.dm == dm]
        print("  mate in %d: %d of %d" % (dm, sum(group), len(group)), file=out)
    unsolved = [p.id for p, ok in results if not ok]
    print("unsolved: %s" % (" ".join(unsolved) if unsolved else "none"), file=out)


def parse_option(text):
    name, sep, value = text.partition("=")
    if not sep or not name.strip():
        raise argparse.ArgumentTypeError("expected Name=Value: %s" % text)
    return name.strip(), value.strip()


def parse_jobs(text):
    if text != "1":
        raise argparse.ArgumentTypeError("only 1: the positions are searched one at a time")
    return 1


def main(argv=None, out=sys.stdout):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("epd", nargs="+", help="EPD files")
    ap.add_argument("--engine", default=DEFAULT_ENGINE, help="engine command line (default %(default)s)")
    ap.add_argument("--option", action="append", type=parse_option, default=[], metavar="NAME=VALUE",
                    help="UCI option, repeatable")
    ap.add_argument("--movetime", type=int, default=500, metavar="MS",
                    help="time per best-move position in ms (default %(default)s)")
    ap.add_argument("--nodes", type=int, metavar="N",
                    help="nodes per best-move position instead of --movetime")
    ap.add_argument("--mate-cap", type=float, default=10.0, metavar="S",
                    help="seconds before a mate search is stopped (default %(default)s)")
    ap.add_argument("--exact", action="store_true", help="a mate must be found at exactly its length")
    ap.add_argument("--id", action="append", default=[], help="run only this position, repeatable")
    ap.add_argument("--jobs", type=parse_jobs, default=1, help="positions at once: 1 only")
    ap.add_argument("--check", action="store_true", help="check the files and exit, no engine")
    ap.add_argument("--log", help="transcript of the engine's input and output")
    args = ap.parse_args(argv)
    if args.movetime < 1 or args.mate_cap <= 0 or (args.nodes is not None and args.nodes < 1):
        ap.error("--movetime, --nodes and --mate-cap must be positive")

    try:
        positions = [p for path in args.epd for p in read_epd(path)]
    except (OSError, EpdError) as e:
        print("suite: %s" % e, file=sys.stderr)
        return 2
    if args.id:
        missing = set(args.id) - {p.id for p in positions}
        if missing:
            print("suite: no position with id %s" % " ".join(sorted(missing)), file=sys.stderr)
            return 2
        positions = [p for p in positions if p.id in args.id]
    if not positions:
        print("suite: no positions", file=sys.stderr)
        return 2
    if args.check:
        mates = sum(1 for p in positions if p.dm is not None)
        print("%d positions: %d best-move, %d mate" % (len(positions), len(positions) - mates, mates), file=out)
        return 0

    iolog = IoLog(args.log)
    engine = UciEngine(args.engine, args.option, iolog)
    t0 = time.monotonic()
    try:
        engine.start()
        mates = sum(1 for p in positions if p.dm is not None)
        limits = []
        if mates < len(positions):
            limits.append("%d nodes a best-move position" % args.nodes if args.nodes
                          else "%d ms a best-move position" % args.movetime)
        if mates:
            limits.append("mate searches stopped after %g s" % args.mate_cap)
        print("%s, %d positions, %s" % (engine.name, len(positions), ", ".join(limits)), file=out, flush=True)
        results = run(positions, engine, args.movetime, args.mate_cap, args.exact, out, args.nodes)
    except EngineError as e:
        print("suite: %s" % e, file=sys.stderr)
        return 1
    finally:
        engine.stop()
        iolog.close()
    summarize(results, time.monotonic() - t0, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
