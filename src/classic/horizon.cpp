#include "classic/horizon.h"

#include "movegen/generate.h"
#include "movegen/generators.h"
#include "position/quick_move.h"

namespace brevola {
namespace {

// A capture found by the horizon's look over the pieces: the victim's code
// (the key selection ranks it by), Normal or the promotion code, the two
// squares, and for en passant its record, which is decided by making it.
struct Capture {
    int32_t key;
    MoveKind kind;
    const Square *from;
    const Square *to;
    Move *made;
};

// The look over the pieces: the captures in list order.
struct CaptureScan {
    SideMask side;
    int count;
    Capture list[MaxMovesPerPly];

    void add(int32_t key, MoveKind kind, const Square *from, const Square *to) {
        list[count++] = Capture{key, kind, from, to, nullptr};
    }
};

// The promotion codes when a pawn's move ends on `to`, else null: the same
// test as the generators'.
inline const PieceCode *promotionsOnto(const Square *to) {
    if (to < board + 50) return WhitePromotions;
    if (to >= board + 110) return BlackPromotions;
    return nullptr;
}

// A king or knight step: a capture onto an enemy piece, a quiet move onto an
// empty square.
template <int D> inline void scanStep(CaptureScan &s, const Square *from) {
    PieceCode code = from[D].code;
    int32_t test = code & s.side;
    if (test == 0) s.add(code, Normal, from, from + D);
}

// A sliding ray: past its empty squares, a capture if an enemy piece ends it.
template <int D> inline void scanRay(CaptureScan &s, const Square *from) {
    const Square *to = from + D;
    while (to->code < 0) to += D;
    if ((to->code & s.side) == 0) s.add(to->code, Normal, from, to);
}

template <int D> inline void scanPawnCapture(CaptureScan &s, const Square *from) {
    const Square *to = from + D;
    PieceCode code = to->code;
    if ((code & s.side) != 0) return;
    if (const PieceCode *codes = promotionsOnto(to)) {
        for (int i = 0; i < 4; ++i) s.add(code, codes[i], from, to);
    } else {
        s.add(code, Normal, from, to);
    }
}

// One piece's captures, in the order of its generator.
[[gnu::always_inline]] inline void scanPiece(CaptureScan &s, const Square *from) {
    PieceCode code = from->code;
    if (code & PawnBits) {
        if (s.side & WhiteColourBit) {
            scanPawnCapture<-9>(s, from);
            scanPawnCapture<-11>(s, from);
        } else {
            scanPawnCapture<+11>(s, from);
            scanPawnCapture<+9>(s, from);
        }
    } else if (code & KnightBits) {
        scanStep<-19>(s, from);
        scanStep<-21>(s, from);
        scanStep<-8>(s, from);
        scanStep<-12>(s, from);
        scanStep<+21>(s, from);
        scanStep<+19>(s, from);
        scanStep<+12>(s, from);
        scanStep<+8>(s, from);
    } else if (code & KingBits) {
        scanStep<-10>(s, from);
        scanStep<+10>(s, from);
        scanStep<-1>(s, from);
        scanStep<+1>(s, from);
        scanStep<-9>(s, from);
        scanStep<+11>(s, from);
        scanStep<-11>(s, from);
        scanStep<+9>(s, from);
    } else {
        if (code & StraightBits) {
            scanRay<-10>(s, from);
            scanRay<+10>(s, from);
            scanRay<+1>(s, from);
            scanRay<-1>(s, from);
        }
        if (code & DiagonalBits) {
            scanRay<-9>(s, from);
            scanRay<+11>(s, from);
            scanRay<-11>(s, from);
            scanRay<+9>(s, from);
        }
    }
}

// The loop's state as trying the moves one by one leaves it.
struct Trial {
    uint64_t legal;
    int32_t best;
    int32_t parentBest;
    HorizonEnd end;

