// A thread's position as a plain record another thread can take as its own:
// the board, both piece lists, the king links, the template and history plies
// and the running score. The links inside it (square <-> entry, the plies'
// squares, entries and moves) point into the thread it was taken from; taking
// it re-points each of them to the same place in the taking thread.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/move.h"
#include "core/ply.h"

namespace brevola {

struct PositionImage {
    Square squares[BoardSquares];
    PieceList white;
    PieceList black;
    PieceEntry *whiteKing;
    PieceEntry *blackKing;
    Ply history[PlyBelowRoot];
    int32_t runningScore;
    int32_t iterationDepth;
    // Where the links point: the source thread's board, lists and move stack.
    const Square *boardAt;
    const PieceEntry *whiteAt;
    const PieceEntry *blackAt;
    const Move *movesAt;
};

// The calling thread's position into `image`.
void takeImage(PositionImage &image);

// `image` becomes the calling thread's position, every link re-pointed into
// this thread's board, lists and move stack. The plies from the root up are
// left for the next set-up to rebuild.
void adoptImage(const PositionImage &image);

} // namespace brevola
