// The extended search, the UCI front end's default: iterative deepening one
// ply at a time of a negamax alpha-beta search with principal variation
// search and aspiration windows, a quiescence search of captures and
// promotions, the transposition table, null-move pruning, late-move
// reductions and check extension; draws by repetition, the fifty-move rule
// and insufficient material. It runs on the shared board, piece lists,
// generators, make/unmake and ply stack, without recursion and without
// allocating.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/move.h"
#include "core/ply.h"

namespace brevola::xs {

// A move packed in 16 bits as its UCI text says it: from-square (a1 = 0) in
// bits 0-5, to-square (for en passant the square the pawn lands on) in bits
// 6-11, promotion in bits 12-14 (0 none, 1 knight, 2 bishop, 3 rook, 4 queen).
// 0 is no move.
using PackedMove = uint16_t;
PackedMove packMove(const Move *move, const Ply *ply);
// The UCI text of a packed move into `text` (at least 6 characters).
void packedMoveText(PackedMove move, char *text);

constexpr int32_t NoTimeLimit = INT32_MAX;

struct Limits {
    int32_t depth = 0;            // plies, 0 for the deepest the search goes
    uint64_t nodes = 0;           // node budget, 0 for none
    int32_t mateMoves = 0;        // stop once a mate in this many moves is found, 0 for none
    int32_t softMs = NoTimeLimit; // no iteration starts after this
    int32_t hardMs = NoTimeLimit; // the search stops here
    std::chrono::steady_clock::time_point start{};
    const std::atomic<bool> *stop = nullptr; // set by another thread to end the search
};

// What the search reports after each completed iteration (and once more,
// marked final, when it was cut short after one).
struct Report {
    int32_t depth;
    int32_t seldepth;
    int32_t score; // centipawns, or MateScore - plies / -(MateScore - plies)
    uint64_t nodes;
    int32_t timeMs;
    int32_t hashfull;
    const PackedMove *pv;
    int32_t pvLength;
    bool final;
};
using ReportHook = void (*)(const Report &);

struct Result {
    PackedMove bestMove; // 0 when the side to move has no legal move
    int32_t score;
    int32_t depth;
    uint64_t nodes;
};

// The keys of the game's positions before the root since the last
// irreversible move, oldest first, and the root's halfmove clock. Kept until
// the next call.
void setGameHistory(const uint64_t *keys, int32_t count, int32_t halfmove);

// Forgets what earlier searches learned: the table, killers and history.
void newSearchGame();

// Searches the position on the board (it sets the ply stack up again) and
// leaves the board as it found it. Stops at the limits or when limits.stop is
// set. `report` may be null.
Result think(const Limits &limits, ReportHook report);

} // namespace brevola::xs
