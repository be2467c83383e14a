"""The self-check: the referee's verdicts, the board of the opening readers
against the referee's legal moves, and whole games of scripted UCI engines
for the scoring and the fault handling.  No real engine plays."""

import os
import shlex
import shutil
import sys
import tempfile

from .board import START_FEN, Board
from .engines import TimeControl, UciEngine
from .game import play_game, score_for_a
from .openings import load_openings, verify_openings
from .processes import IoLog
from .referee import GameState, Referee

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

    if not shutil.which(shlex.split(args.referee)[0]):
        print("referee %s not found" % args.referee)
        return None
    ref = Referee(args.referee, iolog)
    # the board that reads SAN openings knows the same legal moves as the referee
    for fen in [START_FEN,
                "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
                "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
                "4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1"]:
        want = sorted(ref.query(fen, [])[2])
        got = sorted(Board(fen).legal_moves())
        check("board: legal moves of %s" % fen.split()[0], got == want,
              "extra %s, missing %s" % (sorted(set(got) - set(want)), sorted(set(want) - set(got))))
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
    bad = [("line 1", START_FEN, ["e2e4", "e2e4"]), ("line 2", "8/8/8/8 w - - 0 1", [])]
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


