#!/usr/bin/env python3
"""Play matches between two chess engines (UCI or xboard) under a referee.

The referee is a separate Stockfish process that only answers questions about
positions (`d` for the FEN and the checkers, `go perft 1` for the legal
moves); the players never judge their own games.  The tool keeps both clocks
itself with a monotonic clock.  See the README, "Playing strength", for the options.
"""

import argparse
import datetime
import math
import os
import queue
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_A = os.path.join(os.path.dirname(HERE), "build", "brevola-uci")
DEFAULT_OPENINGS = os.path.join(HERE, "openings.txt")
DEFAULT_REFEREE = "/usr/games/stockfish"

EOF = object()  # what Process.readline returns once the child closed its output


class EngineError(Exception):
    """An engine (or the referee) failed to start or broke the protocol badly."""


# --------------------------------------------------------------------------
# Child processes with timed line reads


class IoLog:
    """Optional transcript of every line to and from every process."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.f = open(path, "a", encoding="utf-8") if path else None
        self.t0 = time.monotonic()

    def write(self, who, arrow, line):
        if self.f is None:
            return
        with self.lock:
            self.f.write("%10.3f %s %s %s\n" % (time.monotonic() - self.t0, who, arrow, line))
            self.f.flush()

    def close(self):
        if self.f:
            self.f.close()


class Process:
    def __init__(self, argv, label, iolog):
        self.label = label
        self.iolog = iolog
        try:
            self.p = subprocess.Popen(
                argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, bufsize=0, cwd=None)
        except OSError as e:
            raise EngineError("%s: cannot start %s: %s" % (label, argv[0], e))
        self.q = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        # Only this thread closes the output pipe, after EOF: closing it from
        # another thread lets the number be reused by the next engine's pipe
        # while this thread is about to read, and it then steals that
        # engine's first bytes.
        try:
            for raw in iter(self.p.stdout.readline, b""):
                line = raw.decode("utf-8", "replace").rstrip("\r\n")
                self.iolog.write(self.label, "<", line)
                self.q.put(line)
        except (OSError, ValueError):
            pass
        finally:
            self.p.stdout.close()
        self.q.put(EOF)

    def send(self, line):
        self.iolog.write(self.label, ">", line)
        try:
            self.p.stdin.write((line + "\n").encode())
            self.p.stdin.flush()
            return True
        except (BrokenPipeError, OSError, ValueError):
            return False

    def readline(self, timeout):
        """The next line, None after `timeout` seconds, or EOF."""
        try:
            line = self.q.get(timeout=max(0.0, timeout))
        except queue.Empty:
            return None
        if line is EOF:
            self.q.put(EOF)  # keep answering EOF
        return line

    def alive(self):
        return self.p.poll() is None

    def kill(self, quit_line=None, grace=0.5):
        if self.p.poll() is None and quit_line:
            self.send(quit_line)
            try:
                self.p.wait(timeout=grace)
            except subprocess.TimeoutExpired:
                pass
        if self.p.poll() is None:
            self.p.kill()
            try:
                self.p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        try:
            self.p.stdin.close()
        except OSError:
            pass
        self.reader.join(timeout=2)


# --------------------------------------------------------------------------
# Referee


def insufficient_material(fen):
    """K v K, K+minor v K, K+B v K+B with both bishops on one square colour."""
    pieces = []
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
                continue
            if ch not in "kK":
                pieces.append((ch, (r + f) % 2))
            f += 1
    if not pieces:
        return True
    if len(pieces) == 1:
        return pieces[0][0] in "nNbB"
    if len(pieces) == 2:
        (p1, c1), (p2, c2) = pieces
        return p1 in "bB" and p2 in "bB" and p1.isupper() != p2.isupper() and c1 == c2
    return False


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


# --------------------------------------------------------------------------
# Move notation


def normalise_move(text, white, legal):
    """An engine's move in the form the referee uses, or None.

    Accepts e7e8q, e7e8Q, e7e8=Q, trailing +/#, and castling written as
    O-O / O-O-O / 0-0 / 0-0-0 (turned into the king's move)."""
    m = text.strip().rstrip("+#!?")
    if m in ("O-O", "0-0", "o-o", "O-O-O", "0-0-0", "o-o-o"):
        rank = "1" if white else "8"
        m = "e%s%s%s" % (rank, "g" if len(m) == 3 else "c", rank)
        return m if m in legal else None
    m = m.replace("=", "")
    if len(m) == 5:
        m = m[:4] + m[4].lower()
    if len(m) not in (4, 5):
        return None
    if m[:4].lower() != m[:4]:
        m = m[:4].lower() + m[4:]
    return m


# --------------------------------------------------------------------------
# Players


class MoveResult:
    def __init__(self):
        self.move = None        # the text the engine sent (normalised later)
        self.elapsed = 0.0
        self.timeout = False    # no answer before the flag fell
        self.crashed = False
        self.resigned = False
        self.faults = []        # protocol faults seen while thinking
        self.score = None       # last score, for the PGN comment
        self.depth = None


class Engine:
    def __init__(self, cmd, proto, options, name, label, iolog):
        self.cmd, self.proto, self.options = cmd, proto, options
        self.label, self.iolog = label, iolog
        self.given_name = name
        self.name = name or os.path.basename(shlex.split(cmd)[0])
        self.proc = None
        self.healthy = False

    def kill(self):
        if self.proc:
            self.proc.kill("quit")
        self.proc = None
        self.healthy = False

    def _read_until(self, pred, timeout):
        deadline = time.monotonic() + timeout
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None or line is EOF:
                return line
            if pred(line):
                return line


class UciEngine(Engine):
    def start(self):
        self.proc = Process(shlex.split(self.cmd), self.label, self.iolog)
        self.proc.send("uci")
        deadline = time.monotonic() + 10
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None or line is EOF:
                raise EngineError("%s: no uciok from %s" % (self.label, self.cmd))
            if line.startswith("id name ") and not self.given_name:
                self.name = line[8:].strip()
            if line.strip() == "uciok":
                break
        for k, v in self.options:
            self.proc.send("setoption name %s value %s" % (k, v))
        if not self.sync(10):
            raise EngineError("%s: no readyok after the options" % self.label)
        self.healthy = True

    def sync(self, timeout, faults=None):
        """isready/readyok; a bestmove seen on the way is an extra one."""
        if not self.proc.send("isready"):
            return False
        deadline = time.monotonic() + timeout
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is None or line is EOF:
                return False
            if line.startswith("bestmove") and faults is not None:
                faults.append("extra bestmove")
            if line.strip() == "readyok":
                return True

    def new_game(self, startfen, moves):
        self.proc.send("ucinewgame")
        return self.sync(10)

    def think(self, startfen, moves, clocks, tc, white):
        r = MoveResult()
        pos = "position startpos" if startfen == START_FEN else "position fen " + startfen
        if moves:
            pos += " moves " + " ".join(moves)
        self.proc.send(pos)
        if not self.sync(10, r.faults):
            r.crashed = not self.proc.alive()
            if not r.crashed:
                r.faults.append("no readyok")
                r.timeout = True
            self.healthy = False
            return r
        if tc.movetime:
            go = "go movetime %d" % round(tc.movetime * 1000)
        else:
            go = "go wtime %d btime %d winc %d binc %d" % (
                max(1, round(clocks[0] * 1000)), max(1, round(clocks[1] * 1000)),
                round(tc.inc * 1000), round(tc.inc * 1000))
        budget = tc.movetime if tc.movetime else clocks[0 if white else 1]
        t0 = time.monotonic()
        self.proc.send(go)
        deadline = t0 + budget + tc.margin
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            now = time.monotonic()
            if line is None:
                r.elapsed = now - t0
                r.timeout = True
                # keep the protocol in step: ask for the move, note if none comes
                self.proc.send("stop")
                late = self._read_until(lambda l: l.startswith("bestmove"), 2.0)
                if late is None or late is EOF:
                    r.faults.append("missing bestmove")
                    self.healthy = False
                return r
            if line is EOF:
                r.elapsed = now - t0
                r.crashed = True
                self.healthy = False
                return r
            if line.startswith("info") and " score " in line:
                w = line.split()
                try:
                    i = w.index("score")
                    if w[i + 1] == "cp":
                        r.score = "%+.2f" % (int(w[i + 2]) / 100.0)
                    elif w[i + 1] == "mate":
                        r.score = ("+M%s" % w[i + 2]) if int(w[i + 2]) > 0 else ("-M%s" % w[i + 2].lstrip("-"))
                    if "depth" in w:
                        r.depth = w[w.index("depth") + 1]
                except (IndexError, ValueError):
                    pass
            elif line.startswith("bestmove"):
                r.elapsed = now - t0
                w = line.split()
                r.move = w[1] if len(w) > 1 else ""
                return r

    def end_game(self, faults):
        """After the game: a bestmove arriving late is an extra one."""
        if self.healthy and not self.sync(5, faults):
            self.healthy = False


class XboardEngine(Engine):
    def start(self):
        self.proc = Process(shlex.split(self.cmd), self.label, self.iolog)
        self.features = {}
        self.proc.send("xboard")
        self.proc.send("protover 2")
        deadline = time.monotonic() + 2.0
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            if line is EOF:
                raise EngineError("%s: %s exited during start-up" % (self.label, self.cmd))
            if line is None:
                break  # protocol 1 engine, or one that never says done=1
            if line.startswith("feature "):
                for k, v in parse_features(line[8:]):
                    self.features[k] = v
                    if k == "done":
                        # done=0 asks for more time to finish start-up
                        deadline = time.monotonic() + (10.0 if v == "0" else 0.0)
                    elif k in ("san",) and v == "1":
                        self.proc.send("rejected %s" % k)
                    else:
                        self.proc.send("accepted %s" % k)
                if self.features.get("done") == "1":
                    break
        if "myname" in self.features and not self.given_name:
            self.name = self.features["myname"]
        self.healthy = True
        self.ping_no = 0

    def ping(self, timeout):
        if self.features.get("ping") != "1":
            return True
        self.ping_no += 1
        self.proc.send("ping %d" % self.ping_no)
        return self._read_until(lambda l: l.strip() == "pong %d" % self.ping_no, timeout) not in (None, EOF)

    def _send_move(self, m):
        self.proc.send(("usermove " if self.features.get("usermove") == "1" else "") + m)

    def new_game(self, startfen, moves):
        if self.features.get("reuse") == "0" and getattr(self, "played", False):
            self.kill()
            self.start()
        self.played = True
        self.proc.send("new")
        self.proc.send("easy")
        self.proc.send("post")
        self.proc.send("force")
        for k, v in self.options:
            self.proc.send("option %s=%s" % (k, v))
        if startfen != START_FEN:
            if self.features.get("setboard") != "1":
                raise EngineError("%s cannot start from a FEN (no setboard)" % self.name)
            self.proc.send("setboard " + startfen)
        self.sent = 0
        self.level_sent = False
        return self.ping(10)

    def think(self, startfen, moves, clocks, tc, white):
        r = MoveResult()
        if not self.level_sent:
            if tc.movetime:
                self.proc.send("st %d" % max(1, round(tc.movetime)))
            else:
                self.proc.send("level 0 %d:%02d %s" % (int(tc.base) // 60, int(tc.base) % 60, fmt_num(tc.inc)))
            self.level_sent = True
        for m in moves[self.sent:]:
            self._send_move(m)
        self.sent = len(moves)
        if not tc.movetime:
            own, opp = (clocks[0], clocks[1]) if white else (clocks[1], clocks[0])
            self.proc.send("time %d" % max(1, round(own * 100)))
            self.proc.send("otim %d" % max(1, round(opp * 100)))
        budget = tc.movetime if tc.movetime else clocks[0 if white else 1]
        t0 = time.monotonic()
        self.proc.send("go")
        deadline = t0 + budget + tc.margin
        while True:
            line = self.proc.readline(deadline - time.monotonic())
            now = time.monotonic()
            if line is None:
                r.elapsed = now - t0
                r.timeout = True
                self.healthy = False  # it may still be thinking: restart before the next game
                return r
            if line is EOF:
                r.elapsed, r.crashed = now - t0, True
                self.healthy = False
                return r
            w = line.split()
            if not w:
                continue
            if w[0] == "move" and len(w) > 1:
                r.elapsed = now - t0
                r.move = w[1]
                self.proc.send("force")
                self.sent = len(moves) + 1
                return r
            if w[0] == "resign":
                r.elapsed, r.resigned = now - t0, True
                return r
            if w[0].startswith("Illegal") or w[0] == "Error":
                r.faults.append("engine said: %s" % line.strip())
            elif w[0] in ("1-0", "0-1", "1/2-1/2"):
                # the referee decides; an engine that claims and stops moving loses on time
                r.faults.append("result claim")
            elif w[0].isdigit() and len(w) >= 4:
                try:
                    sc = int(w[1])
                    r.depth = w[0]
                    r.score = ("%+.2f" % (sc / 100.0)) if abs(sc) < 90000 else ("+M" if sc > 0 else "-M")
                except ValueError:
                    pass

    def end_game(self, faults):
        if self.healthy:
            self.proc.send("force")
            if not self.ping(5):
                self.healthy = False


def parse_features(text):
    """`a=1 b="x y" c=2` -> [(a,1), (b,x y), (c,2)]"""
    out = []
    i, n = 0, len(text)
    while i < n:
        while i < n and text[i] == " ":
            i += 1
        j = text.find("=", i)
        if j < 0:
            break
        k = text[i:j].strip()
        j += 1
        if j < n and text[j] == '"':
            e = text.find('"', j + 1)
            e = n if e < 0 else e
            v = text[j + 1:e]
            i = e + 1
        else:
            e = text.find(" ", j)
            e = n if e < 0 else e
            v = text[j:e]
            i = e
        out.append((k, v))
    return out


def fmt_num(x):
    return ("%.3f" % x).rstrip("0").rstrip(".") if x != int(x) else str(int(x))


def make_engine(cmd, proto, options, name, label, iolog):
    cls = UciEngine if proto == "uci" else XboardEngine
    return cls(cmd, proto, options, name, label, iolog)


# --------------------------------------------------------------------------
# Time control


class TimeControl:
    def __init__(self, base=10.0, inc=0.1, movetime=None, margin=0.0):
        self.base, self.inc, self.movetime, self.margin = base, inc, movetime, margin

    @staticmethod
    def parse(text):
        base, _, inc = text.partition("+")
        return TimeControl(float(base), float(inc or 0))

    def pgn(self):
        if self.movetime:
            return "%s/move" % fmt_num(self.movetime)
        return "%s+%s" % (fmt_num(self.base), fmt_num(self.inc))


# --------------------------------------------------------------------------
# Openings


def load_openings(path):
    """Lines of moves from the start (`e2e4 e7e5`) or `fen <FEN> [moves ...]`.

    Text after '#' is a comment.  Returns [(lineno, startfen, moves)]."""
    out = []
    with open(path, encoding="utf-8") as f:
        for no, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("fen "):
                body = line[4:]
                fen, _, mv = body.partition(" moves ")
                out.append((no, fen.strip(), mv.split()))
            else:
                out.append((no, START_FEN, line.split()))
    return out


def verify_openings(openings, referee):
    """Errors for openings the referee does not accept; empty when all are fine."""
    errors = []
    for no, fen, moves in openings:
        w = fen.split()
        if len(w) != 6 or w[0].count("/") != 7 or w[0].count("K") != 1 or w[0].count("k") != 1:
            errors.append("line %d: malformed FEN" % no)
            continue
        g = GameState(referee, fen)
        if not g.legal:
            errors.append("line %d: the start position has no legal move" % no)
            continue
        for m in moves:
            if m not in g.legal:
                errors.append("line %d: illegal move %s" % (no, m))
                break
            g.push(m)
        else:
            if g.status():
                errors.append("line %d: the game is already over (%s)" % (no, g.status()[1]))
    return errors


# --------------------------------------------------------------------------
# Statistics


def elo_from_score(s):
    if s <= 0:
        return float("-inf")
    if s >= 1:
        return float("inf")
    return -400.0 * math.log10(1.0 / s - 1.0)


def score_from_elo(e):
    return 1.0 / (1.0 + 10.0 ** (-e / 400.0))


def elo_estimate(w, d, l):
    """(elo, lower, upper) at 95 %, from the trinomial variance of the score."""
    n = w + d + l
    if n == 0:
        return 0.0, float("-inf"), float("inf")
    s = (w + 0.5 * d) / n
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    se = math.sqrt(var / n)
    lo, hi = s - 1.959964 * se, s + 1.959964 * se
    return (elo_from_score(s),
            elo_from_score(lo) if lo > 0 else float("-inf"),
            elo_from_score(hi) if hi < 1 else float("inf"))


def sprt_llr(w, d, l, elo0, elo1):
    """Log-likelihood ratio of H1 (elo1) against H0 (elo0), the usual normal
    (GSPRT) approximation on the W/D/L score with the logistic Elo model."""
    n = w + d + l
    if n == 0:
        return 0.0
    s = (w + 0.5 * d) / n
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    if var <= 0:
        return 0.0
    s0, s1 = score_from_elo(elo0), score_from_elo(elo1)
    return n * (s1 - s0) * (2 * s - s0 - s1) / (2 * var)


def sprt_bounds(alpha, beta):
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


class Stats:
    def __init__(self, a_name, b_name):
        self.lock = threading.Lock()
        self.a_name, self.b_name = a_name, b_name
        self.w = self.d = self.l = 0
        self.reasons = {"A": {}, "B": {}, "draw": {}}
        self.faults = {"A": {}, "B": {}}
        self.a_longest = 0.0
        self.a_lowest_clock = None
        self.overrun = {"A": None, "B": None}  # max(think time - time available)
        self.games = 0

    def fault(self, who, what):
        with self.lock:
            self.faults[who][what] = self.faults[who].get(what, 0) + 1

    def think(self, who, elapsed, budget, left):
        with self.lock:
            over = elapsed - budget
            if self.overrun[who] is None or over > self.overrun[who]:
                self.overrun[who] = over
            if who == "A":
                self.a_longest = max(self.a_longest, elapsed)
                if self.a_lowest_clock is None or left < self.a_lowest_clock:
                    self.a_lowest_clock = left

    def result(self, a_score, loser, kind):
        with self.lock:
            self.games += 1
            if a_score == 1:
                self.w += 1
            elif a_score == 0:
                self.l += 1
            else:
                self.d += 1
            bucket = self.reasons["draw" if loser is None else loser]
            bucket[kind] = bucket.get(kind, 0) + 1

    def summary(self, sprt=None):
        with self.lock:
            w, d, l = self.w, self.d, self.l
            n = w + d + l
            lines = ["Score of %s vs %s: %d - %d - %d  [%.1f%%]  %d games" % (
                self.a_name, self.b_name, w, l, d, 100.0 * (w + 0.5 * d) / n if n else 0, n)]
            e, lo, hi = elo_estimate(w, d, l)
            half = (hi - lo) / 2 if math.isfinite(lo) and math.isfinite(hi) else float("inf")
            lines.append("Elo difference: %s +/- %.1f  (95%%: %s .. %s)" % (
                fmt_elo(e), half, fmt_elo(lo), fmt_elo(hi)))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                if self.reasons[who]:
                    lines.append("Losses of %s: %s" % (label, fmt_counts(self.reasons[who])))
            if self.reasons["draw"]:
                lines.append("Draws: %s" % fmt_counts(self.reasons["draw"]))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                lines.append("Protocol faults of %s: %s" % (label, fmt_counts(self.faults[who]) or "none"))
            lines.append("%s: longest think %.3f s, lowest clock left %s" % (
                self.a_name, self.a_longest,
                "%.3f s" % self.a_lowest_clock if self.a_lowest_clock is not None else "-"))
            for who, label in (("A", self.a_name), ("B", self.b_name)):
                o = self.overrun[who]
                if o is not None:
                    lines.append("Worst time overrun of %s: %s" % (
                        label, ("%.3f s over" % o) if o > 0 else ("none (closest: %.3f s to spare)" % -o)))
            if sprt:
                llr = sprt_llr(w, d, l, sprt["elo0"], sprt["elo1"])
                lo_b, hi_b = sprt_bounds(sprt["alpha"], sprt["beta"])
                lines.append("SPRT elo0=%g elo1=%g: LLR %.3f  bounds [%.3f, %.3f]" % (
                    sprt["elo0"], sprt["elo1"], llr, lo_b, hi_b))
            return "\n".join(lines)


def fmt_elo(x):
    return "%+.1f" % (x + 0.0) if math.isfinite(x) else ("-inf" if x < 0 else "+inf")


def fmt_counts(d):
    return ", ".join("%s %d" % (k, v) for k, v in sorted(d.items()))


# --------------------------------------------------------------------------
# PGN


PGN_NOTE = ("% Moves are in long algebraic (UCI) form: from-square, to-square, promotion letter;\n"
            "% castling is the king's move (e1g1).\n\n")


class PgnWriter:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        if path and (not os.path.exists(path) or os.path.getsize(path) == 0):
            with open(path, "w", encoding="utf-8") as f:
                f.write(PGN_NOTE)

    def write(self, text):
        if not self.path:
            return
        with self.lock:
            with open(self.path, "a", encoding="utf-8") as f:
                f.write(text)
                f.flush()


def pgn_game(tags, startfen, moves, comments, book_plies, result, end_comment):
    out = []
    for k, v in tags:
        out.append('[%s "%s"]' % (k, str(v).replace("\\", "\\\\").replace('"', '\\"')))
    out.append("")
    words = []
    w = startfen.split()
    white = w[1] == "w"
    num = int(w[5]) if len(w) > 5 and w[5].isdigit() else 1
    for i, m in enumerate(moves):
        if white:
            words.append("%d." % num)
        elif i == 0:
            words.append("%d..." % num)
        words.append(m)
        if i == book_plies - 1:
            words.append("{book}")
        elif comments[i]:
            words.append("{%s}" % comments[i])
        if not white:
            num += 1
        white = not white
    words.append("{%s}" % end_comment)
    words.append(result)
    line = ""
    body = []
    for wd in words:
        if line and len(line) + 1 + len(wd) > 79:
            body.append(line)
            line = wd
        else:
            line = (line + " " + wd) if line else wd
    body.append(line)
    return "\n".join(out + body) + "\n\n"


# --------------------------------------------------------------------------
# One game


class GameRecord:
    def __init__(self):
        self.result = None
        self.reason = ""
        self.termination = "normal"
        self.loser = None   # index 0 (white) / 1 (black) of the side that lost, or None


def play_game(referee, white, black, startfen, opening, tc, max_plies, on_think=None, on_fault=None):
    """Play one game; returns (GameRecord, moves, comments, GameState)."""
    g = GameState(referee, startfen, max_plies)
    for m in opening:
        g.push(m)
    moves_comments = [""] * len(opening)
    rec = GameRecord()
    players = (white, black)
    clocks = [tc.base, tc.base] if not tc.movetime else [tc.movetime, tc.movetime]

    def lose(side, reason, term):
        rec.loser = side
        rec.result = "0-1" if side == 0 else "1-0"
        rec.reason = "%s %s" % ("White" if side == 0 else "Black", reason)
        rec.termination = term

    for side, eng in enumerate(players):
        if not eng.new_game(startfen, g.moves):
            lose(side, "did not answer at the start of the game", "abandoned")
            eng.healthy = False
            return rec, g.moves, moves_comments, g

    while True:
        st = g.status()
        if st:
            rec.result, rec.reason, rec.termination = st
            if st[0] != "1/2-1/2":
                rec.loser = 0 if st[0] == "0-1" else 1
            break
        side = 0 if g.white_to_move else 1
        eng = players[side]
        budget = tc.movetime if tc.movetime else clocks[side]
        r = eng.think(startfen, g.moves, clocks, tc, side == 0)
        for f in r.faults:
            if on_fault:
                on_fault(eng, f)
        if r.crashed:
            lose(side, "engine crashed or closed its output", "abandoned")
            if on_fault:
                on_fault(eng, "crash")
            break
        left = budget - r.elapsed
        if on_think:
            on_think(eng, r.elapsed, budget, left)
        if r.timeout or left < -tc.margin:
            lose(side, "loses on time", "time forfeit")
            break
        if r.resigned:
            lose(side, "resigns", "normal")
            break
        move = normalise_move(r.move or "", side == 0, g.legal)
        if move is None or move not in g.legal:
            lose(side, "made an illegal move: %s" % (r.move or "(none)"), "rules infraction")
            if on_fault:
                on_fault(eng, "illegal move")
            break
        if not tc.movetime:
            clocks[side] = left + tc.inc
        c = []
        if r.score is not None:
            c.append("%s/%s" % (r.score, r.depth) if r.depth else r.score)
        c.append("%.3fs" % r.elapsed)
        moves_comments.append(" ".join(c))
        g.push(move)
    for eng in players:
        faults = []
        eng.end_game(faults)
        for f in faults:
            if on_fault:
                on_fault(eng, f)
    return rec, g.moves, moves_comments, g


def score_for_a(rec, a_white):
    """(A's score 1 / 0.5 / 0, "A" or "B" for the loser or None)."""
    if rec.loser is None:
        return 0.5, None
    a_lost = (rec.loser == 0) == a_white
    return (0 if a_lost else 1), ("A" if a_lost else "B")


# --------------------------------------------------------------------------
# The match


class Match:
    def __init__(self, args):
        self.args = args
        self.iolog = IoLog(args.log)
        self.tc = (TimeControl(movetime=args.st, margin=(args.timemargin if args.timemargin is not None else 100) / 1000.0)
                   if args.st else TimeControl.parse(args.tc))
        if not args.st:
            self.tc.margin = (args.timemargin or 0) / 1000.0
        self.pgn = PgnWriter(args.pgnout)
        self.stop = threading.Event()
        self.next_game = 0
        self.lock = threading.Lock()
        self.done_games = 0
        self.sprt = args.sprt_params
        self.fatal = None
        self.decision = None

    def engine(self, which, label):
        a = self.args
        if which == "A":
            return make_engine(a.a_cmd, a.a_proto, a.a_option, a.a_name, label, self.iolog)
        return make_engine(a.b_cmd, a.b_proto, a.b_option, a.b_name, label, self.iolog)

    def run(self):
        a = self.args
        ref = Referee(a.referee, self.iolog)
        self.openings = load_openings(a.openings)
        if not self.openings:
            raise EngineError("no openings in %s" % a.openings)
        errors = verify_openings(self.openings, ref)
        ref.close()
        if errors:
            raise EngineError("%s:\n  %s" % (a.openings, "\n  ".join(errors)))
        # names for the summary: start each engine once
        names = []
        fen_starts = any(fen != START_FEN for _, fen, _ in self.openings)
        for which in "AB":
            e = self.engine(which, which)
            e.start()
            names.append(e.name)
            no_setboard = e.proto == "xboard" and e.features.get("setboard") != "1"
            e.kill()
            if fen_starts and no_setboard:
                raise EngineError("%s cannot start from the FEN lines of %s (no setboard)" % (
                    names[-1], a.openings))
        if names[0] == names[1]:
            names = [names[0] + " (A)", names[1] + " (B)"]
        self.names = names
        self.stats = Stats(*names)
        print("Match %s vs %s, %s, %d games%s, %d at a time, %d openings" % (
            names[0], names[1], self.tc.pgn(), a.games, " at most (SPRT)" if self.sprt else "",
            a.concurrency, len(self.openings)), flush=True)
        workers = [threading.Thread(target=self.worker, args=(i,), daemon=True) for i in range(a.concurrency)]
        for t in workers:
            t.start()
        try:
            for t in workers:
                while t.is_alive():
                    t.join(0.5)
        except KeyboardInterrupt:
            self.stop.set()
            print("\ninterrupted; finishing the games in progress", flush=True)
            for t in workers:
                t.join()
        print("\nFinal result:\n" + self.stats.summary(self.sprt), flush=True)
        if self.sprt:
            print(self.decision or "SPRT: no decision within %d games" % self.next_game, flush=True)
        self.iolog.close()
        if self.fatal:
            print("error: %s" % self.fatal, file=sys.stderr)
            return 2
        return 0

    def take_game(self):
        with self.lock:
            if self.stop.is_set() or self.next_game >= self.args.games:
                return None
            i = self.next_game
            self.next_game += 1
            return i

    def worker(self, wid):
        a_eng = self.engine("A", "A%d" % wid)
        b_eng = self.engine("B", "B%d" % wid)
        ref = None
        try:
            ref = Referee(self.args.referee, self.iolog, "ref%d" % wid)
            while True:
                i = self.take_game()
                if i is None:
                    break
                for e in (a_eng, b_eng):
                    if not e.healthy:
                        e.kill()
                        e.start()
                self.one_game(i, ref, a_eng, b_eng)
        except EngineError as e:
            self.fatal = str(e)
            self.stop.set()
        finally:
            for e in (a_eng, b_eng):
                e.kill()
            if ref:
                ref.close()

    def one_game(self, i, ref, a_eng, b_eng):
        no, startfen, opening = self.openings[(i // 2) % len(self.openings)]
        a_white = i % 2 == 0
        white, black = (a_eng, b_eng) if a_white else (b_eng, a_eng)
        who = {id(a_eng): "A", id(b_eng): "B"}

        def on_think(eng, elapsed, budget, left):
            self.stats.think(who[id(eng)], elapsed, budget, left)

        def on_fault(eng, what):
            self.stats.fault(who[id(eng)], what)

        t0 = datetime.datetime.now()
        rec, moves, comments, g = play_game(ref, white, black, startfen, opening, self.tc,
                                            self.args.maxplies, on_think, on_fault)
        a_score, loser = score_for_a(rec, a_white)
        kind = {"time forfeit": "time", "rules infraction": "illegal", "abandoned": "crash",
                "adjudication": "adjudication"}.get(rec.termination)
        if kind is None:
            kind = ("mate" if "mates" in rec.reason else "resign" if "resigns" in rec.reason
                    else rec.reason)
        if kind == "time":
            self.stats.fault(loser, "time loss")
        self.stats.result(a_score, loser, kind)
        wname, bname = (self.names[0], self.names[1]) if a_white else (self.names[1], self.names[0])
        tags = [("Event", self.args.event), ("Site", os.uname().nodename), ("Date", t0.strftime("%Y.%m.%d")),
                ("Round", i + 1), ("White", wname), ("Black", bname), ("Result", rec.result)]
        if startfen != START_FEN:
            tags += [("SetUp", "1"), ("FEN", startfen)]
        tags += [("TimeControl", self.tc.pgn()), ("Termination", rec.termination),
                 ("PlyCount", len(moves)), ("Opening", "line %d of %s" % (no, os.path.basename(self.args.openings)))]
        self.pgn.write(pgn_game(tags, startfen, moves, comments, len(opening), rec.result, rec.reason))
        with self.lock:
            self.done_games += 1
            n = self.done_games
            print("Game %d (%s vs %s, opening line %d): %s {%s}" % (
                i + 1, wname, bname, no, rec.result, rec.reason), flush=True)
            if self.sprt and n % 2 == 0:
                s = self.stats
                llr = sprt_llr(s.w, s.d, s.l, self.sprt["elo0"], self.sprt["elo1"])
                lo, hi = sprt_bounds(self.sprt["alpha"], self.sprt["beta"])
                print("SPRT after %d games: LLR %.3f  bounds [%.3f, %.3f]" % (n, llr, lo, hi), flush=True)
                if (llr >= hi or llr <= lo) and not self.decision:
                    self.decision = "SPRT: %s accepted after %d games (LLR %.3f)" % (
                        "H1 (elo >= %g)" % self.sprt["elo1"] if llr >= hi
                        else "H0 (elo <= %g)" % self.sprt["elo0"], n, llr)
                    print(self.decision, flush=True)
                    self.stop.set()
            if self.args.report_every and n % self.args.report_every == 0:
                print(self.stats.summary(self.sprt) + "\n", flush=True)


# --------------------------------------------------------------------------
# Self-check


FAKE_ENGINE = r'''
import sys
mode, moves = sys.argv[1], sys.argv[2].split(",")
gos = 0
for line in sys.stdin:
    w = line.split()
    if not w:
        continue
    if w[0] == "uci":
        print("id name Fake-" + mode); print("uciok")
    elif w[0] == "isready":
        print("readyok")
    elif w[0] == "go":
        gos += 1
        if mode == "illegal":
            print("bestmove e2e5")
        elif mode == "crash" and gos == 2:
            sys.exit(3)
        elif mode == "silent" and gos == 2:
            pass
        elif mode == "double" and gos == 2:
            print("bestmove %s" % moves[gos - 1]); print("bestmove %s" % moves[gos - 1])
        else:
            print("info depth 1 score cp 12 pv x")
            print("bestmove %s" % moves[gos - 1])
    elif w[0] == "quit":
        break
    sys.stdout.flush()
'''


def selfcheck(args):
    """Referee cases and fault handling with scripted engines; True when all pass."""
    ok = True
    iolog = IoLog(args.log)

    def check(name, cond, detail=""):
        nonlocal ok
        print("%-58s %s%s" % (name, "ok" if cond else "FAILED", "" if cond else "  " + detail))
        ok = ok and cond

    # notation and material tables need no engine
    for text, white, want in [("e7e8Q", True, "e7e8q"), ("e7e8=Q", True, "e7e8q"), ("a2a1n", False, "a2a1n"),
                              ("O-O", True, "e1g1"), ("0-0-0", False, "e8c8"), ("g1f3+", True, "g1f3"),
                              ("E2E4", True, "e2e4"), ("xyz", True, None)]:
        legal = ["e1g1", "e8c8"]
        check("notation %s -> %s" % (text, want), normalise_move(text, white, legal) == want,
              repr(normalise_move(text, white, legal)))
    for fen, want in [("8/8/8/4k3/8/8/4K3/8 w - - 0 1", True),
                      ("8/8/8/4k3/8/8/4K3/4B3 w - - 0 1", True),
                      ("8/8/8/4k3/8/8/4K3/4n3 w - - 0 1", True),
                      ("8/8/8/4k3/8/8/4K3/3NN3 w - - 0 1", False),
                      ("8/8/8/4k3/8/8/4K3/4P3 w - - 0 1", False),
                      ("8/8/3b4/4k3/8/8/4K3/4B3 w - - 0 1", True),    # d6 and e1 both dark
                      ("8/8/2b5/4k3/8/8/4K3/4B3 w - - 0 1", False),   # c6 light, e1 dark
                      ("8/8/2B5/4k3/8/8/4K3/4B3 w - - 0 1", False)]:  # two bishops of one side
        check("insufficient material %s" % fen.split()[0], insufficient_material(fen) == want)
    for (w, d, l), want in [((60, 20, 20), (+147.2, None)), ((50, 0, 50), (0.0, None))]:
        e = elo_estimate(w, d, l)[0]
        check("Elo of %d/%d/%d is %+.1f" % (w, d, l, want[0]), abs(e - want[0]) < 0.1, "%.2f" % e)
    lo_b, hi_b = sprt_bounds(0.05, 0.05)
    check("SPRT bounds for alpha=beta=0.05", abs(lo_b + 2.944) < 1e-3 and abs(hi_b - 2.944) < 1e-3)
    check("SPRT LLR grows with a clear win rate",
          sprt_llr(600, 200, 200, 0, 5) > sprt_llr(30, 10, 10, 0, 5) > 0 > sprt_llr(200, 200, 600, 0, 5))

    if not shutil.which(shlex.split(args.referee)[0]):
        print("referee %s not found" % args.referee)
        return None
    ref = Referee(args.referee, iolog)
    # referee verdicts on hand-made games: (name, fen, moves, result, reason)
    cases = [
        ("fool's mate", START_FEN, "f2f3 e7e5 g2g4 d8h4", "0-1", "Black mates"),
        ("stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", "1/2-1/2", "stalemate"),
        ("threefold by knight moves", START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8",
         "1/2-1/2", "threefold repetition"),
        ("fifty-move rule", "8/8/8/4k3/8/8/4K3/4R3 w - - 99 80", "e1d1", "1/2-1/2", "fifty-move rule"),
        ("mate on the hundredth half-move stands", "7k/8/6K1/8/8/8/8/R7 w - - 99 80", "a1a8", "1-0", "White mates"),
        ("K+B v K after a capture", "8/8/8/4k3/8/3r4/4K3/4B3 w - - 0 1", "e2d3", "1/2-1/2", "insufficient material"),
        ("in check is not mate", START_FEN, "e2e4 f7f6 d1h5", None, None),
    ]
    for name, fen, mv, result, reason in cases:
        g = GameState(ref, fen)
        for m in mv.split():
            if m not in g.legal:
                check("referee: " + name, False, "move %s not legal" % m)
                break
            g.push(m)
            # the game must not end before the last move
            if g.status() and len(g.moves) < len(mv.split()):
                check("referee: " + name, False, "ended early: %s" % (g.status(),))
                break
        else:
            st = g.status()
            got = (st[0], st[1]) if st else (None, None)
            check("referee: " + name, got == (result, reason), repr(got))
    g = GameState(ref, START_FEN)
    check("referee: e2e5 is not in the legal list", "e2e5" not in g.legal and len(g.legal) == 20)
    check("openings file: every line is legal", not verify_openings(load_openings(args.openings), ref),
          "; ".join(verify_openings(load_openings(args.openings), ref)))
    bad = [(1, START_FEN, ["e2e4", "e2e4"]), (2, "8/8/8/8 w - - 0 1", [])]
    check("openings: an illegal line and a bad FEN are refused", len(verify_openings(bad, ref)) == 2)

    # whole games with scripted UCI engines: scoring and fault handling
    tmp = tempfile.mkdtemp(prefix="match-selfcheck-")
    fake = os.path.join(tmp, "fake.py")
    with open(fake, "w") as f:
        f.write(FAKE_ENGINE)
    tc = TimeControl(2, 0, margin=0)
    italian = ("e2e4,g1f3,f1c4,e1g1,d2d3,c2c3", "e7e5,b8c6,g8f6,f8c5,d7d6,a7a6")
    game_cases = [
        # (white mode, white moves, black moves, result, termination, fault seen for white)
        ("ok", "f2f3,g2g4", "e7e5,d8h4", "0-1", "normal", None),
        ("illegal", italian[0], italian[1], "0-1", "rules infraction", "illegal move"),
        ("crash", italian[0], italian[1], "0-1", "abandoned", "crash"),
        ("silent", italian[0], italian[1], "0-1", "time forfeit", "missing bestmove"),
        ("double", italian[0], italian[1], "1/2-1/2", "adjudication", "extra bestmove"),
    ]
    py = shlex.quote(sys.executable)
    for mode, wmoves, bmoves, result, term, fault in game_cases:
        wt = UciEngine("%s %s %s %s" % (py, shlex.quote(fake), mode, wmoves), "uci", [], None, "W", iolog)
        bl = UciEngine("%s %s ok %s" % (py, shlex.quote(fake), bmoves), "uci", [], None, "B", iolog)
        wt.start()
        bl.start()
        faults = []
        rec, moves, _, _ = play_game(ref, wt, bl, START_FEN, [], tc, 8 if mode == "double" else 0,
                                     on_fault=lambda e, f: faults.append((e.label, f)))
        good = rec.result == result and rec.termination == term and (fault is None or ("W", fault) in faults)
        check("game: white engine '%s' -> %s, %s" % (mode, result, fault or term), good,
              "%s %s %s %s" % (rec.result, rec.termination, rec.reason, faults))
        if mode == "ok":
            check("game: a loss as white scores 0 for A, as black 1",
                  score_for_a(rec, True) == (0, "A") and score_for_a(rec, False) == (1, "B"))
        wt.kill()
        bl.kill()
    shutil.rmtree(tmp, ignore_errors=True)
    ref.close()
    iolog.close()
    return ok


# --------------------------------------------------------------------------


def parse_option(text):
    k, sep, v = text.partition("=")
    if not sep or not k.strip():
        raise argparse.ArgumentTypeError("expected Name=Value, got %r" % text)
    return k.strip(), v.strip()


def parse_sprt(words):
    p = {"elo0": 0.0, "elo1": 5.0, "alpha": 0.05, "beta": 0.05}
    for w in words:
        k, sep, v = w.partition("=")
        if not sep or k not in p:
            raise SystemExit("--sprt: expected elo0=X elo1=Y alpha=A beta=B, got %r" % w)
        p[k] = float(v)
    if not (0 < p["alpha"] < 1 and 0 < p["beta"] < 1) or p["elo1"] <= p["elo0"]:
        raise SystemExit("--sprt: need 0 < alpha, beta < 1 and elo0 < elo1")
    return p


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    for w in "ab":
        ap.add_argument("--%s-cmd" % w, default=DEFAULT_A if w == "a" else None,
                        help="command line of engine %s" % w.upper())
        ap.add_argument("--%s-proto" % w, choices=("uci", "xboard"), default="uci")
        ap.add_argument("--%s-option" % w, action="append", type=parse_option, default=[],
                        metavar="NAME=VALUE", help="an engine option (repeatable)")
        ap.add_argument("--%s-name" % w, help="name in the PGN and the summary")
    ap.add_argument("--tc", default="10+0.1", help="seconds per game + increment per move")
    ap.add_argument("--st", type=float, help="fixed seconds per move instead of --tc")
    ap.add_argument("--timemargin", type=float, default=None,
                    help="ms an engine may exceed its clock before it loses (0 with --tc, 100 with --st)")
    ap.add_argument("--games", type=int, default=20, help="number of games (the cap with --sprt)")
    ap.add_argument("--concurrency", type=int, default=1, help="games played at once")
    ap.add_argument("--openings", default=DEFAULT_OPENINGS)
    ap.add_argument("--pgnout", help="PGN file (games are appended)")
    ap.add_argument("--log", help="transcript of all engine input and output")
    ap.add_argument("--referee", default=DEFAULT_REFEREE, help="Stockfish command used as referee")
    ap.add_argument("--maxplies", type=int, default=0, help="adjudicate a draw after this many plies (0: off)")
    ap.add_argument("--report-every", type=int, default=10, help="print the summary every N games")
    ap.add_argument("--event", default="Brevola match")
    ap.add_argument("--sprt", nargs="*", metavar="KEY=VALUE",
                    help="SPRT mode: elo0=0 elo1=5 alpha=0.05 beta=0.05")
    ap.add_argument("--selfcheck", action="store_true", help="check the referee and the fault handling")
    args = ap.parse_args(argv)

    if args.selfcheck:
        res = selfcheck(args)
        if res is None:
            return 77
        print("selfcheck: %s" % ("passed" if res else "FAILED"))
        return 0 if res else 1

    if not args.b_cmd:
        ap.error("--b-cmd is required")
    args.sprt_params = parse_sprt(args.sprt) if args.sprt is not None else None
    cpus = os.cpu_count() or 1
    if args.concurrency < 1:
        ap.error("--concurrency must be at least 1")
    if args.concurrency > cpus:
        print("note: concurrency lowered to %d, the number of cores" % cpus, file=sys.stderr)
        args.concurrency = cpus
    if args.games < 1:
        ap.error("--games must be at least 1")
    try:
        tc = TimeControl.parse(args.tc)
        if tc.base <= 0 or tc.inc < 0:
            raise ValueError
    except ValueError:
        ap.error("--tc: expected SECONDS+INCREMENT, e.g. 10+0.1")
    if args.st is not None and args.st <= 0:
        ap.error("--st must be positive")
    if args.st is not None and args.st != int(args.st) and "xboard" in (args.a_proto, args.b_proto):
        ap.error("--st: xboard engines take whole seconds per move")
    try:
        return Match(args).run()
    except EngineError as e:
        print("error: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
