// The fit of the evaluation's weights to game results: the data as traces
// packed one after another, the evaluation as a function of real-valued
// weights, the mean squared error between sigmoid(K x evaluation) and the
// results, its gradient, the fit of K and the Adam steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/eval_layout.h"
#include "tune/trace.h"

namespace brevola::tune {

// One position of the data: its coefficients are dataset.coefficients[first,
// first + count); the rest as in Trace.
struct PackedPosition {
    uint32_t first;
    uint16_t count;
    uint8_t phase;
    uint8_t kingDanger; // bit 0 white, bit 1 black
    uint8_t scale[2];
    uint8_t kingAttack[2][6];
    float result; // white's score: 1, 0.5 or 0
};

struct Dataset {
    std::vector<PackedPosition> positions;
    std::vector<Coefficient> coefficients;
};

// Adds the position of a "FEN;result" line (result 1, 0.5 or 0, white's
// view); false with the reason when the line is not one. Sets the position
// up on the board.
bool addDataLine(Dataset &data, const std::string &line, std::string &why);

// Reads up to `limit` positions (0: all) of a data file; lines that are not
// positions are left out and counted in `skipped`, the first few reported to
// `log`. False when the file cannot be read.
bool readDataset(const std::string &path, Dataset &data, int64_t limit, int64_t &skipped,
                 std::FILE *log);

// The trace of position i, as traceOfBoard gave it.
Trace unpack(const Dataset &data, std::size_t i);

// The weights as real numbers: each pair's middle and end, then the
// king-attack weights.
constexpr int ParameterCount = 2 * eval::PairCount + 6;
constexpr int kingAttackParameter(int kind) { return 2 * eval::PairCount + kind; }
std::vector<double> parametersOf(const eval::EvalWeights &weights);
// Rounded to whole numbers into a copy of `base`, whose held constants stay.
eval::EvalWeights weightsOf(const std::vector<double> &parameters, const eval::EvalWeights &base);

// A stretch of the data's positions, [begin, end).
struct Range {
    std::size_t begin;
    std::size_t end;
};

// The evaluation of position p with real-valued weights (white's view,
// centipawns); the engine's formula without its integer rounding.
double modelValue(const Dataset &data, const PackedPosition &p, const double *parameters,
                  const eval::EvalWeights &held);

// sigmoid(K x value) = 1 / (1 + 10^(-K x value / 400)).
double winProbability(double k, double value);

// Mean squared error of the model over the range.
double modelError(const Dataset &data, Range range, const std::vector<double> &parameters, double k,
                  const eval::EvalWeights &held);
// The same with the engine's own integer evaluation of the weights.
double engineError(const Dataset &data, Range range, const eval::EvalWeights &weights, double k);

// The mean squared error over the range and its gradient by each parameter
// (`gradient` is resized and overwritten).
double errorGradient(const Dataset &data, Range range, const std::vector<double> &parameters,
                     double k, const eval::EvalWeights &held, std::vector<double> &gradient);

// The K that gives the least error of the model over the range.
double fitK(const Dataset &data, Range range, const std::vector<double> &parameters,
            const eval::EvalWeights &held);

struct AdamOptions {
    int epochs = 1000;
    double rate = 1.0; // centipawns per step, at most about
    double beta1 = 0.9;
    double beta2 = 0.999;
    int checkEvery = 50; // epochs between looks at the validation error
    // Weight of the penalty l2 x (w - w0)^2 for each parameter's distance from
    // where it started, added to the error: the data must pay for every
    // centipawn a weight moves, so that weights the data hardly sees stay.
    // The default gave the least held-out error on 288,446 self-play
    // positions (0, 1e-8, 3e-8, 1e-7, 3e-7 and 1e-6 tried).
    double l2 = 3e-8;
};

// Adam on the full training range from `parameters` (and the penalty of
// options.l2 for leaving them); every checkEvery
// epochs the validation range's error is measured (when it is not empty) and
// the parameters that gave the least of it are kept and returned. Progress
// goes to `log` (may be null).
std::vector<double> adam(const Dataset &data, Range training, Range validation,
                         std::vector<double> parameters, double k, const eval::EvalWeights &held,
                         const AdamOptions &options, std::FILE *log);

// Each kind's mean placement moved into its piece value (the king's simply
// dropped), which leaves every evaluation as it was; the pawns' first and
// last ranks are left out and stay as they are.
void centrePlacement(eval::EvalWeights &weights);

} // namespace brevola::tune
