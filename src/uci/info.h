// The words of the "info" lines: a score, and the line of an engine search's
// report. The search threads write them; the formats are written here once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevola::uci {

// A score as an info line gives it: centipawns, or (`mate`) the moves to
// the mate, negative when the side to move suffers it.
struct UciScore {
    bool mate;
    int32_t value;
};

// "cp X" or "mate N": the one writer of a score's text.
std::string scoreText(UciScore score);

// A value of the console's search (65,536 a unit, 256 units a pawn): X =
// value x 100 / (256 x 65536), or a mate. `mateDepth` is the depth of the
// first iteration of this search whose value was a mate: a mate given in k
// moves is first seen by the iteration of 2k plies ("mate k"), a mate
// suffered in k moves by the iteration of 2k + 2 plies ("mate -k").
UciScore classicScore(int32_t value, int32_t mateDepth);
bool isMateValue(int32_t value);

// A score of the engine search: centipawns, or MateScore less the plies to
// a mate given (negated for one suffered).
UciScore engineScore(int32_t score);

// The info line of an engine search's report, without the "info " prefix.
struct InfoLine {
    int32_t depth, seldepth, score, hashfull, timeMs;
    uint64_t nodes;
    std::vector<std::string> pv;
    int32_t multipv = 0;    // printed when not 0 (MultiPV above 1)
    const char *bound = ""; // "lowerbound" or "upperbound" after the score, or nothing
};
std::string infoLineText(const InfoLine &info);

} // namespace brevola::uci
