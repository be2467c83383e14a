// The records the extended search works in: a frame per node of its explicit
// stack, the state of one search thread (SearchRecord), and a team of them
// for several threads (SearchTeam). The caller owns them; the search keeps no
// state of its own between calls apart from the shared transposition table.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "position/position_image.h"
#include "search/evaluate.h"
#include "search/xsearch.h"
#include "search/xtable.h"

namespace brevola::xs {

constexpr int MaxPly = MaxSearchPly;
constexpr int HistoryCap = 512; // game positions before the root that repetitions look at

// One node of the explicit stack: the window and depth its parent gave it,
// what it found so far and the move it is trying.
enum Stage : uint8_t { TryingMoves, TryingNullMove };
struct Frame {
    int32_t alpha;
    int32_t beta;
    int32_t depth;
    int32_t originalAlpha;
    int32_t best;
    int32_t staticEval;
    int32_t legal;     // legal moves tried so far
    int32_t reduction; // plies the current move's search was reduced by
    uint64_t key;
    Move *current; // the move made here, while moveMade
    PackedMove currentPacked;
    PackedMove bestMove;
    PackedMove tableMove;
    Stage stage;
    bool inCheck;
    bool pv;
    bool quiescence;
    bool moveMade;
    bool nullWindow; // the current move was searched with a null window at a PV node
    bool quiet;      // the current move neither captures nor promotes
    bool childInCheck;
};

// Everything one search thread reads and writes while it searches.
struct SearchRecord {
    // --- Lasting from one search to the next (until newSearchGame or
    // setGameHistory): what the thread learned, and the game before the root.
    int32_t history[2][64][64]; // quiet cut-offs by side, from- and to-square; quartered per search
    // Keys of the game's positions before the root, then one per ply.
    uint64_t keys[HistoryCap + MaxPly + 2];
    int32_t historyCount;
    int32_t rootHalfmove;

    // --- Set anew by every search.
    Frame frames[MaxPly + 2];
    NodeState states[MaxPly + 2];
    int32_t order[MoveStackSize + MoveStackSlack]; // ordering score per move-stack record
    PackedMove killers[MaxPly + 2][2];
    PackedMove pv[MaxPly + 2][MaxPly + 2];
    int32_t pvLength[MaxPly + 2];
    PackedMove lastPv[MaxPly + 2];
    int32_t lastPvLength;
    Limits limits;
    uint64_t nodeLimit;
    uint64_t nodes;
    int32_t seldepth;
    bool aborted;
    // The last completed iteration: its depth (0 none) and score.
    int32_t completedDepth;
    int32_t completedScore;
    // Team work: the thread's place (0 the main thread) and its team, null
    // when it searches alone.
    int32_t threadIndex;
    SearchTeam *team;
    // This thread's nodes as the others may read them, brought up to date
    // every 1,024 nodes and at the end; on a cache line of its own.
    alignas(64) std::atomic<uint64_t> sharedNodes;
};

// The records of the threads that search one position together, the root
// position they copy, and the flag with which the main thread ends the
// helpers' searches.
struct SearchTeam {
    std::vector<std::unique_ptr<SearchRecord>> records;
    PositionImage root;
    alignas(64) std::atomic<bool> helpersStop{false};
};

} // namespace brevola::xs
