// Deciding a generated move from the board as it stands, without making it:
// whether it is legal and the running score its make would leave. Perft's
// last ply and the search's horizon use it; every answer is the one that
// make, the check test and unmake would give.
#pragma once

#include "core/ply.h"
#include "movegen/attack.h"
#include "position/make_move.h"

namespace brevola {

// The own pieces that stand alone between the king and an enemy slider of
// the line's kind, with the step from the king towards them. At most one a
// line, so at most eight.
struct PinnedPieces {
    int count;
    const Square *square[8];
    int32_t step[8];
};

// Whether the board as it stands decides the ply's moves: the own king is on
// its square (a captured king's entry points at its captor's square) and was
// not attacked when the list was made.
inline bool boardDecidesMoves(const Ply *ply) {
    return !ply->kingAttacked && ply->king->square->piece == ply->king;
}

namespace quick_detail {

template <int D>
inline void pinAlong(const Square *king, SideMask side, int32_t enemySliders, PinnedPieces &pins) {
    const Square *s = king + D;
    while (s->code < 0) s += D;
    if (!s->piece || (s->code & side) <= 0) return; // the border, or an enemy piece
    const Square *beyond = s + D;
    while (beyond->code < 0) beyond += D;
    if ((beyond->code & enemySliders) == 0) return;
    pins.square[pins.count] = s;
    pins.step[pins.count] = D;
    ++pins.count;
}

} // namespace quick_detail

// The pins of the side to move at the ply (whose king is on the board).
inline void findPins(const Ply *ply, PinnedPieces &pins) {
    pins.count = 0;
    const Square *king = ply->king->square;
    SideMask side = ply->side;
    // The enemy's half of each colour pair: the black bits for White.
    int32_t enemy = (side & WhiteColourBit) ? 0xAA : 0x55;
    int32_t straight = StraightBits & enemy, diagonal = DiagonalBits & enemy;
    quick_detail::pinAlong<-10>(king, side, straight, pins);
    quick_detail::pinAlong<+10>(king, side, straight, pins);
    quick_detail::pinAlong<-1>(king, side, straight, pins);
    quick_detail::pinAlong<+1>(king, side, straight, pins);
    quick_detail::pinAlong<-9>(king, side, diagonal, pins);
    quick_detail::pinAlong<+9>(king, side, diagonal, pins);
    quick_detail::pinAlong<-11>(king, side, diagonal, pins);
    quick_detail::pinAlong<+11>(king, side, diagonal, pins);
}

namespace quick_detail {

// One line from the king: true when its nearest piece attacks the king
// (First and Rest as in attackedAlong: the attackers next to the king and
// further away); otherwise an own piece with an enemy slider of the line's
// kind (Rest's low byte) behind it is noted as pinned.
template <int D, uint32_t First, uint32_t Rest>
inline bool attackOrPinAlong(const Square *king, SideMask side, PinnedPieces &pins) {
    const Square *s = king + D;
    int32_t code = s->code;
    if (code & fromBits(First) & 0xFF) return true;
    if (code < 0) {
        do {
            s += D;
            code = s->code;
        } while (code < 0);
        if (code & fromBits(Rest) & 0xFF) return true;
    }
    if (!s->piece || (code & side) <= 0) return false; // the border, or an enemy piece
    const Square *beyond = s + D;
    while (beyond->code < 0) beyond += D;
    if ((beyond->code & fromBits(Rest) & 0xFF) == 0) return false;
    pins.square[pins.count] = s;
    pins.step[pins.count] = D;
    ++pins.count;
    return false;
}

} // namespace quick_detail

// Whether the king of the ply's side (on the board) is attacked, found in the
// same look along the eight lines that finds the pins: the answer of
// isInCheck, and when it is false, the pins of findPins.
inline bool findCheckAndPins(const Ply *ply, PinnedPieces &pins) {
    using namespace quick_detail;
    pins.count = 0;
    const Square *k = ply->king->square;
    SideMask side = ply->side;
    if (side & WhiteColourBit) // attacked by Black
        return attackOrPinAlong<-9, 0x8000038Au, 0x80000308u>(k, side, pins) ||
               attackOrPinAlong<-11, 0x8000038Au, 0x80000308u>(k, side, pins) ||
               attackOrPinAlong<+11, 0x80000388u, 0x80000308u>(k, side, pins) ||
               attackOrPinAlong<+9, 0x80000388u, 0x80000308u>(k, side, pins) ||
               attackOrPinAlong<-10, 0x800003A0u, 0x80000320u>(k, side, pins) ||
               attackOrPinAlong<+10, 0x800003A0u, 0x80000320u>(k, side, pins) ||
               attackOrPinAlong<+1, 0x800003A0u, 0x80000320u>(k, side, pins) ||
               attackOrPinAlong<-1, 0x800003A0u, 0x80000320u>(k, side, pins) ||
               attack_detail::attackedByKnight<0x800>(k);
    return attackOrPinAlong<+11, 0x80000345u, 0x80000304u>(k, side, pins) ||
           attackOrPinAlong<+9, 0x80000345u, 0x80000304u>(k, side, pins) ||
           attackOrPinAlong<-9, 0x80000344u, 0x80000304u>(k, side, pins) ||
           attackOrPinAlong<-11, 0x80000344u, 0x80000304u>(k, side, pins) ||
           attackOrPinAlong<-10, 0x80000350u, 0x80000310u>(k, side, pins) ||
           attackOrPinAlong<+10, 0x80000350u, 0x80000310u>(k, side, pins) ||
           attackOrPinAlong<+1, 0x80000350u, 0x80000310u>(k, side, pins) ||
           attackOrPinAlong<-1, 0x80000350u, 0x80000310u>(k, side, pins) ||
           attack_detail::attackedByKnight<0x400>(k);
}

// Moves that change more than the mover's two squares: en passant empties a
// third square, castling moves the rook. They are decided by making them.
inline bool needsMaking(MoveKind kind) {
    static_assert(CastleKingSide == 2 && CastleQueenSide == 3 && EnPassant == 4,
                  "the three kinds are 2, 3 and 4");
    return static_cast<uint32_t>(kind) - 2u < 3u;
}

// Whether a move from `from` to `to` by a piece pinned along `step` (from the
// king towards it) stays on the line.
inline bool staysOnPinLine(const Square *king, int32_t step, const Square *from, const Square *to) {
    for (const Square *s = king + step;; s += step) {
        if (s == to) return true;
        if (s != from && s->code >= 0) return false; // reached the pinner first
    }
}

// Whether a move that needs no making, given by its two squares, is legal at
// a ply where the board decides moves. A king move is legal when its target is not attacked: an
// attacker whose line to the target ran through the king's own square would
// attack the king, so the king need not be lifted off it. Any other move is
// legal unless its piece is pinned and leaves the line: a pinned piece may
// only move towards the king or the pinner along the line, the pinner's
// capture included.
inline bool isLegalFromTo(const Ply *ply, const PinnedPieces &pins, const Square *from,
                          const Square *to) {
    const Square *king = ply->king->square;
    if (from == king) return !isSquareAttacked(ply, to);
    for (int i = 0; i < pins.count; ++i)
        if (pins.square[i] == from) return staysOnPinLine(king, pins.step[i], from, to);
    return true;
}

// The same for a generated move.
inline bool isLegalUnmade(const Ply *ply, const PinnedPieces &pins, const Move *move) {
    const PieceEntry *mover = move->mover;
    const Square *from = mover->square;
    const Square *to = from + move->delta;
    if (mover == ply->king) return !isSquareAttacked(ply, to);
    for (int i = 0; i < pins.count; ++i) {
        if (pins.square[i] != from) continue;
        int32_t step = pins.step[i];
        for (const Square *s = ply->king->square + step;; s += step) {
            if (s == to) return true;
            if (s != from && s->code >= 0) return false; // reached the pinner first
        }
    }
    return true;
}

// The running score that making a move that needs no making would leave,
// from `score` before it: the same sum as makeMove's.
inline int32_t scoreAfterUnmade(const Move *move, int32_t score) {
    const Square *from = move->mover->square;
    const Square *to = from + move->delta;
    score =
        wrapAdd(score, wrapAdd(wrapSub(to->placeValue, from->placeValue), to->code & MaterialMask));
    MoveKind kind = move->kind;
    if (isPromotion(kind)) score = wrapAdd(score, kind);
    return score;
}

// Make, test, unmake for the moves that need making; the running score their
// make leaves goes to `score`. The move's key is kept: the move stays a
// candidate for selection. Uses the ply's undo fields as makeMove does.
inline bool isLegalMade(Ply *ply, Move *move, int32_t entry, int32_t &score) {
    int32_t key = move->sortKey;
    score = makeMove(move, ply, entry);
    bool attacked = leftKingAttacked(ply);
    unmakeMove(ply, move);
    move->sortKey = key;
    return !attacked;
}

} // namespace brevola