    // A legal move worth `value` is tried: true when the loop ends at it.
    bool ends(int32_t value) {
        ++legal;
        if (value <= best) return false;
        best = value;
        if (value == MateValue) {
            end = HorizonEnd::Mate;
            return true;
        }
        if (wrapNeg(value) <= parentBest) {
            end = HorizonEnd::Cutoff;
            return true;
        }
        return false;
    }
};

// The running score a move from `from` to `to` leaves, as scoreAfterUnmade.
inline int32_t valueOf(int32_t entry, const Square *from, const Square *to, MoveKind kind) {
    int32_t score =
        wrapAdd(entry, wrapAdd(wrapSub(to->placeValue, from->placeValue), to->code & MaterialMask));
    if (isPromotion(kind)) score = wrapAdd(score, kind);
    return score;
}

// The quiet moves of one piece, tried in the reverse of its generator's
// order: `legalTo` decides a target (every target of a free piece is legal).
// True when the loop ends at one of them.
template <typename LegalTo>
[[gnu::always_inline]] inline bool tryQuietMoves(Trial &t, SideMask side, int32_t entry,
                                                 const Square *from, LegalTo legalTo) {
    int32_t base = wrapSub(entry, from->placeValue);
    // An empty target's material is one unit: EmptyCode's.
    auto quiet = [&](const Square *to, MoveKind kind) {
        if (!legalTo(to)) return false;
        int32_t value = wrapAdd(base, wrapAdd(to->placeValue, EmptyCode & MaterialMask));
        if (isPromotion(kind)) value = wrapAdd(value, kind);
        return t.ends(value);
    };
    auto ray = [&](int d) {
        const Square *to = from + d;
        while (to->code < 0) to += d;
        for (to -= d; to != from; to -= d)
            if (quiet(to, Normal)) return true;
        return false;
    };
    auto steps = [&](const int(&d)[8]) {
        for (int i = 7; i >= 0; --i)
            if (from[d[i]].code < 0 && quiet(from + d[i], Normal)) return true;
        return false;
    };
    PieceCode code = from->code;
    if (code & PawnBits) {
        bool white = (side & WhiteColourBit) != 0;
        int step = white ? -10 : 10;
        bool start = white ? from >= board + 100 : from < board + 60;
        const Square *one = from + step;
        if ((one->code & side) >= 0) return false;
        if (start) {
            const Square *two = one + step;
            if ((two->code & side) < 0 && quiet(two, DoublePush)) return true;
            return quiet(one, Normal);
        }
        if (const PieceCode *codes = promotionsOnto(one)) {
            for (int i = 3; i >= 0; --i)
                if (quiet(one, codes[i])) return true;
            return false;
        }
        return quiet(one, Normal);
    }
    if (code & KnightBits) {
        static constexpr int Jumps[8] = {-19, -21, -8, -12, +21, +19, +12, +8};
        return steps(Jumps);
    }
    if (code & KingBits) {
        static constexpr int Steps[8] = {-10, +10, -1, +1, -9, +11, -11, +9};
        return steps(Steps);
    }
    if (code & DiagonalBits)
        if (ray(+9) || ray(-11) || ray(+11) || ray(-9)) return true;
    if (code & StraightBits)
        if (ray(-1) || ray(+1) || ray(+10) || ray(-10)) return true;
    return false;
}

// The step from the king along which the piece on `from` is pinned, or 0.
inline int32_t pinStep(const PinnedPieces &pins, const Square *from) {
    for (int i = 0; i < pins.count; ++i)
        if (pins.square[i] == from) return pins.step[i];
    return 0;
}

} // namespace

bool runHorizon(Ply *p, HorizonEnd &result) {
    if (p->king->square->piece != p->king) return false;
    PinnedPieces pins;
    if (findCheckAndPins(p, pins)) return false;
    p->kingAttacked = false;
    p->legalCount = 0;
    const Square *kingSquare = p->king->square;

    // En passant records first, as the list holds them; the castling records
    // follow them. Both are decided by making them.
    Move *start = p->listStart, *out = start;
    if ((p - 1)->doublePushSquare) out = generateEnPassant(p, out);
    Move *enPassantEnd = out;

    CaptureScan scan;
    scan.side = p->side;
    scan.count = 0;
    for (Move *m = start; m < enPassantEnd; ++m)
        scan.list[scan.count++] =
            Capture{m->sortKey, m->kind, m->mover->square, m->mover->square + m->delta, m};
    PieceEntry *entry = p->pieces;
    for (; entry->square; ++entry) {
        const Square *from = entry->square;
        if (from->piece == entry) scanPiece(scan, from);
    }
    PieceEntry *lastEntry = entry;
    out = generateCastling(p, out);
    (p + 1)->listStart = out;

    // Selection order of the captures: the highest key first, the later of
    // equal keys first.
    const Capture *order[MaxMovesPerPly];
    int captureCount = 0;
    for (int c = scan.count; c-- > 0;) {
        const Capture *capture = &scan.list[c];
        int i = captureCount++;
        for (; i > 0 && order[i - 1]->key < capture->key; --i) order[i] = order[i - 1];
        order[i] = capture;
    }

    int32_t score = runningScore;
    Trial t{0, MinusInfinity, (p - 1)->bestValue, HorizonEnd::AllTried};
    for (int i = 0; i < captureCount; ++i) {
        const Capture *c = order[i];
        int32_t value;
        if (c->made) {
            if (!isLegalMade(p, c->made, score, value)) continue;
        } else {
            if (!isLegalFromTo(p, pins, c->from, c->to)) continue;
            value = valueOf(score, c->from, c->to, c->kind);
        }
        if (t.ends(value)) goto done;
    }
    // Castling, the last records, queen side first.
    for (Move *m = out; m-- > enPassantEnd;) {
        int32_t value;
        if (isLegalMade(p, m, score, value) && t.ends(value)) goto done;
    }
    // The other moves: the last piece's first, each piece's in the reverse
    // of its generator's order.
    for (PieceEntry *e = lastEntry; e-- > p->pieces;) {
        const Square *from = e->square;
        if (from->piece != e) continue;
        bool ended;
        if (from == kingSquare) {
            ended = tryQuietMoves(t, p->side, score, from,
                                  [p](const Square *to) { return !isSquareAttacked(p, to); });
        } else if (int32_t step = pinStep(pins, from)) {
            ended = tryQuietMoves(t, p->side, score, from, [&](const Square *to) {
                return staysOnPinLine(kingSquare, step, from, to);
            });
        } else {
            ended = tryQuietMoves(t, p->side, score, from, [](const Square *) { return true; });
        }
        if (ended) break;
    }
done:
    p->legalCount = t.legal;
    legalMoveCount += t.legal;
    p->bestValue = t.best;
    result = t.end;
    return true;
}

} // namespace brevola
