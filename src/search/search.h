// The engine search, the UCI front end's default: iterative deepening one
// ply at a time of a negamax alpha-beta search with principal variation
// search and aspiration windows, a quiescence search of captures and
// promotions, the transposition table, null-move pruning, late-move
// reductions and check extension; draws by repetition, the fifty-move rule
// and insufficient material. It runs on the calling thread's board, piece
// lists, generators, make/unmake and ply stack, without recursion and without
// allocating. Its state lives in a SearchRecord (search_record.h) that the
// caller owns, one per thread; several threads search one position together
// as a SearchTeam (Lazy SMP), sharing only the transposition table.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/move.h"
#include "core/ply.h"
#include "position/packed_move.h"
#include "search/transposition_table.h"

namespace brevola::engine {

constexpr int32_t NoTimeLimit = INT32_MAX;

struct Limits {
    int32_t depth = 0;            // plies, 0 for the deepest the search goes
    uint64_t nodes = 0;           // node budget (all threads together), 0 for none
    int32_t mateMoves = 0;        // stop once a mate in this many moves is found, 0 for none
    int32_t softMs = NoTimeLimit; // no iteration starts after this
    int32_t hardMs = NoTimeLimit; // the search stops here
    std::chrono::steady_clock::time_point start{};
    const std::atomic<bool> *stop = nullptr; // set by another thread to end the search
    // Only these root moves are searched (the legal ones among them); none
    // given, or none of them legal: every move. The caller keeps the array.
    const PackedMove *rootMoves = nullptr;
    int32_t rootMoveCount = 0;
    int32_t multiPv = 1; // lines reported per iteration, best first (1 to MaxMultiPv)
    // Pondering: while *pondering is set the clock is not watched; once it is
    // cleared (the opponent played the expected move) the time limits count
    // from *timeShiftMs after start.
    const std::atomic<bool> *pondering = nullptr;
    const std::atomic<int32_t> *timeShiftMs = nullptr;
    // Play below full strength: 0 (weakest) to MaxSkill (full strength). Below
    // MaxSkill the search finds at least WeakLines lines and plays one of them
    // chosen with an error that grows as the skill falls (`seed` varies it).
    int32_t skill = 20;
    uint64_t seed = 0;
};
constexpr int32_t MaxSkill = 20;
constexpr int32_t WeakLines = 4;
constexpr int32_t MaxMultiPv = 256;

// What the search reports: each line of each completed iteration (and the
// first line once more, marked final, when it was cut short after one); a
// search of the root that fell outside its aspiration window (a bound); and,
// after the first second, each root move as it is searched.
enum ReportKind : uint8_t { IterationLine, WindowBound, CurrentMove };
struct Report {
    ReportKind kind;
    int32_t multipv; // the line, 1 for the best
    Bound bound;     // WindowBound: LowerBound (failed high) or UpperBound (low)
    PackedMove move; // CurrentMove: the move and its number among the root's
    int32_t moveNumber;
    int32_t depth;
    int32_t seldepth;
    int32_t score;  // centipawns, or MateScore - plies / -(MateScore - plies)
    uint64_t nodes; // all threads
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
    uint64_t nodes;        // all threads
    PackedMove ponderMove; // the reply the search expects, 0 when it has none
};

struct SearchRecord;
struct SearchTeam;

// The keys of the game's positions before the root since the last
// irreversible move, oldest first, and the root's halfmove clock. Kept in the
// record until the next call.
void setGameHistory(SearchRecord &record, const uint64_t *keys, int32_t count, int32_t halfmove);

// Forgets what earlier searches learned: the table, killers and history.
void newSearchGame(SearchRecord &record);

// Searches the position on the calling thread's board alone (it sets the ply
// stack up again) and leaves the board as it found it. Stops at the limits or
// when limits.stop is set. `report` may be null.
Result think(SearchRecord &record, const Limits &limits, ReportHook report);

// The team's records: `threads` of them (1 to MaxThreads), made here while no
// search runs; the first record's learning is kept.
constexpr int MaxThreads = 256;
void resizeTeam(SearchTeam &team, int threads);
int teamSize(const SearchTeam &team);
// setGameHistory and newSearchGame for every record of the team.
void setGameHistory(SearchTeam &team, const uint64_t *keys, int32_t count, int32_t halfmove);
void newSearchGame(SearchTeam &team);

// Lazy SMP: the calling thread searches as the team's first record, keeps the
// clock and reports; the others search copies of the same position on threads
// of their own, at staggered depths, until it ends. With one record, exactly
// think(record, ...).
Result think(SearchTeam &team, const Limits &limits, ReportHook report);

} // namespace brevola::engine
