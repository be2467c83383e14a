// Position keys: 64-bit keys of the position for the engine search's
// transposition table and for repetitions, in the game the UCI front end keeps
// and in the search. The board's own hash field stays untouched; the engine
// search keeps these keys in its own per-ply state.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/ply.h"

namespace brevola {

// 0..63 with a1 = 0, b1 = 1, ..., h8 = 63 for every playing square of the
// mailbox; -1 on the border.
struct SquareMap {
    int8_t of[BoardSquares];
};
constexpr SquareMap makeSquareMap() {
    SquareMap m{};
    for (int i = 0; i < BoardSquares; ++i)
        m.of[i] = isPlayingIndex(i) ? static_cast<int8_t>((rankOf(i) - 1) * 8 + fileOf(i)) : -1;
    return m;
}
inline constexpr SquareMap squareMap = makeSquareMap();
inline int sq64(const Square *s) { return squareMap.of[s - board]; }

// 0..5 white king, queen, rook, bishop, knight, pawn; 6..11 the same in black.
inline int pieceIndexOf(PieceCode code) {
    return static_cast<int>(pieceKindOf(code)) + (isWhiteCode(code) ? 0 : 6);
}

// The key tables, drawn from a fixed 64-bit mixing sequence.
struct KeyTables {
    uint64_t piece[12][64];
    uint64_t castling[16];
    uint64_t enPassant[8];
    uint64_t blackToMove;
};
constexpr uint64_t mixNext(uint64_t &state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
constexpr KeyTables makeKeyTables() {
    KeyTables t{};
    uint64_t state = 0x4272657601A5EEDull;
    for (auto &kind : t.piece)
        for (uint64_t &k : kind) k = mixNext(state);
    t.castling[0] = 0;
    uint64_t single[4] = {mixNext(state), mixNext(state), mixNext(state), mixNext(state)};
    for (int mask = 1; mask < 16; ++mask) {
        uint64_t k = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit)) k ^= single[bit];
        t.castling[mask] = k;
    }
    for (uint64_t &k : t.enPassant) k = mixNext(state);
    t.blackToMove = mixNext(state);
    return t;
}
inline constexpr KeyTables keyTables = makeKeyTables();

// Castling rights as the board shows them: a king and a rook on their home
// squares, neither of which has moved. Bits: 1 white short, 2 white long,
// 4 black short, 8 black long.
inline bool unmovedOn(int index, PieceCode code) {
    const Square &s = board[index];
    return s.code == code && s.piece && s.piece->moveCount == 0;
}
inline int castlingRights() {
    int rights = 0;
    if (unmovedOn(squareIndex(4, 1), WhiteKing)) {
        if (unmovedOn(squareIndex(7, 1), WhiteRook)) rights |= 1;
        if (unmovedOn(squareIndex(0, 1), WhiteRook)) rights |= 2;
    }
    if (unmovedOn(squareIndex(4, 8), BlackKing)) {
        if (unmovedOn(squareIndex(7, 8), BlackRook)) rights |= 4;
        if (unmovedOn(squareIndex(0, 8), BlackRook)) rights |= 8;
    }
    return rights;
}

// The en passant part of the key: only when a pawn of the side to move
// stands beside the pawn that has just advanced two squares.
inline uint64_t enPassantKey(const Square *pushed, SideMask sideToMove) {
    if (!pushed) return 0;
    PieceCode ownPawn = (sideToMove & WhiteColourBit) ? WhitePawn : BlackPawn;
    if (pushed[1].code != ownPawn && pushed[-1].code != ownPawn) return 0;
    return keyTables.enPassant[fileOf(static_cast<int>(pushed - board))];
}

// The key of the pieces and the side to move alone, from the whole board.
inline uint64_t pieceKeyOfBoard(SideMask sideToMove) {
    uint64_t key = (sideToMove & WhiteColourBit) ? 0 : keyTables.blackToMove;
    for (int i = 0; i < BoardSquares; ++i)
        if (board[i].piece) key ^= keyTables.piece[pieceIndexOf(board[i].code)][squareMap.of[i]];
    return key;
}

// The whole key of the position on the board, side to move and the pawn that
// has just advanced two squares as the history plies give them.
inline uint64_t positionKeyOfBoard() {
    SideMask side = historyToMove()->side;
    return pieceKeyOfBoard(side) ^ keyTables.castling[castlingRights()] ^
           enPassantKey(historyMoved()->doublePushSquare, side);
}

} // namespace brevola
