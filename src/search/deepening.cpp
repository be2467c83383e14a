// Iterative deepening, one ply at a time: the root searched for as many
// lines as MultiPV asks, each in an aspiration window around its last score;
// on a clock, the soft limit stretched while the best move keeps changing
// or the score falls. Also the search of one thread alone (think).
#include <algorithm>
#include <cstring>

#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "search/search_parts.h"
#include "search/transposition_table.h"

namespace brevola::engine {
namespace {

int32_t mateDistanceMoves(int32_t score) { // moves to the mate, > 0 given, < 0 suffered
    if (score >= MateBound) return (MateScore - score + 1) / 2;
    if (score <= -MateBound) return -(MateScore + score) / 2;
    return 0;
}

// How long the main thread goes on, on a clock: the soft limit stretched
// while the best move keeps changing or the score falls, shortened while the
// best move stands, never past the hard limit.
struct TimeStretch {
    PackedMove lastBest = 0;
    int32_t lastScore = 0;
    int32_t changes = 0;   // best-move changes, each worth 100, halved every iteration
    int32_t stableFor = 0; // iterations since the best move last changed
};

int32_t stretchedSoftLimit(TimeStretch &t, const Limits &limits, int32_t depth,
                           const Result &result) {
    t.changes /= 2;
    if (depth > 1 && result.bestMove != t.lastBest) {
        t.changes += 100;
        t.stableFor = 0;
    } else {
        ++t.stableFor;
    }
    int32_t drop = depth > 1 ? t.lastScore - result.score : 0;
    t.lastBest = result.bestMove;
    t.lastScore = result.score;
    if (limits.softMs >= limits.hardMs) return limits.softMs; // movetime: all of it
    int32_t percent = 100 + t.changes;
    if (drop > 25) percent += drop > 75 ? 60 : 30;
    if (t.stableFor >= 5) percent -= 35;
    percent = percent < 50 ? 50 : percent > 250 ? 250 : percent;
    int64_t soft = static_cast<int64_t>(limits.softMs) * percent / 100;
    return static_cast<int32_t>(soft < limits.hardMs ? soft : limits.hardMs);
}

// Helper threads stagger their depths: helper i leaves out the depths d with
// ((d + SkipPhase[i]) / SkipSize[i]) odd, so that neighbours search different
// depths at the same time.
constexpr int SkipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SkipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
bool skipsDepth(const SearchRecord &S, int32_t depth) {
    if (S.threadIndex == 0) return false;
    int i = (S.threadIndex - 1) % 20;
    return ((depth + SkipPhase[i]) / SkipSize[i]) % 2 != 0;
}

// The first legal root move the search may play, 0 with none; counts them.
// Root moves to search of which none is legal count as none given.
PackedMove firstLegalMove(SearchRecord &S) {
    generateMoves(rootPly());
    PackedMove first = 0;
    for (int pass = 0; pass < 2 && !first; ++pass) {
        if (pass == 1) S.limits.rootMoveCount = 0;
        S.rootMovesAllowed = 0;
        for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m) {
            if (!isLegalMove(rootPly(), m)) continue;
            PackedMove move = packMove(m, rootPly());
            if (!rootMoveAllowed(S, move)) continue;
            if (!first) first = move;
            ++S.rootMovesAllowed;
        }
    }
    return first;
}

// One iteration's search of the root for the line after those found
// already, in an aspiration window around the line's last score (from depth
// 5 on), widened on the side it fails until the score falls inside.
int32_t searchLine(SearchRecord &S, int32_t depth, int32_t previous) {
    int32_t delta = 25;
    int32_t alpha = -Infinite, beta = Infinite;
    if (depth >= 5) {
        alpha = previous - delta > -Infinite ? previous - delta : -Infinite;
        beta = previous + delta < Infinite ? previous + delta : Infinite;
    }
    for (;;) {
        int32_t score = searchTree(S, alpha, beta, depth);
        if (S.aborted) return score;
        if (score <= alpha && alpha > -Infinite) {
            sendWindowBound(S, depth, score, UpperBound);
            beta = (alpha + beta) / 2;
            alpha = score - delta > -Infinite ? score - delta : -Infinite;
        } else if (score >= beta && beta < Infinite) {
            sendWindowBound(S, depth, score, LowerBound);
            beta = score + delta < Infinite ? score + delta : Infinite;
        } else {
            return score;
        }
        delta *= 2;
        if (delta > 800) {
            alpha = -Infinite;
            beta = Infinite;
        }
    }
}

} // namespace

// What a search begins with in its own record: the limits, no nodes yet,
// no killers; the histories go on from the last search.
void beginSearch(SearchRecord &S, const Limits &limits) {
    S.limits = limits;
    S.nodeLimit = limits.nodes ? limits.nodes : UINT64_MAX;
    S.nodes = 0;
    S.sharedNodes.store(0, std::memory_order_relaxed);
    S.seldepth = 0;
    S.aborted = false;
    S.lastPvLength = 0;
    S.completedDepth = 0;
    S.completedScore = 0;
    S.hook = nullptr;
    S.rootExcludedCount = 0;
    S.rootMovesAllowed = 1;
    if (S.limits.multiPv < 1) S.limits.multiPv = 1;
    S.reportedLines = S.limits.multiPv;
    if (S.limits.skill < MaxSkill && S.limits.multiPv < WeakLines) S.limits.multiPv = WeakLines;
    if (S.limits.multiPv > MaxMultiPv) S.limits.multiPv = MaxMultiPv;
    std::memset(S.killers, 0, sizeof S.killers);
    S.states[0] = eval::stateOfBoard(historyToMove()->side, S.rootHalfmove);
    S.frames[0].stage = TryingMoves;
}

