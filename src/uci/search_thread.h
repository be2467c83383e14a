// The search thread: a "go" starts the engine's search on its own thread, a
// watchdog stops it at the time rule's hard limit, "info" lines report each
// iteration and exactly one "bestmove" ends it. "go perft" runs on the input
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "uci/time_plan.h"

namespace brevola::uci {

// Starts a search of the game's position as `go` asks (a perft runs at once
// instead). No search may be running.
void startGo(const GoParameters &go);

// Ends a running search, which then prints its bestmove, and waits for its
// threads; nothing when none runs.
void finishSearch();

// "e2e4: 13160" for each legal root move, then "Nodes searched: N" (a perft
// to `depth` plies, 1 to 63; any other depth does nothing).
void runPerftDivide(int64_t depth);

// The "score ..." words for a root value: "cp X" with X = value x 100 / (256
// x 65536), or a mate. `mateDepth` is the depth of the first iteration of this
// search whose value was a mate: a mate given in k moves is first seen by the
// iteration of 2k plies ("mate k"), a mate suffered in k moves by the
// iteration of 2k + 2 plies ("mate -k").
std::string scoreText(int32_t value, int32_t mateDepth);
bool isMateValue(int32_t value);

} // namespace brevola::uci
