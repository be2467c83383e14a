#include "uci/search_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "movegen/attack.h"
#include "search/perft.h"
#include "search/search.h"
#include "uci/game.h"
#include "uci/output.h"

namespace brevola::uci {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t MateThreshold = MateValue - 256 * ScoreUnit;

// One search at a time. `running` belongs to the input thread; `done` (with
// stopRequested) is what the threads wait on, under `lock`; the rest is set
// by the input thread before the search thread starts and read by it.
struct SearchThread {
    std::thread search;
    std::thread watchdog;
    bool running = false;

    std::mutex lock;
    std::condition_variable changed;
    bool done = false;

    TimePlan plan{NoLimit, NoLimit};
    bool infinite = false;
    int32_t firstMateDepth = 0;
    std::vector<std::string> rootLegalMoves;
    bool rootInCheck = false;
};
SearchThread searcher;

void requestStop() {
    {
        std::lock_guard<std::mutex> guard(searcher.lock);
        stopRequested.store(true);
    }
    searcher.changed.notify_all();
}

bool reportIteration(const IterationReport &report) {
    int32_t ms = elapsedMs();
    if (isMateValue(report.value) && searcher.firstMateDepth == 0)
        searcher.firstMateDepth = report.depth;
    uint64_t nps = report.nodes * 1000 / static_cast<uint64_t>(ms);
    std::string line = "info depth " + std::to_string(report.depth) + " score " +
                       scoreText(report.value, searcher.firstMateDepth) + " nodes " +
                       std::to_string(report.nodes) + " nps " + std::to_string(nps) + " time " +
                       std::to_string(ms);
    if (report.bestMove) line += " pv " + uciMoveText(rootPly, report.bestMove);
    send(line);
    return ms < searcher.plan.softMs;
}

void runSearch() {
    std::string best = "0000";
    if (searcher.rootLegalMoves.empty()) {
        send(std::string("info depth 0 score ") + (searcher.rootInCheck ? "mate 0" : "cp 0"));
    } else {
        if (const Move *chosen = search(reportIteration)) best = uciMoveText(rootPly, chosen);
        // The search always chooses a legal move; should it ever not, the
        // GUI still gets one.
        const std::vector<std::string> &legal = searcher.rootLegalMoves;
        if (std::find(legal.begin(), legal.end(), best) == legal.end()) best = legal.front();
    }
    std::unique_lock<std::mutex> guard(searcher.lock);
    searcher.done = true;
    searcher.changed.notify_all();
    // "go infinite": the best move waits for "stop" (or "quit").
    if (searcher.infinite) searcher.changed.wait(guard, [] { return stopRequested.load(); });
    guard.unlock();
    send("bestmove " + best);
}

// Stops the search at the time rule's hard limit: the stop request is read
// every 65,536 nodes, far sooner than the clock check every 1,048,576.
void runWatchdog(Clock::time_point deadline) {
    std::unique_lock<std::mutex> guard(searcher.lock);
    if (!searcher.changed.wait_until(guard, deadline, [] { return searcher.done; })) {
        stopRequested.store(true);
        guard.unlock();
        searcher.changed.notify_all();
    }
}

} // namespace

void runPerftDivide(int64_t depth) {
    if (depth < 1 || depth > 63) return;
    std::vector<std::string> moves = legalMoveTexts();
    uint64_t total = 0;
    for (const std::string &move : moves) {
        uint64_t count = 1;
        if (depth > 1) {
            setUpGamePlus(move);
            perftTo(static_cast<int32_t>(depth - 1));
            count = (rootPly + depth - 2)->generatedCount;
        }
        total += count;
        send(move + ": " + std::to_string(count));
    }
    if (depth > 1) restoreGamePosition();
    send("");
    send("Nodes searched: " + std::to_string(total));
    send("");
}

void startGo(const GoParameters &go) {
    Clock::time_point start = Clock::now();
    if (go.perftAsked) {
        runPerftDivide(go.perft);
        return;
    }
    searcher.rootLegalMoves = legalMoveTexts();
    searcher.rootInCheck = isInCheck(rootPly);
    searcher.plan = planTime(go, rootPly->side == WhiteSide);
    searcher.infinite = go.infinite;
    searcher.firstMateDepth = 0;
    searcher.done = false;
    prepareThink(searchDepthFor(go.depth), static_cast<uint32_t>(searcher.plan.hardMs), start);
    searcher.running = true;
    searcher.search = std::thread(runSearch);
    if (searcher.plan.hardMs != NoLimit)
        searcher.watchdog =
            std::thread(runWatchdog, start + std::chrono::milliseconds(searcher.plan.hardMs));
}

void finishSearch() {
    if (!searcher.running) return;
    requestStop();
    searcher.search.join();
    if (searcher.watchdog.joinable()) searcher.watchdog.join();
    searcher.running = false;
}

bool isMateValue(int32_t value) { return value >= MateThreshold || value <= -MateThreshold; }

std::string scoreText(int32_t value, int32_t mateDepth) {
    if (value >= MateThreshold) return "mate " + std::to_string(std::max(1, mateDepth / 2));
    if (value <= -MateThreshold) return "mate -" + std::to_string(std::max(1, mateDepth / 2 - 1));
    int64_t cp = static_cast<int64_t>(value) * 100 / (256 * int64_t{ScoreUnit});
    return "cp " + std::to_string(cp);
}

} // namespace brevola::uci
