"""The command line: options, their checks, and the match or the self-check."""

import argparse
import os
import sys

from .engines import TimeControl
from .processes import EngineError
from .runner import Match
from .selfcheck import selfcheck

TOOLS = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_A = os.path.join(os.path.dirname(TOOLS), "build", "brevola-uci")
DEFAULT_OPENINGS = os.path.join(TOOLS, "data", "openings.txt")
DEFAULT_REFEREE = "/usr/games/stockfish"
DESCRIPTION = "Play matches between two chess engines (UCI or xboard) under a referee."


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


def parse_args(argv=None):
    """The options, checked; SPRT parameters in args.sprt_params."""
    ap = argparse.ArgumentParser(description=DESCRIPTION,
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
    ap.add_argument("--openings", default=DEFAULT_OPENINGS,
                    help="start positions: the tool's own list, an .epd or a .pgn file")
    ap.add_argument("--openings-order", choices=("sequential", "random"), default="sequential",
                    help="play the openings as in the file or shuffled by --seed")
    ap.add_argument("--seed", type=int, help="seed of the random order (default: a fresh one, or the state file's)")
    ap.add_argument("--state", metavar="FILE",
                    help="record every finished game in FILE; run again with it to resume")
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
        return args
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
    return args


def main(argv=None):
    args = parse_args(argv)
    if args.selfcheck:
        res = selfcheck(args)
        if res is None:
            return 77
        print("selfcheck: %s" % ("passed" if res else "FAILED"))
        return 0 if res else 1
    try:
        return Match(args).run()
    except EngineError as e:
        print("error: %s" % e, file=sys.stderr)
        return 2
