"""The players: UCI and xboard engines driven move by move, and the time control."""

import os
import shlex
import time

from .board import START_FEN
from .processes import EOF, EngineError, Process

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


