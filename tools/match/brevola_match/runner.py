"""The match: workers that each own two engines and a referee, the schedule
of games (opening, colours), the running totals, the SPRT and the state file."""

import datetime
import hashlib
import os
import random
import sys
import threading

from .board import START_FEN
from .engines import TimeControl, make_engine
from .game import play_game, score_for_a
from .openings import load_openings, opening_order, verify_openings
from .pgn import PgnWriter, pgn_game
from .processes import EngineError, IoLog
from .referee import Referee
from .state import StateError, StateFile, stored_seed
from .stats import Stats, sprt_verdict


class Match:
    def __init__(self, args, out=None):
        self.args = args
        self.out = out or sys.stdout
        self.iolog = IoLog(args.log)
        self.tc = (TimeControl(movetime=args.st, margin=(args.timemargin if args.timemargin is not None else 100) / 1000.0)
                   if args.st else TimeControl.parse(args.tc))
        if not args.st:
            self.tc.margin = (args.timemargin or 0) / 1000.0
        self.pgn = PgnWriter(args.pgnout)
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.done = set()       # numbers of the finished games
        self.started = set()    # and of those being played
        self.sprt = args.sprt_params
        self.fatal = None
        self.decision = None
        self.state = None

    def say(self, text):
        print(text, file=self.out, flush=True)

    def engine(self, which, label):
        a = self.args
        if which == "A":
            return make_engine(a.a_cmd, a.a_proto, a.a_option, a.a_name, label, self.iolog)
        return make_engine(a.b_cmd, a.b_proto, a.b_option, a.b_name, label, self.iolog)

    def settings(self):
        """What decides the games: a state file written under other settings is refused."""
        a = self.args
        with open(a.openings, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        return {"a_cmd": a.a_cmd, "a_proto": a.a_proto, "a_option": a.a_option,
                "b_cmd": a.b_cmd, "b_proto": a.b_proto, "b_option": a.b_option,
                "tc": self.tc.pgn(), "timemargin": self.tc.margin, "maxplies": a.maxplies,
                "openings": os.path.abspath(a.openings), "openings_sha256": digest,
                "openings_order": a.openings_order, "seed": self.seed, "sprt": self.sprt}

    def load(self):
        """Openings, their order and the games already played (with --state)."""
        a = self.args
        try:
            self.openings = load_openings(a.openings)
        except (OSError, ValueError) as e:
            raise EngineError(str(e))
        if not self.openings:
            raise EngineError("no openings in %s" % a.openings)
        self.seed = a.seed
        records = []
        if a.state:
            if self.seed is None:
                self.seed = stored_seed(a.state)
            if self.seed is None:
                self.seed = random.SystemRandom().randrange(2 ** 32)
            self.state = StateFile(a.state, self.settings())
            try:
                records = self.state.load()
            except StateError as e:
                raise EngineError(str(e))
        elif self.seed is None:
            self.seed = random.SystemRandom().randrange(2 ** 32)
        self.order = opening_order(len(self.openings), a.openings_order, self.seed)
        return records

    def setup(self):
        """The referee checks the openings; each engine is started once for its name."""
        a = self.args
        ref = Referee(a.referee, self.iolog)
        errors = verify_openings(self.openings, ref)
        ref.close()
        if errors:
            raise EngineError("%s:\n  %s" % (a.openings, "\n  ".join(errors)))
        names = []
        fen_starts = any(fen != START_FEN for _, fen, _ in self.openings)
        for which in "AB":
            e = self.engine(which, which)
            e.start()
            names.append(e.name)
            no_setboard = e.proto == "xboard" and e.features.get("setboard") != "1"
            e.kill()
            if fen_starts and no_setboard:
                raise EngineError("%s cannot start from the FEN positions of %s (no setboard)" % (
                    names[-1], a.openings))
        return names

    def run(self):
        a = self.args
        records = self.load()
        names = self.setup()
        if names[0] == names[1]:
            names = [names[0] + " (A)", names[1] + " (B)"]
        self.names = names
        self.stats = Stats(*names)
        for rec in records:
            self.count(rec, quiet=True)
        self.say("Match %s vs %s, %s, %d games%s, %d at a time, %d openings%s" % (
            names[0], names[1], self.tc.pgn(), a.games, " at most (SPRT)" if self.sprt else "",
            a.concurrency, len(self.openings),
            " in random order (seed %d)" % self.seed if a.openings_order == "random" else ""))
        if records:
            self.say("Resuming from %s: %d games already played" % (a.state, len(records)))
        if self.decision:
            self.say(self.decision)
        workers = [threading.Thread(target=self.worker, args=(i,), daemon=True) for i in range(a.concurrency)]
        for t in workers:
            t.start()
        try:
            for t in workers:
                while t.is_alive():
                    t.join(0.5)
        except KeyboardInterrupt:
            self.stop.set()
            self.say("\ninterrupted; finishing the games in progress")
            for t in workers:
                t.join()
        self.say("\nFinal result:\n" + self.stats.summary(self.sprt))
        if self.sprt:
            self.say(self.decision or "SPRT: no decision within %d games" % len(self.done))
        self.iolog.close()
        if self.fatal:
            print("error: %s" % self.fatal, file=sys.stderr)
            return 2
        return 0

    def take_game(self):
        with self.lock:
            if self.stop.is_set():
                return None
            for i in range(self.args.games):
                if i not in self.done and i not in self.started:
                    self.started.add(i)
                    return i
            return None

    def open_worker(self, wid):
        ctx = {"A": self.engine("A", "A%d" % wid), "B": self.engine("B", "B%d" % wid), "ref": None}
        ctx["ref"] = Referee(self.args.referee, self.iolog, "ref%d" % wid)
        return ctx

    def close_worker(self, ctx):
        for e in (ctx["A"], ctx["B"]):
            e.kill()
        if ctx["ref"]:
            ctx["ref"].close()

    def worker(self, wid):
        ctx = None
        try:
            ctx = self.open_worker(wid)
            while True:
                i = self.take_game()
                if i is None:
                    break
                self.count(self.play(ctx, i))
        except EngineError as e:
            self.fatal = str(e)
            self.stop.set()
        finally:
            if ctx:
                self.close_worker(ctx)

    def opening(self, i):
        """(index in the file, label, start FEN, moves) of game i; each opening twice."""
        k = self.order[(i // 2) % len(self.openings)]
        return (k,) + tuple(self.openings[k])

    def play(self, ctx, i):
        """Play game i and return its record."""
        for e in (ctx["A"], ctx["B"]):
            if not e.healthy:
                e.kill()
                e.start()
        a_eng, b_eng = ctx["A"], ctx["B"]
        k, label, startfen, opening = self.opening(i)
        a_white = i % 2 == 0
        white, black = (a_eng, b_eng) if a_white else (b_eng, a_eng)
        who = {id(a_eng): "A", id(b_eng): "B"}
        rec = {"game": i, "opening": k, "a_white": a_white, "faults": {"A": {}, "B": {}},
               "overrun": {"A": None, "B": None}, "a_longest": 0.0, "a_lowest_clock": None}

        def on_think(eng, elapsed, budget, left):
            w = who[id(eng)]
            if rec["overrun"][w] is None or elapsed - budget > rec["overrun"][w]:
                rec["overrun"][w] = elapsed - budget
            if w == "A":
                rec["a_longest"] = max(rec["a_longest"], elapsed)
                if rec["a_lowest_clock"] is None or left < rec["a_lowest_clock"]:
                    rec["a_lowest_clock"] = left

        def on_fault(eng, what):
            f = rec["faults"][who[id(eng)]]
            f[what] = f.get(what, 0) + 1

        t0 = datetime.datetime.now()
        g, moves, comments, _ = play_game(ctx["ref"], white, black, startfen, opening, self.tc,
                                          self.args.maxplies, on_think, on_fault)
        a_score, loser = score_for_a(g, a_white)
        kind = {"time forfeit": "time", "rules infraction": "illegal", "abandoned": "crash",
                "adjudication": "adjudication"}.get(g.termination)
        if kind is None:
            kind = ("mate" if "mates" in g.reason else "resign" if "resigns" in g.reason
                    else g.reason)
        if kind == "time":
            on_fault(a_eng if loser == "A" else b_eng, "time loss")
        rec.update(result=g.result, reason=g.reason, a_score=a_score, loser=loser, kind=kind)
        wname, bname = self.game_names(rec)
        tags = [("Event", self.args.event), ("Site", os.uname().nodename), ("Date", t0.strftime("%Y.%m.%d")),
                ("Round", i + 1), ("White", wname), ("Black", bname), ("Result", g.result)]
        if startfen != START_FEN:
            tags += [("SetUp", "1"), ("FEN", startfen)]
        tags += [("TimeControl", self.tc.pgn()), ("Termination", g.termination),
                 ("PlyCount", len(moves)), ("Opening", "%s of %s" % (label, os.path.basename(self.args.openings)))]
        self.pgn.write(pgn_game(tags, startfen, moves, comments, len(opening), g.result, g.reason))
        return rec

    def game_names(self, rec):
        return (self.names[0], self.names[1]) if rec["a_white"] else (self.names[1], self.names[0])

    def count(self, rec, quiet=False):
        """Add a finished game to the totals and the state file; print its line,
        the SPRT after each completed pair and the summary every --report-every games.
        `quiet`: a game read back from the state file."""
        with self.lock:
            self.done.add(rec["game"])
            self.started.discard(rec["game"])
            if not quiet and self.state:
                self.state.add(rec)
            pair_done = self.stats.add(rec)
            n = len(self.done)
            if not quiet:
                wname, bname = self.game_names(rec)
                self.say("Game %d (%s vs %s, opening %s): %s {%s}" % (
                    rec["game"] + 1, wname, bname, self.openings[rec["opening"]][0], rec["result"], rec["reason"]))
            if self.sprt and pair_done:
                llr, lo, hi, verdict = sprt_verdict(self.stats.penta, self.sprt)
                if not quiet:
                    self.say("SPRT after %d games (%d pairs): LLR %.3f  bounds [%.3f, %.3f]" % (
                        n, sum(self.stats.penta), llr, lo, hi))
                if verdict and not self.decision:
                    self.decision = "SPRT: %s accepted after %d games (LLR %.3f)" % (
                        "H1 (elo >= %g)" % self.sprt["elo1"] if verdict == "H1"
                        else "H0 (elo <= %g)" % self.sprt["elo0"], n, llr)
                    if not quiet:
                        self.say(self.decision)
                    self.stop.set()
            if not quiet and self.args.report_every and n % self.args.report_every == 0:
                self.say(self.stats.summary(self.sprt) + "\n")
