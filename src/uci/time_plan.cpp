/*
 * Turns the words of a "go" command into GoParameters and those into a TimePlan. parseGo walks the
 * words once: flags set themselves, "searchmoves" takes words until the next keyword, and each
 * named field reads the number after it. Both time rules begin in fixedPlan, which settles
 * movetime and the no-clock cases, and then share out the side's remaining clock, each with its
 * own constants. searchDepthFor maps a "go depth" to the console search's depth.
 */
#include "uci/time_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "uci/words.h"

namespace brevola::uci {

bool parseWholeNumber(const std::string &word, int64_t &value) {
    errno = 0;
    char *end = nullptr;
    long long number = std::strtoll(word.c_str(), &end, 10);
    // The whole word must be a number: "12x" fails because end stops at 'x', an empty word fails
    // because end has not moved, and an out-of-range one fails through errno. On failure `value`
    // keeps its old contents.
    if (end == word.c_str() || *end != '\0' || errno != 0) return false;
    value = number;
    return true;
}

GoParameters parseGo(const std::string &line) {
    GoParameters go;
    std::vector<std::string> words = wordsOf(line);
    struct Field {
        const char *name;
        int64_t GoParameters::*value;
    };
    // Member pointers let one loop fill whichever field a keyword names.
    static const Field Fields[] = {
        {"wtime", &GoParameters::wtime},         {"btime", &GoParameters::btime},
        {"winc", &GoParameters::winc},           {"binc", &GoParameters::binc},
        {"movestogo", &GoParameters::movestogo}, {"movetime", &GoParameters::movetime},
        {"depth", &GoParameters::depth},         {"perft", &GoParameters::perft},
        {"nodes", &GoParameters::nodes},         {"mate", &GoParameters::mate}};
    auto isKeyword = [](const std::string &word) {
        for (const char *keyword :
             {"wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "perft", "nodes",
              "mate", "infinite", "ponder", "searchmoves"})
            if (word == keyword) return true;
        return false;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "infinite") {
            go.infinite = true;
            continue;
        }
        if (words[i] == "ponder") {
            go.ponder = true;
            continue;
        }
        if (words[i] == "searchmoves") {
            // For "searchmoves e2e4 d2d4 depth 5" this takes the two moves and leaves "depth" for
            // the next turn of the loop.
            while (i + 1 < words.size() && !isKeyword(words[i + 1]))
                go.searchMoves.push_back(words[++i]);
            continue;
        }
        // This is set even when no valid number follows, so perft then stays 0.
        if (words[i] == "perft") go.perftAsked = true;
        for (const Field &field : Fields) {
            if (words[i] != field.name || i + 1 >= words.size()) continue;
            // A malformed number is not consumed, so the next word is still checked as a keyword:
            // "depth wtime 100" reads wtime as 100.
            if (parseWholeNumber(words[i + 1], go.*field.value)) ++i;
            break;
        }
    }
    return go;
}

namespace {

// Each limit stays between 1 and NoLimit - 1, so a plan is never 0 and never reads as no limit.
int32_t clamp(int64_t ms) { return static_cast<int32_t>(std::clamp<int64_t>(ms, 1, NoLimit - 1)); }

// What both time rules start from: a fixed plan for movetime (less `margin`)
// or for no clock at all; otherwise false, with the side's clock (at least 0)
// and increment.
bool fixedPlan(const GoParameters &go, bool whiteToMove, int32_t margin, TimePlan &plan,
               int64_t &time, int64_t &increment) {
    if (go.movetime != NotGiven) {
        int32_t ms = clamp(go.movetime - margin);
        plan = {ms, ms};
        return true;
    }
    time = whiteToMove ? go.wtime : go.btime;
    if (time == NotGiven || go.infinite) {
        plan = {NoLimit, NoLimit};
        return true;
    }
    // A negative clock counts as 0, so usable is 0 and clamp then gives a hard limit of 1.
    increment = std::max<int64_t>(0, whiteToMove ? go.winc : go.binc);
    time = std::max<int64_t>(0, time);
    return false;
}

} // namespace

TimePlan planTime(const GoParameters &go, bool whiteToMove) {
    TimePlan plan;
    int64_t time = 0, increment = 0;
    if (fixedPlan(go, whiteToMove, MovetimeMarginMs, plan, time, increment)) return plan;
    // With 60000 ms left, no increment and no movestogo: reserve 3100, usable 56900, budget 1896,
    // hard 1896, soft 59.
    int64_t reserve = ClockReserveMs + time / 20;
    int64_t usable = std::max<int64_t>(0, time - reserve);
    int64_t moves = go.movestogo > 0 ? std::min<int64_t>(go.movestogo, 30) : 30;
    int64_t budget = std::min(usable, usable / moves + increment);
    int32_t hard = clamp(budget);
    return {hard, std::max(1, hard / SoftDivisor)};
}

TimePlan planTimeEngine(const GoParameters &go, bool whiteToMove, int32_t overheadMs) {
    TimePlan plan;
    int64_t time = 0, increment = 0;
    // A Move Overhead of 300 gives a movetime margin of 30 + 200 = 230.
    int32_t margin = EngineMovetimeMarginMs + std::max(0, overheadMs - EngineReserveMs);
    if (fixedPlan(go, whiteToMove, margin, plan, time, increment)) return plan;
    int64_t reserve = overheadMs + time / 25;
    int64_t usable = std::max<int64_t>(0, time - reserve);
    int64_t floor = std::min<int64_t>(EngineFloorIncrements * increment, EngineFloorMs);
    int64_t spendable = std::max<int64_t>(0, usable - floor);
    int64_t moves = go.movestogo > 0 ? std::min<int64_t>(go.movestogo, 40) : 25;
    int64_t target = spendable / moves + std::min(increment / 2, usable);
    // With 10000 ms, a 100 ms increment and an overhead of 100: reserve 500, usable 9500, floor
    // 1000, spendable 8500, target 340 + 50 = 390, hard min(1170, 4300) = 1170, soft 195.
    int64_t hard = std::min(target * 3, (moves > 1 ? spendable / 2 : spendable) + increment / 2);
    hard = std::min(hard, usable);
    int32_t hardMs = clamp(hard);
    return {hardMs, clamp(std::min<int64_t>(moves > 1 ? target / 2 : target, hardMs))};
}

int32_t searchDepthFor(int64_t depth) {
    if (depth <= 0 || depth >= MaxSearchDepth) return MaxSearchDepth;
    // Odd depths round up: 5 gives 6 and 1 gives 2, while 0 or 30 and above give MaxSearchDepth.
    return static_cast<int32_t>(depth + (depth & 1));
}

} // namespace brevola::uci
