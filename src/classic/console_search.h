// The engine's think: iterative deepening, two plies per iteration up to
// depthLimit, of a negamax alpha-beta search run on the ply stack without
// recursion. It prints its trace and hands back the move it chose; the front
// end plays it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/ply.h"

namespace brevola {

// Set by another thread (the UCI front end) to end the search: read every
// 65,536 nodes, where it acts exactly as a time-out (the iteration in progress
// is abandoned and the last complete iteration's best move is chosen). The
// clock itself is still read only every 1,048,576 nodes. prepareThink clears
// it; the search never does.
inline std::atomic<bool> stopRequested{false};

// What a completed iteration found: its depth in plies, the root's best move,
// that move's value (MinusInfinity when there is no legal move) and the nodes
// counted since the search began.
struct IterationReport {
    int32_t depth;
    int32_t value;
    const Move *bestMove;
    uint64_t nodes;
};

// Called after each completed iteration (not after an abandoned one), on the
// search's thread. Returning false ends the search as if depthLimit had been
// reached.
using IterationHook = bool (*)(const IterationReport &);

// Everything a think reads besides the position: depthLimit and moveTimeMs,
// the clock's start, and no time-out or stop request yet.
void prepareThink(int32_t depth, uint32_t moveMs, std::chrono::steady_clock::time_point start);

// Sets up the position (newGame: the board is shown), searches and returns
// the chosen move, with the position as it found it; null when the side to
// move has no legal move. `onIteration` may be null.
Move *search(IterationHook onIteration = nullptr);

} // namespace brevola
