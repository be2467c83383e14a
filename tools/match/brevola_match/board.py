"""A small board of the tool's own: enough to read openings written in SAN.

The referee judges the games; this board only turns the moves of PGN openings
into the long algebraic form the engines and the referee use."""

import re

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

FILES = "abcdefgh"
KNIGHT = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
ROOK = ((1, 0), (0, 1), (-1, 0), (0, -1))
BISHOP = ((1, 1), (-1, 1), (-1, -1), (1, -1))
SAN = re.compile(r"^([NBRQK])?([a-h])?([1-8])?(x)?([a-h][1-8])(?:=?([NBRQnbrq]))?$")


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


def sq_name(f, r):
    return FILES[f] + str(r + 1)


class Board:
    """Squares as (file, rank) from 0; pieces as FEN letters."""

    def __init__(self, fen=START_FEN):
        w = fen.split()
        if len(w) < 4 or w[0].count("/") != 7:
            raise ValueError("malformed FEN: %s" % fen)
        self.sq = {}
        for r, row in enumerate(reversed(w[0].split("/"))):
            f = 0
            for ch in row:
                if ch.isdigit():
                    f += int(ch)
                else:
                    if ch.lower() not in "pnbrqk" or f > 7:
                        raise ValueError("malformed FEN: %s" % fen)
                    self.sq[(f, r)] = ch
                    f += 1
        self.white = w[1] == "w"
        self.castling = "" if w[2] == "-" else w[2]
        self.ep = None if w[3] == "-" else (FILES.index(w[3][0]), int(w[3][1]) - 1)
        self.half = int(w[4]) if len(w) > 4 else 0
        self.full = int(w[5]) if len(w) > 5 else 1

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                p = self.sq.get((f, r))
                if p is None:
                    empty += 1
                    continue
                row += (str(empty) if empty else "") + p
                empty = 0
            rows.append(row + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b", self.castling or "-",
                                      sq_name(*self.ep) if self.ep else "-", self.half, self.full)

    def own(self, p, white):
        return p is not None and p.isupper() == white

    def attacked(self, s, by_white):
        """Whether a piece of the side `by_white` attacks square s."""
        at = self.sq.get
        f, r = s
        pawn_r = r - 1 if by_white else r + 1
        for df in (-1, 1):
            if at((f + df, pawn_r)) == ("P" if by_white else "p"):
                return True
        for steps, kinds, slide in ((KNIGHT, "n", False), (KING, "k", False),
                                    (ROOK, "rq", True), (BISHOP, "bq", True)):
            for df, dr in steps:
                t = (f + df, r + dr)
                while 0 <= t[0] < 8 and 0 <= t[1] < 8:
                    p = at(t)
                    if p is not None:
                        if self.own(p, by_white) and p.lower() in kinds:
                            return True
                        break
                    if not slide:
                        break
                    t = (t[0] + df, t[1] + dr)
        return False

    def pseudo_moves(self):
        """(from, to, promotion or '') of every move but for leaving the king in check."""
        out = []
        fwd = 1 if self.white else -1
        for (f, r), p in list(self.sq.items()):
            if not self.own(p, self.white):
                continue
            kind = p.lower()
            if kind == "p":
                last = 7 if self.white else 0
                targets = []
                if (f, r + fwd) not in self.sq:
                    targets.append((f, r + fwd))
                    if r == (1 if self.white else 6) and (f, r + 2 * fwd) not in self.sq:
                        targets.append((f, r + 2 * fwd))
                for df in (-1, 1):
                    t = (f + df, r + fwd)
                    if 0 <= t[0] < 8 and (self.own(self.sq.get(t), not self.white) or t == self.ep):
                        targets.append(t)
                for t in targets:
                    for promo in ("q", "r", "b", "n") if t[1] == last else ("",):
                        out.append(((f, r), t, promo))
                continue
            steps = {"n": KNIGHT, "k": KING, "r": ROOK, "b": BISHOP, "q": ROOK + BISHOP}[kind]
            for df, dr in steps:
                t = (f + df, r + dr)
                while 0 <= t[0] < 8 and 0 <= t[1] < 8:
                    q = self.sq.get(t)
                    if self.own(q, self.white):
                        break
                    out.append(((f, r), t, ""))
                    if q is not None or kind in "nk":
                        break
                    t = (t[0] + df, t[1] + dr)
        # castling: rights, empty squares between, king not passing an attacked square
        r = 0 if self.white else 7
        for right, path, passing, to in (("K", (5, 6), (4, 5, 6), 6), ("Q", (1, 2, 3), (4, 3, 2), 2)):
            if (right if self.white else right.lower()) not in self.castling:
                continue
            if self.sq.get((4, r)) != ("K" if self.white else "k"):
                continue
            if any((f, r) in self.sq for f in path):
                continue
            if any(self.attacked((f, r), not self.white) for f in passing):
                continue
            out.append(((4, r), (to, r), ""))
        return out

    def push(self, move):
        """Play a move given as (from, to, promotion); no legality check."""
        fr, to, promo = move
        p = self.sq.pop(fr)
        captured = self.sq.pop(to, None)
        kind = p.lower()
        if kind == "p" and to == self.ep:
            captured = self.sq.pop((to[0], fr[1]))
        if kind == "k" and abs(to[0] - fr[0]) == 2:
            rook_from, rook_to = ((7, fr[1]), (5, fr[1])) if to[0] == 6 else ((0, fr[1]), (3, fr[1]))
            self.sq[rook_to] = self.sq.pop(rook_from)
        self.sq[to] = (promo.upper() if self.white else promo) if promo else p
        self.ep = (fr[0], (fr[1] + to[1]) // 2) if kind == "p" and abs(to[1] - fr[1]) == 2 else None
        lost = ""
        for s, rights in (((4, 0), "KQ"), ((7, 0), "K"), ((0, 0), "Q"),
                          ((4, 7), "kq"), ((7, 7), "k"), ((0, 7), "q")):
            if s in (fr, to):
                lost += rights
        self.castling = "".join(c for c in self.castling if c not in lost)
        self.half = 0 if kind == "p" or captured else self.half + 1
        if not self.white:
            self.full += 1
        self.white = not self.white

    def leaves_king_safe(self, move):
        b = Board.__new__(Board)
        b.__dict__ = dict(self.__dict__, sq=dict(self.sq))
        b.push(move)
        kings = [s for s, p in b.sq.items() if p == ("K" if self.white else "k")]
        return len(kings) == 1 and not b.attacked(kings[0], b.white)

    def legal_moves(self):
        return [Board.uci(m) for m in self.pseudo_moves() if self.leaves_king_safe(m)]

    def parse_san(self, text):
        """The move (from, to, promotion) that the SAN text names; ValueError when
        it names no legal move or more than one.  Long algebraic (e2e4) is
        taken too."""
        t = text.rstrip("+#!?")
        if t in ("O-O", "0-0", "O-O-O", "0-0-0"):
            r = 0 if self.white else 7
            want = [((4, r), (6 if len(t) == 3 else 2, r), "")]
            cands = [m for m in self.pseudo_moves() if m in want and self.sq.get((4, r), "").lower() == "k"]
        else:
            m = SAN.match(t)
            uci = re.match(r"^([a-h][1-8])([a-h][1-8])([nbrq]?)$", t)
            if not m and not uci:
                raise ValueError("not a move: %s" % text)
            cands = []
            if m:
                piece, ff, fr_rank, _, dest, pr = m.groups()
                cands = [(fr, to, promo) for fr, to, promo in self.pseudo_moves()
                         if self.sq[fr].upper() == (piece or "P") and sq_name(*to) == dest
                         and (ff is None or FILES[fr[0]] == ff)
                         and (fr_rank is None or str(fr[1] + 1) == fr_rank)
                         and promo == (pr or "").lower()]
            if not cands and uci:
                cands = [mv for mv in self.pseudo_moves()
                         if (sq_name(*mv[0]), sq_name(*mv[1]), mv[2]) == uci.groups()]
        cands = [mv for mv in cands if self.leaves_king_safe(mv)]
        if len(cands) != 1:
            raise ValueError("%s move: %s" % ("ambiguous" if cands else "illegal", text))
        return cands[0]

    @staticmethod
    def uci(move):
        fr, to, promo = move
        return sq_name(*fr) + sq_name(*to) + promo
