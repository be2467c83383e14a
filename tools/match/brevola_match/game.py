"""One game between two engines under the referee."""

from .referee import GameState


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


