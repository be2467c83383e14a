// The tuner's view of a position: how often each weight of the evaluation
// counts in it (white's occurrences minus black's), the king-attack counts
// behind the king-danger square, the phase and the two possible end-game
// scales. With the weights it gives the engine's evaluation exactly
// (traceValue); the tuner differentiates the same sums.
#pragma once

#include <cstdint>
#include <vector>

#include "eval/eval_layout.h"

namespace brevola::tune {

struct Coefficient {
    uint16_t at; // index into EvalWeights::pair
    int16_t n;   // white's count minus black's, never 0
};

struct Trace {
    std::vector<Coefficient> coefficients; // by rising index
    // Squares around the enemy king attacked, by side and by attacker kind.
    uint8_t kingAttack[2][6];
    // Whether the side attacks the enemy king with two pieces or more.
    bool kingDanger[2];
    int32_t phase; // as the incremental state has it (not capped)
    // The end game's scale when white (0) or black (1) has the better
    // end-game sum.
    int32_t scale[2];
};

// The trace of the position on the board, with the given side to move.
Trace traceOfBoard(bool whiteToMove);

// The evaluation of a traced position with the given weights, white's view,
// in the engine's integer arithmetic.
int32_t traceValue(const Trace &trace, const eval::EvalWeights &weights);

} // namespace brevola::tune
