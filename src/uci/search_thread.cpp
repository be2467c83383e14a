#include "uci/search_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "classic/console_search.h"
#include "core/clock.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/make_move.h"
#include "position/position_image.h"
#include "position/setup.h"
#include "search/search.h"
#include "search/search_record.h"
#include "search/transposition_table.h"
#include "uci/game.h"
#include "uci/info.h"
#include "uci/output.h"

namespace brevola::uci {
namespace {

using Clock = std::chrono::steady_clock;

// One search at a time. `running` belongs to the input thread; `done` (with
// stopRequested) is what the threads wait on, under `lock`; the rest is set
// by the input thread before the search thread starts and read by it. The
// search thread searches its own copy of the game's position (`position`),
// taken from the input thread's board; the engine search's records (one per
// search thread, `team`) last from one search to the next.
struct SearchThread {
    std::thread search;
    std::thread watchdog;
    bool running = false;

    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    // Under `lock`: the running search has sent its bestmove; the table
    // options sent while it ran, which its thread applies once it has.
    bool answered = false;
    TableOptions held;

    TimePlan plan{NoLimit, NoLimit};
    bool infinite = false;
    int32_t firstMateDepth = 0;
    std::vector<std::string> rootLegalMoves;
    bool rootInCheck = false;
    bool classic = false;
    engine::Limits limits;
    PositionImage position;
    engine::SearchTeam team;
    std::atomic<int> threads{1}; // the team's size, as other threads may read it
    int multiPv = 1;
    int32_t moveOverheadMs = EngineReserveMs;
    // The strength below full: Skill Level, or what UCI_Elo gives with
    // UCI_LimitStrength, in hundredths of a skill step (MaxSkill x 100 is
    // full strength).
    int32_t level = engine::MaxSkill * 100;
    uint64_t searches = 0;             // varies the weaker play's choices from search to search
    std::vector<PackedMove> rootMoves; // "searchmoves", the legal ones
    // "go ponder": set until "ponderhit"; then the time from "go" to the hit.
    std::atomic<bool> pondering{false};
    std::atomic<int32_t> timeShiftMs{0};
    Clock::time_point start{};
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
                       scoreText(classicScore(report.value, searcher.firstMateDepth)) + " nodes " +
                       std::to_string(report.nodes) + " nps " + std::to_string(nps) + " time " +
                       std::to_string(ms);
    if (report.bestMove) line += " pv " + uciMoveText(rootPly(), report.bestMove);
    send(line);
    return ms < searcher.plan.softMs;
}

// Hash, Clear Hash and Threads, applied while no search runs.
void applyTableOptions(const TableOptions &change) {
    if (change.threads) setSearchThreads(change.threads);
    if (change.hashMiB) engine::resizeTable(change.hashMiB);
    if (change.clearHash) newSearchGame();
}

// Every search ends here: "info" for a side with no legal move, then exactly
// one bestmove, a legal one (should a search ever choose a move that is not,
// the GUI still gets one), held back until "stop" after "go infinite".
void answerBestMove(std::string best, const std::string &ponder = "") {
    const std::vector<std::string> &legal = searcher.rootLegalMoves;
    if (legal.empty()) {
        send(std::string("info depth 0 score ") + (searcher.rootInCheck ? "mate 0" : "cp 0"));
        best = "0000";
    } else if (std::find(legal.begin(), legal.end(), best) == legal.end()) {
        best = legal.front();
    }
    std::unique_lock<std::mutex> guard(searcher.lock);
    searcher.done = true;
    searcher.changed.notify_all();
    if (searcher.infinite) searcher.changed.wait(guard, [] { return stopRequested.load(); });
    searcher.changed.wait(guard, [] { return stopRequested.load() || !searcher.pondering.load(); });
    guard.unlock();
    send("bestmove " + best + (ponder.empty() || best == "0000" ? "" : " ponder " + ponder));
    // What the GUI changed meanwhile is applied now, not on the clock of its
    // next go.
    guard.lock();
    searcher.answered = true;
    TableOptions change = searcher.held;
    searcher.held = TableOptions{};
    guard.unlock();
    applyTableOptions(change);
}

// The console's search (option Classic).
void runSearch() {
    adoptImage(searcher.position);
    std::string best;
    if (!searcher.rootLegalMoves.empty())
        if (const Move *chosen = search(reportIteration)) best = uciMoveText(rootPly(), chosen);
    answerBestMove(best);
}

void reportEngine(const engine::Report &report) {
    if (report.kind == engine::CurrentMove) {
        send("info depth " + std::to_string(report.depth) + " currmove " +
             packedMoveText(report.move) + " currmovenumber " + std::to_string(report.moveNumber));
        return;
    }
    InfoLine info{report.depth,
                  report.seldepth,
                  report.score,
                  report.hashfull,
                  report.timeMs,
                  report.nodes,
                  {}};
    for (int32_t i = 0; i < report.pvLength; ++i) info.pv.push_back(packedMoveText(report.pv[i]));
    if (searcher.limits.multiPv > 1) info.multipv = report.multipv;
    if (report.kind == engine::WindowBound)
        info.bound = report.bound == engine::LowerBound ? "lowerbound" : "upperbound";
    send("info " + infoLineText(info));
}

void runEngineSearch() {
    adoptImage(searcher.position);
    std::string best, ponder;
    if (!searcher.rootLegalMoves.empty()) {
        engine::Result result = engine::think(searcher.team, searcher.limits, reportEngine);
        if (result.bestMove) best = packedMoveText(result.bestMove);
        if (result.ponderMove) ponder = packedMoveText(result.ponderMove);
    }
    answerBestMove(best, ponder);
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

// The nodes a search below full strength may spend: 200 at level 0, 1.55
// times more for each skill step up (`level` in hundredths of a step).
uint64_t nodesForLevel(int32_t level) {
    uint64_t nodes = 200;
    for (int32_t s = 0; s < level / 100; ++s) nodes = nodes * 155 / 100;
    return static_cast<uint64_t>(static_cast<double>(nodes) * std::pow(1.55, level % 100 / 100.0));
}

// The "searchmoves" of a go, the legal ones packed; the others are dropped,
// and when none is left the list is ignored, with a word to the GUI.
void chooseRootMoves(const std::vector<std::string> &asked) {
    searcher.rootMoves.clear();
    if (asked.empty()) return;
    std::vector<PackedMove> legal;
    generateMoves(rootPly());
    for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m)
        if (isLegalMove(rootPly(), m)) legal.push_back(packMove(m, rootPly()));
    for (const std::string &text : asked)
        for (PackedMove move : legal)
            if (packedMoveText(move) == text &&
                std::find(searcher.rootMoves.begin(), searcher.rootMoves.end(), move) ==
                    searcher.rootMoves.end())
                searcher.rootMoves.push_back(move);
    if (searcher.rootMoves.empty() && !legal.empty())
        send("info string no legal move among searchmoves: searching every move");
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
            count = (rootPly() + depth - 2)->generatedCount;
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
    searcher.rootInCheck = isInCheck(rootPly());
    searcher.infinite = go.infinite;
    searcher.done = false;
    searcher.answered = false;
    searcher.pondering.store(go.ponder);
    searcher.timeShiftMs.store(0);
    takeImage(searcher.position);
    if (searcher.classic) {
        searcher.plan = planTime(go, rootPly()->side == WhiteSide);
        searcher.firstMateDepth = 0;
        prepareThink(searchDepthFor(go.depth), static_cast<uint32_t>(searcher.plan.hardMs), start);
        searcher.running = true;
        searcher.search = std::thread(runSearch);
    } else {
        searcher.plan = planTimeEngine(go, rootPly()->side == WhiteSide, searcher.moveOverheadMs);
        stopRequested.store(false);
        engine::Limits &limits = searcher.limits;
        limits = engine::Limits{};
        limits.depth = static_cast<int32_t>(std::clamp<int64_t>(go.depth, 0, 1000));
        limits.nodes = go.nodes > 0 ? static_cast<uint64_t>(go.nodes) : 0;
        limits.mateMoves = static_cast<int32_t>(std::clamp<int64_t>(go.mate, 0, 1000));
        limits.softMs =
            searcher.plan.softMs == NoLimit ? engine::NoTimeLimit : searcher.plan.softMs;
        limits.hardMs =
            searcher.plan.hardMs == NoLimit ? engine::NoTimeLimit : searcher.plan.hardMs;
        limits.start = start;
        limits.stop = &stopRequested;
        limits.multiPv = searcher.multiPv;
        limits.skill = (searcher.level + 50) / 100;
        limits.seed = ++searcher.searches ^ static_cast<uint64_t>(start.time_since_epoch().count());
        if (searcher.level < engine::MaxSkill * 100) {
            uint64_t cap = nodesForLevel(searcher.level);
            if (limits.nodes == 0 || limits.nodes > cap) limits.nodes = cap;
        }
        limits.pondering = &searcher.pondering;
        limits.timeShiftMs = &searcher.timeShiftMs;
        chooseRootMoves(go.searchMoves);
        limits.rootMoves = searcher.rootMoves.data();
        limits.rootMoveCount = static_cast<int32_t>(searcher.rootMoves.size());
        const std::vector<uint64_t> &keys = gamePositionKeys();
        engine::setGameHistory(searcher.team, keys.data(), static_cast<int32_t>(keys.size()) - 1,
                               gameHalfmoveClock());
        searcher.running = true;
        searcher.search = std::thread(runEngineSearch);
    }
    searcher.start = start;
    if (searcher.plan.hardMs != NoLimit && !searcher.pondering.load())
        searcher.watchdog =
            std::thread(runWatchdog, start + std::chrono::milliseconds(searcher.plan.hardMs));
}

void ponderHit() {
    if (!searcher.running || !searcher.pondering.load()) return;
    Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> guard(searcher.lock);
        auto shift = std::chrono::duration_cast<std::chrono::milliseconds>(now - searcher.start);
        // The shift first, then the flag with release order: the search
        // reads the flag (acquire) before the shift.
        searcher.timeShiftMs.store(
            static_cast<int32_t>(std::min<int64_t>(shift.count(), INT32_MAX)),
            std::memory_order_relaxed);
        searcher.pondering.store(false, std::memory_order_release);
    }
    searcher.changed.notify_all();
    if (searcher.plan.hardMs != NoLimit && !searcher.watchdog.joinable())
        searcher.watchdog =
            std::thread(runWatchdog, now + std::chrono::milliseconds(searcher.plan.hardMs));
}

void finishSearch() {
    if (!searcher.running) return;
    requestStop();
    searcher.search.join();
    if (searcher.watchdog.joinable()) searcher.watchdog.join();
    searcher.running = false;
    searcher.pondering.store(false);
}

bool searchIsRunning() {
    if (!searcher.running) return false;
    std::lock_guard<std::mutex> guard(searcher.lock);
    return !searcher.done || searcher.infinite || searcher.pondering.load();
}

// The table is cleared by as many threads as search it.
void setSearchThreads(int threads) {
    engine::resizeTeam(searcher.team, threads);
    engine::setTableClearThreads(engine::teamSize(searcher.team));
    searcher.threads.store(engine::teamSize(searcher.team));
}
int searchThreads() { return searcher.threads.load(); }

void newSearchGame() {
    if (searcher.team.records.empty()) engine::resizeTeam(searcher.team, 1);
    engine::newSearchGame(searcher.team);
}

void changeTableOptions(const TableOptions &change) {
    if (searcher.running) {
        std::lock_guard<std::mutex> guard(searcher.lock);
        if (!searcher.answered) {
            TableOptions &held = searcher.held;
            if (change.threads) held.threads = change.threads;
            if (change.hashMiB) held.hashMiB = change.hashMiB;
            held.clearHash = held.clearHash || change.clearHash;
            return;
        }
    }
    finishSearch(); // a search that has answered: its thread applied what it held
    applyTableOptions(change);
}

void setMoveOverhead(int32_t ms) { searcher.moveOverheadMs = std::clamp(ms, 0, MaxMoveOverheadMs); }

int32_t levelForElo(int32_t elo) {
    elo = std::clamp(elo, MinUciElo, MaxUciElo);
    return (elo - EloAtLevelZero) * 100 / EloPerSkillStep;
}

void setStrength(bool limit, int32_t elo, int32_t skillLevel) {
    searcher.level = limit ? levelForElo(elo) : std::clamp(skillLevel, 0, engine::MaxSkill) * 100;
}

void setMultiPv(int lines) { searcher.multiPv = std::clamp(lines, 1, engine::MaxMultiPv); }

void setClassicSearch(bool classic) { searcher.classic = classic; }
bool classicSearch() { return searcher.classic; }

} // namespace brevola::uci
