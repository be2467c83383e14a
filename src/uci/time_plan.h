// The words of a "go" command and the time rule: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevola::uci {

// The parameters of one "go" command. Times are in milliseconds; NotGiven
// marks a time the command does not name (a negative time is a real value:
// some GUIs send one when the clock has run out).
constexpr int64_t NotGiven = INT64_MIN;
struct GoParameters {
    int64_t wtime = NotGiven;
    int64_t btime = NotGiven;
    int64_t winc = 0;
    int64_t binc = 0;
    int64_t movestogo = 0;
    int64_t movetime = NotGiven;
    int64_t depth = 0;
    int64_t perft = 0;
    int64_t nodes = 0;       // node budget of the engine search (0: none)
    int64_t mate = 0;        // the engine search looks for a mate in this many moves (0: no)
    bool perftAsked = false; // the word "perft" came: a perft, never a search
    bool infinite = false;
    bool ponder = false;
    std::vector<std::string> searchMoves; // the words after "searchmoves", up to the next keyword
};

// Reads the words after "go"; unknown words and malformed numbers are skipped.
GoParameters parseGo(const std::string &line);

// A whole word as a 64-bit number; false when the word is not one.
bool parseWholeNumber(const std::string &word, int64_t &value);

// The time rule's result for one move, in milliseconds since "go":
// `hardMs` is when the search is stopped, `softMs` is the elapsed time after
// which no new iteration is started. NoLimit (INT32_MAX) means none.
constexpr int32_t NoLimit = INT32_MAX;
struct TimePlan {
    int32_t hardMs;
    int32_t softMs;
};

// The time rule (docs/uci.md, "The time rule"):
// - movetime M: hard = soft = max(1, M - MovetimeMarginMs);
// - a clock of T ms left with increment I and movestogo N (0 = none):
//   reserve = ClockReserveMs + T / 20, usable = max(0, T - reserve),
//   budget = min(usable, usable / min(N or 30, 30) + I),
//   hard = max(1, budget), soft = hard / SoftDivisor;
// - no time given for the side to move (depth, infinite, bare go): no limit.
// The reserve covers what the GUI counts beyond the search's hard limit: the
// stop request's lag (65,536 nodes, some 30 ms), the answer's way back and the
// GUI's own delays.
constexpr int32_t ClockReserveMs = 100;
constexpr int32_t MovetimeMarginMs = 50;
constexpr int32_t SoftDivisor = 32;
TimePlan planTime(const GoParameters &go, bool whiteToMove);

// The engine search's time rule: a soft limit after which no iteration
// starts (the search may stretch or shorten it by the stability of its best
// move) and a hard limit at which the search stops.
// - movetime M: hard = soft = max(1, M - EngineMovetimeMarginMs);
// - a clock of T ms with increment I and movestogo N (0 = none):
//   reserve = EngineReserveMs + T / 25, usable = max(0, T - reserve),
//   floor = min(EngineFloorIncrements x I, EngineFloorMs): kept on the
//   clock, spendable = max(0, usable - floor),
//   moves = min(N, 40) or 25 when N is not given,
//   target = spendable / moves + min(I / 2, usable),
//   soft = target / 2 (target when N is 1),
//   hard = min(3 x target, spendable / 2 + I / 2 (spendable + I / 2 when N
//   is 1), usable), soft at most hard, both at least 1;
// - no time for the side to move: no limit.
// The reserve covers the process and pipe latency a GUI or match runner
// counts. Down at the floor a move spends at most half the increment, so the
// clock climbs back above it: at 10 s + 0.1 s it keeps more than a second
// however slowly the machine searches.
constexpr int32_t EngineReserveMs = 100;
constexpr int32_t EngineFloorIncrements = 10;
constexpr int32_t EngineFloorMs = 1000;
constexpr int32_t EngineMovetimeMarginMs = 30;
// `overheadMs` (option Move Overhead) stands for EngineReserveMs in the
// reserve, and what it exceeds EngineReserveMs by is added to the movetime
// margin.
TimePlan planTimeEngine(const GoParameters &go, bool whiteToMove,
                        int32_t overheadMs = EngineReserveMs);
constexpr int32_t MaxMoveOverheadMs = 5000;

// The console's depth for a think, the deepest "go depth" searches.
constexpr int32_t MaxSearchDepth = 30;

// The even search depth in plies for "go depth D": D rounded up to even,
// within 2 and MaxSearchDepth; MaxSearchDepth when D is 0 (not given).
int32_t searchDepthFor(int64_t depth);

} // namespace brevola::uci
