// What the files of the search share: the limit checks, read every 1,024
// nodes and between iterations (inline, they sit on the hot path), and the
// steps each file offers the others: the tree walk (tree_search.cpp), the
// reports (reports.cpp), iterative deepening (deepening.cpp) and the weaker
// play (weaker_play.cpp). The thread team is in team.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "search/search.h"
#include "search/search_record.h"

namespace brevola::engine {

using Clock = std::chrono::steady_clock;

// Milliseconds since `start`, at least 1.
inline int32_t elapsedSince(Clock::time_point start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (ms < 1) return 1;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

inline bool stopSignalled(const SearchRecord &S) {
    if (S.limits.stop && S.limits.stop->load(std::memory_order_relaxed)) return true;
    return S.team && S.threadIndex > 0 && S.team->helpersStop.load(std::memory_order_relaxed);
}

// The nodes of every thread of the search: this thread's exact count and the
// others' as they last shared them.
inline uint64_t teamNodes(const SearchRecord &S) {
    if (!S.team) return S.nodes;
    uint64_t total = S.nodes;
    for (const auto &other : S.team->records)
        if (other.get() != &S) total += other->sharedNodes.load(std::memory_order_relaxed);
    return total;
}

// Pondering ends with the time shift stored first and the flag cleared with
// release order: once this (acquire) load sees the flag cleared, timeShift
// reads the shift stored with it.
inline bool ponderingNow(const SearchRecord &S) {
    return S.limits.pondering && S.limits.pondering->load(std::memory_order_acquire);
}
// Read only after ponderingNow has answered false.
inline int32_t timeShift(const SearchRecord &S) {
    return S.limits.timeShiftMs ? S.limits.timeShiftMs->load(std::memory_order_relaxed) : 0;
}

// True once this thread must stop: a stop request, the main thread's hard
// limit, or (with helpers) the nodes of all threads spent.
inline bool checkpointEndsSearch(SearchRecord &S) {
    S.sharedNodes.store(S.nodes, std::memory_order_relaxed);
    if (stopSignalled(S)) return true;
    if (S.team && S.limits.nodes && teamNodes(S) >= S.limits.nodes) return true;
    if (S.limits.hardMs == NoTimeLimit || ponderingNow(S)) return false;
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - S.limits.start)
            .count();
    return elapsed - timeShift(S) >= S.limits.hardMs;
}

// The reward of a move that refuted a node searched to `depth` (its
// penalty for the moves tried before it): the curve's first step, at 2, is
// a depth-1 cut-off's, the most common kind.
constexpr int32_t historyBonus(int32_t depth) {
    int32_t d = depth + 1;
    int32_t bonus = (12 * d + 282) * d - 349;
    return bonus < 0 ? 0 : bonus > 1594 ? 1594 : bonus;
}
static_assert(historyBonus(0) == 0 && historyBonus(1) == 263 && historyBonus(4) == 1361 &&
              historyBonus(5) == 1594);

// tree_search.cpp

// One search of the tree from the root with the window (alpha, beta) to
// `depth` plies: the root's value, or 0 with S.aborted set when a limit cut
// it short (the board is then back at the root).
int32_t searchTree(SearchRecord &S, int32_t alpha, int32_t beta, int32_t depth);
// Whether the root move may be searched: one of "searchmoves" when they were
// given, and not the first move of a line this iteration already found.
bool rootMoveAllowed(const SearchRecord &S, PackedMove move);
// Killers, counter moves and histories back to nothing.
void forgetLearning(SearchRecord &S);

// reports.cpp (each does nothing without a report hook)

// A line of a completed iteration (the last completed one again, `final`,
// when the search was cut short).
void sendLine(const SearchRecord &S, int32_t multipv, const PackedMove *pv, int32_t length,
              int32_t depth, int32_t score, bool final);
// The root's search fell outside its window: the line so far with its bound.
void sendWindowBound(const SearchRecord &S, int32_t depth, int32_t score, Bound bound);
// The root move the search takes up, after the first second.
void reportCurrentMove(const SearchRecord &S, PackedMove move, int32_t number);

// deepening.cpp

// What a search begins with in its own record: the limits, no nodes yet,
// no killers; the histories go on from the last search.
void beginSearch(SearchRecord &S, const Limits &limits);
// The main thread's (or a lone thread's) start: the table, the position on
// its board set up, a new age, its record begun; the first legal move stands
// in should no iteration complete (0 with none).
Result beginMainSearch(SearchRecord &S, SearchTeam *team, const Limits &limits, ReportHook report);
// Iterative deepening of one thread on its board, set up at the root; the
// main thread (or a thread alone) reports, keeps to the soft limit and finds
// as many lines as MultiPV asks.
Result deepen(SearchRecord &S, Result result);

// weaker_play.cpp

// Below full strength: the result becomes one of the lines of the last
// iteration, chosen with an error that grows as the skill falls.
void chooseWeakerLine(const SearchRecord &S, Result &result);

} // namespace brevola::engine
