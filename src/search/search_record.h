// The records the engine search works in: a frame per node of its explicit
// stack, the state of one search thread (SearchRecord), and a team of them
// for several threads (SearchTeam). The caller owns them; the search keeps no
// state of its own between calls apart from the shared transposition table.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "eval/evaluate.h"
#include "position/position_image.h"
#include "search/search.h"
#include "search/transposition_table.h"

namespace brevola::engine {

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
    int32_t staticEval;    // the evaluation of the position (-Infinite in check)
    int32_t eval;          // the same, sharpened by the table's bound where it has one
    int32_t legal;         // legal moves tried so far
    int32_t reduction;     // plies the current move's search was reduced by
    int32_t pieceTo;       // piece index x 64 + to-square of the move made here; -1 none or null
    int32_t currentVictim; // kind of the piece the current move takes; -1 none
    int32_t quietCount;    // quiet moves searched here so far (quietsTried)
    int32_t captureCount;  // captures searched here so far (capturesTried)
    uint64_t key;
    Move *current; // the move made here, while moveMade
    Move *cursor;  // the first untried move of the list (nextMove)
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
    bool improving;    // the static evaluation rose since this side's last move
    bool tableCapture; // the table's move captures
};

// Piece index x 64 + to-square: 12 x 64 indexes of the continuation history.
constexpr int PieceToCount = 12 * 64;
constexpr int HistoryMax = 16384; // the bound every history entry stays within
constexpr int TriedCap = 64;      // moves remembered per node for the history's penalties

// Everything one search thread reads and writes while it searches.
struct SearchRecord {
    // --- Lasting from one search to the next (until newSearchGame or
    // setGameHistory): what the thread learned, and the game before the root.
    // Histories, each entry within +-HistoryMax: quiet moves by side, from-
    // and to-square; captures by piece index x 64 + to-square and victim
    // kind; quiet moves by the move one or two plies before (both by piece
    // index x 64 + to-square). Counter moves: the quiet answer that last
    // refuted a move, by that move's piece index x 64 + to-square.
    int16_t history[2][64][64];
    int16_t captureHistory[PieceToCount][6];
    int16_t continuation[PieceToCount][PieceToCount];
    PackedMove counterMoves[PieceToCount];
    // Keys of the game's positions before the root, then one per ply.
    uint64_t keys[HistoryCap + MaxPly + 2];
    int32_t historyCount;
    int32_t rootHalfmove;
    eval::PawnCache pawnCache; // pawn-structure terms by pawn key

    // --- Set anew by every search.
    Frame frames[MaxPly + 2];
    eval::NodeState states[MaxPly + 2];
    int32_t order[MoveStackSize + MoveStackSlack]; // ordering score per move-stack record
    PackedMove killers[MaxPly + 4][2];
    // The moves searched at each node before the one that refuted it: quiet
    // moves as packed move | pieceTo << 16, captures as pieceTo << 3 | victim.
    int32_t quietsTried[MaxPly + 2][TriedCap];
    int32_t capturesTried[MaxPly + 2][TriedCap];
    PackedMove pv[MaxPly + 2][MaxPly + 2];
    int32_t pvLength[MaxPly + 2];
    PackedMove lastPv[MaxPly + 2];
    int32_t lastPvLength;
    Limits limits;
    ReportHook hook; // the main thread's reports, null for a helper
    // MultiPV: the lines of the last completed iteration, best first, and of
    // the iteration under way, and the root moves these begin with, which
    // the next line's search leaves out.
    struct Line {
        PackedMove pv[MaxPly + 2];
        int32_t length;
        int32_t score;
    } lines[MaxMultiPv], found[MaxMultiPv]; // the last completed iteration's; this one's so far
    PackedMove rootExcluded[MaxMultiPv];
    int32_t rootExcludedCount;
    int32_t rootMovesAllowed; // legal root moves the search may play
    int32_t lineCount;        // lines each iteration finds
    int32_t reportedLines;    // of which the first this many are reported (MultiPV)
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

} // namespace brevola::engine
