// The engine search's evaluation: material and piece placement, middle
// game and end game blended by the material left, in centipawns. It is kept
// incrementally in a per-ply state beside the position key; the state of a
// child is the parent's plus the change a move makes, computed from the
// move's fields before the move is made. The terms read from the board are
// in eval_terms.h, every weight in the record of eval_weights.h.
#pragma once

#include <cstdint>

#include "core/move.h"
#include "core/ply.h"
#include "eval/eval_layout.h"
#include "eval/eval_weights.h"
#include "position/keys.h"

namespace brevola::eval {

// Material and placement by piece kind and square as its owner sees the
// board (a1 = 0 for white, a8 = 0 for black), from the weights' record.
struct PieceSquareTable {
    EvalPair value[6][64];
};
constexpr PieceSquareTable makePieceSquareTable() {
    PieceSquareTable t{};
    for (int kind = 0; kind < 6; ++kind)
        for (int sq = 0; sq < 64; ++sq)
            t.value[kind][sq] =
                evalWeights.pair[PieceValueAt + kind] + evalWeights.pair[placementAt(kind, sq)];
    return t;
}
inline constexpr PieceSquareTable pieceSquare = makePieceSquareTable();

// What the engine search keeps per ply besides the board: the key of the
// pieces and the side to move, the white-relative middle-game and end-game
// sums, the phase, the piece counts and the halfmove clock.
struct NodeState {
    uint64_t pieceKey;
    uint64_t pawnKey; // the pawns alone: the pawn cache's key
    int32_t middle;
    int32_t end;
    int32_t phase;
    int32_t halfmove;
    uint8_t count[12];
};

// A piece of the given index enters (sign +1) or leaves (sign -1) a square:
// material, placement, phase, counts and the key change together.
inline void changePiece(NodeState &s, int index, int square, int32_t sign) {
    int kind = index % 6;
    bool white = index < 6;
    int own = white ? square : square ^ 56;
    EvalPair value = pieceSquare.value[kind][own];
    int32_t towardsWhite = white ? sign : -sign;
    s.middle += towardsWhite * value.middle;
    s.end += towardsWhite * value.end;
    s.phase += sign * evalWeights.phaseWeight[kind];
    s.count[index] = static_cast<uint8_t>(s.count[index] + sign);
    s.pieceKey ^= keyTables.piece[index][square];
    if (kind == 5) s.pawnKey ^= keyTables.piece[index][square];
}
inline void addPiece(NodeState &s, int index, int square) { changePiece(s, index, square, +1); }
inline void removePiece(NodeState &s, int index, int square) { changePiece(s, index, square, -1); }

// The state of the position on the board, from scratch; the halfmove clock is
// the caller's.
inline NodeState stateOfBoard(SideMask sideToMove, int32_t halfmove) {
    NodeState s{};
    s.pieceKey = (sideToMove & WhiteColourBit) ? 0 : keyTables.blackToMove;
    for (int i = 0; i < BoardSquares; ++i)
        if (board[i].piece) addPiece(s, pieceIndexOf(board[i].code), squareMap.of[i]);
    s.halfmove = halfmove;
    return s;
}

// The state after `move`, made at `ply` from `parent`, computed from the
// move's fields before makeMove runs.
inline void stateAfterMove(const NodeState &parent, NodeState &child, const Move *move,
                           const Ply *ply) {
    child = parent;
    Square *from = move->mover->square;
    Square *to = from + move->delta;
    int mover = pieceIndexOf(from->code);
    int fromSq = sq64(from), toSq = sq64(to);
    bool irreversible = (from->code & PawnBits) != 0;
    removePiece(child, mover, fromSq);
    MoveKind kind = move->kind;
    if (to->piece) {
        removePiece(child, pieceIndexOf(to->code), toSq);
        irreversible = true;
    }
    if (kind == Normal || kind == DoublePush) {
        addPiece(child, mover, toSq);
    } else if (kind == EnPassant) {
        // `to` is the pawn taken; the capturing pawn lands one step beyond.
        addPiece(child, mover, sq64(to + ply->pawnStep));
    } else if (kind == CastleKingSide) {
        addPiece(child, mover, toSq);
        int rook = pieceIndexOf(to[1].code);
        removePiece(child, rook, sq64(to + 1));
        addPiece(child, rook, sq64(to - 1));
    } else if (kind == CastleQueenSide) {
        addPiece(child, mover, toSq);
        int rook = pieceIndexOf(to[-2].code);
        removePiece(child, rook, sq64(to - 2));
        addPiece(child, rook, sq64(to + 1));
    } else { // promotion: the kind is the new piece's code
        addPiece(child, pieceIndexOf(kind), toSq);
    }
    child.halfmove = irreversible ? 0 : parent.halfmove + 1;
    child.pieceKey ^= keyTables.blackToMove;
}

// The pawn cache: the pawn-structure terms of a pawn key, kept per search
// thread so that a position whose pawns the thread has seen before pays
// nothing for them.
struct PawnEntry {
    uint64_t key;
    uint64_t passed[2]; // white's and black's passed pawns, a1 = bit 0
    int32_t middle;     // white-relative
    int32_t end;
};
constexpr int PawnCacheSize = 1 << 13;
struct PawnCache {
    PawnEntry entries[PawnCacheSize];
};

// The evaluation of the position on the board, whose incremental state is
// `s`, in centipawns from the side to move's view: material and placement,
// pawn structure (through `cache` when given), mobility, king safety,
// threats, passed pawns, the bishop pair, rooks on open files, the side to
// move's tempo and the end game's scaling.
int32_t evaluate(const NodeState &s, bool whiteToMove, PawnCache *cache = nullptr);

// The evaluation term by term, for people: each group's middle-game and
// end-game sums for white and for black, the phase and the end game's scale,
// and the value (the same as evaluate's) from white's and from the side to
// move's view.
struct TermGroup {
    const char *name;
    int32_t middle[2]; // white, black
    int32_t end[2];
};
constexpr int TermGroupCount = 10;
struct EvalBreakdown {
    TermGroup groups[TermGroupCount];
    int32_t phase, fullPhase, scale, fullScale;
    int32_t whiteView, sideView;
};
EvalBreakdown explainEvaluation(const NodeState &s, bool whiteToMove);

// Neither side can mate: no pawns, rooks or queens, and at most one minor piece.
inline bool isInsufficientMaterial(const NodeState &s) {
    const uint8_t *c = s.count;
    if (c[5] | c[11] | c[1] | c[7] | c[2] | c[8]) return false;
    return c[3] + c[4] + c[9] + c[10] <= 1;
}

// Whether the side has a piece other than its king and pawns.
inline bool hasPieces(const NodeState &s, bool white) {
    const uint8_t *c = s.count + (white ? 0 : 6);
    return (c[1] | c[2] | c[3] | c[4]) != 0;
}

} // namespace brevola::eval
