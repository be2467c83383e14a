// The ply record and the ply stack, the engine counters and the running score:
// written by set-up, generation, make/unmake, the search and perft; read by
// the displays and the front ends.
#pragma once

#include <cstdint>

#include "core/board.h"
#include "core/move.h"

namespace brevola {

constexpr int32_t MinusInfinity = fromBits(0x80000000u); // no value yet; tried/illegal mark
constexpr int32_t MateValue = 0x40000000;                // mate given by the side that moved
static_assert(EmptyCode > MinusInfinity, "an untried quiet move ranks above a tried one");

// The fields of a ply record, by role (their order is part of the record's
// layout and does not follow the roles):
//   side:   per-side constants, derived at every rebuild from the ply two below
//   frame:  the list frame: where this ply's list lies, what generation noted
//   undo:   the undo record of the move made here, written by makeMove
//   search: the search's own state
//   count:  counters
struct Ply {
    SideMask side;               // side: side to move at this ply
    Move *bestMove;              // search: best move of the current visit
    int32_t bestValue;           // search: best value of the current visit, MinusInfinity if none
    PieceEntry *pieces;          // side: piece list of the side to move
    Move *listStart;             // frame: first move of this ply's list; the next ply's ends it
    int32_t plyIndex;            // frame: distance from the root (-4..63)
    int32_t entryScore;          // undo: running score on entry, from this side's view
    PieceEntry *king;            // side: king of the side to move
    Square *doublePushSquare;    // undo: pawn this ply's move advanced two squares, or null
    int32_t pawnStep;            // side: -10 white, +10 black
    uint64_t generatedCount;     // count: moves generated here since set-up; perft subtracts
                                 // the illegal ones, leaving the positions one ply deeper;
                                 // the search's horizon, which lists no moves, adds nothing
    uint64_t legalCount;         // count: legal moves made here in the current visit
    Move *currentMove;           // undo: move made (being tried) here; perft's cursor
    Square *toSquare;            // undo: where the current move's piece ended
    Square *fromSquare;          // undo: where it came from
    PieceCode pawnCode;          // side: pawn code of the side to move
    MoveGenerator pawnGenerator; // side: pawn generator of the side to move
    Occupant capturedOccupant;   // undo: what stood on toSquare before the move
    Move *lastIterationBest;     // search: root only, best move of the last complete iteration
    int32_t selectedKey;         // search: sortKey of currentMove when it was selected
    int32_t sameKeyLeft;         // search: untried moves that still carry selectedKey
    bool kingAttacked;           // frame: the side's king was attacked when the list was made
};

// Plies -4 and -3 are templates, -2 and -1 carry the game's history, 0 is the
// root and 1..63 lie above it. One stack per thread, like the board.
constexpr int PlyStackSize = 68;
constexpr int PlyBelowRoot = 4;
inline thread_local Ply plyStack[PlyStackSize];
inline Ply *rootPly() { return plyStack + PlyBelowRoot; }
// Ply -2: the side to move at the root; ply -1: the side that made the last move.
inline Ply *historyToMove() { return plyStack + PlyBelowRoot - 2; }
inline Ply *historyMoved() { return plyStack + PlyBelowRoot - 1; }
inline Ply *lastPly() { return plyStack + PlyStackSize - 1; }

inline Move *listEnd(const Ply *p) { return (p + 1)->listStart; }

// Engine counters, one set per thread; every setUpPosition zeroes the three
// counts.
inline thread_local uint64_t nodeCount = 0;      // nodes visited (search) or expanded (perft)
inline thread_local uint64_t legalMoveCount = 0; // legal moves made, all plies
inline thread_local uint64_t ttHitCount = 0;     // never advanced: the table is not consulted
inline thread_local int32_t iterationDepth = 0;  // plies of the current iteration; perft's depth
inline thread_local Ply *horizonPly = nullptr;   // ply at iterationDepth - 1: its moves are scored
// 1 once the search must end early: its clock check found the move's time
// used up, or another thread asked it to stop (stopRequested, classic/console_search.h).
inline thread_local int32_t timedOut = 0;

// The running score: the incremental evaluation kept by makeMove/unmakeMove,
// seen from the side to move at the current ply. 0 at start-up; the search and
// perft set it to 0 at the root, make/unmake change it, the board shows it.
inline thread_local int32_t runningScore = 0;

} // namespace brevola