// The main thread's (or a lone thread's) start: the table, the position on
// its board set up, a new age, its record begun; the first legal move stands
// in should no iteration complete (0 with none).
Result beginMainSearch(SearchRecord &S, SearchTeam *team, const Limits &limits, ReportHook report) {
    if (tableSizeMiB() == 0) resizeTable(DefaultHashMiB);
    setUpPosition();
    ageTable();
    S.threadIndex = 0;
    S.team = team;
    beginSearch(S, limits);
    S.hook = report;
    return Result{firstLegalMove(S), 0, 0, 0, 0};
}

// Iterative deepening of one thread on its board, set up at the root; the
// main thread (or a thread alone) reports, keeps to the soft limit and finds
// as many lines as MultiPV asks.
Result deepen(SearchRecord &S, Result result) {
    const Limits &limits = S.limits;
    bool main = S.threadIndex == 0;
    int32_t maxDepth = limits.depth > 0 && limits.depth < MaxPly ? limits.depth : MaxPly;
    int32_t lineCount = main ? limits.multiPv : 1;
    if (lineCount > S.rootMovesAllowed) lineCount = S.rootMovesAllowed;
    if (lineCount < 1) lineCount = 1;
    S.lineCount = lineCount;
    int32_t previous[MaxMultiPv] = {};
    TimeStretch stretch;
    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        if (skipsDepth(S, depth)) continue;
        S.seldepth = 0;
        int32_t found = 0;
        for (; found < lineCount; ++found) {
            S.rootExcludedCount = found;
            int32_t score = searchLine(S, depth, previous[found]);
            if (S.aborted) break;
            SearchRecord::Line &line = S.found[found];
            line.length = S.pvLength[0];
            line.score = score;
            std::memcpy(line.pv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
            S.rootExcluded[found] = S.pv[0][0];
        }
        S.rootExcludedCount = 0;
        if (S.aborted) {
            // A move that beat the window in the unfinished iteration is
            // still the better choice.
            if (found == 0 && S.pvLength[0] > 0 && result.depth > 0) {
                result.bestMove = S.pv[0][0];
                if (S.pv[0][0] != S.lastPv[0]) {
                    S.lastPvLength = S.pvLength[0];
                    std::memcpy(S.lastPv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
                }
            }
            break;
        }
        // The lines best first (a later line may have come out better).
        std::copy(S.found, S.found + lineCount, S.lines);
        std::stable_sort(S.lines, S.lines + lineCount,
                         [](const SearchRecord::Line &x, const SearchRecord::Line &y) {
                             return x.score > y.score;
                         });
        for (int32_t k = 0; k < lineCount; ++k) previous[k] = S.lines[k].score;
        const SearchRecord::Line &best = S.lines[0];
        result.score = best.score;
        result.depth = depth;
        result.bestMove = best.pv[0];
        S.completedDepth = depth;
        S.completedScore = best.score;
        S.lastPvLength = best.length;
        std::memcpy(S.lastPv, best.pv, sizeof(PackedMove) * best.length);
        if (!main) {
            if (stopSignalled(S)) break;
            continue;
        }
        for (int32_t k = 0; k < lineCount && k < S.reportedLines; ++k)
            sendLine(S, k + 1, S.lines[k].pv, S.lines[k].length, depth, S.lines[k].score, false);
        if (limits.mateMoves > 0 && best.score >= MateBound &&
            mateDistanceMoves(best.score) <= limits.mateMoves)
            break;
        int32_t soft = stretchedSoftLimit(stretch, limits, depth, result);
        if (limits.softMs != NoTimeLimit && !ponderingNow(S) &&
            elapsedSince(limits.start) - timeShift(S) >= soft)
            break;
        if (stopSignalled(S)) break;
    }
    if (main && S.aborted && result.depth > 0)
        sendLine(S, 1, S.lastPv, S.lastPvLength, result.depth, result.score, true);
    S.sharedNodes.store(S.nodes, std::memory_order_relaxed);
    return result;
}

void setGameHistory(SearchRecord &S, const uint64_t *keys, int32_t count, int32_t halfmove) {
    if (count > HistoryCap) {
        keys += count - HistoryCap;
        count = HistoryCap;
    }
    if (count < 0) count = 0;
    if (count > 0) std::memcpy(S.keys, keys, sizeof(uint64_t) * static_cast<std::size_t>(count));
    S.historyCount = count;
    S.rootHalfmove = halfmove < 0 ? 0 : halfmove;
}

void newSearchGame(SearchRecord &S) {
    if (tableSizeMiB() == 0)
        resizeTable(DefaultHashMiB);
    else
        clearTable();
    forgetLearning(S);
}

Result think(SearchRecord &S, const Limits &limits, ReportHook report) {
    Result result = beginMainSearch(S, nullptr, limits, report);
    if (!result.bestMove) return result;
    result = deepen(S, result);
    result.nodes = S.nodes;
    result.ponderMove = S.lastPvLength >= 2 && S.lastPv[0] == result.bestMove ? S.lastPv[1] : 0;
    chooseWeakerLine(S, result);
    return result;
}

} // namespace brevola::engine
