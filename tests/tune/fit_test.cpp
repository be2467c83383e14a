// The tuner's fit: reading data lines, the real-valued model against the
// engine, the gradient against finite differences, the reshuffle of
// placement into piece values, and the header written back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/eval_weights.h"
#include "support/engine_fixture.h"
#include "tune/fit.h"
#include "tune/weights_header.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

// Positions of every kind (openings, attacks on the king, end games) with
// made-up results.
tune::Dataset sampleData() {
    const char *fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/1q1r1RK1 w - - 0 1",
        "6k1/5ppp/8/8/8/2B5/1Q3PPP/3R2K1 w - - 0 1",
        "r1bq1rk1/ppp2ppp/2n2n2/3pp1B1/1bPP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 7",
        "2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP1N2/PPP2PPP/R1BQ1RK1 b - - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "8/5k2/3b4/8/2PP4/3BK3/8/8 w - - 0 1",
        "8/8/4k3/3b4/8/3RK3/8/8 b - - 0 1",
        "8/2k5/8/1p6/8/5K2/6P1/8 b - - 0 1",
        "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1",
    };
    const char *results[] = {"1", "0.5", "0"};
    tune::Dataset data;
    std::string why;
    int i = 0;
    for (const char *fen : fens) {
        std::string line = std::string(fen) + ";" + results[i++ % 3];
        EXPECT_TRUE(tune::addDataLine(data, line, why)) << line << ": " << why;
    }
    return data;
}

// The compiled weights moved off whole numbers, so that no position sits on
// a kink of the model (the end-game scale's switch, the danger cap).
std::vector<double> nudgedParameters() {
    std::vector<double> w = tune::parametersOf(eval::evalWeights);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] += 0.37 * std::sin(static_cast<double>(i));
    return w;
}

} // namespace

TEST(Fit, ReadsDataLines) {
    struct Case {
        const char *line;
        bool accepted;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1;1", true},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1;0.5\r", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w;0", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 ; 1 ", true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},     // no result
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1;0.7", false}, // not a result
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1;1 0", false}, // two
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1;", false},    // none
        {"4k3/8/8/8/8/8/4P3/8 w - - 0 1;1", false},     // no white king
        {"4k3/8/9/8/8/8/4P3/4K3 w - - 0 1;1", false},   // nine files
        {"4k3/8/8/8/8/8/8/4K2r b - - 0 1;0", false},    // black to move could take the king
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1;0", true},     // white in check, to move
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        tune::Dataset data;
        std::string why;
        EXPECT_EQ(tune::addDataLine(data, c.line, why), c.accepted) << why;
        EXPECT_EQ(data.positions.size(), c.accepted ? 1u : 0u);
    }
    tune::Dataset data;
    std::string why;
    ASSERT_TRUE(tune::addDataLine(data, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1;0.5", why));
    EXPECT_EQ(data.positions[0].result, 0.5f);
}

// With whole-number weights the model is the engine's evaluation but for
// its integer rounding (three truncating divisions).
TEST(Fit, ModelIsTheEnginesEvaluation) {
    tune::Dataset data = sampleData();
    std::vector<double> w = tune::parametersOf(eval::evalWeights);
    for (std::size_t i = 0; i < data.positions.size(); ++i) {
        double model = tune::modelValue(data, data.positions[i], w.data(), eval::evalWeights);
        int32_t engine = tune::traceValue(tune::unpack(data, i), eval::evalWeights);
        EXPECT_NEAR(model, engine, 3.0) << i;
    }
}

TEST(Fit, GradientMatchesFiniteDifferences) {
    tune::Dataset data = sampleData();
    tune::Range all{0, data.positions.size()};
    std::vector<double> w = nudgedParameters();
    const double k = 1.3;
    std::vector<double> gradient;
    double error = tune::errorGradient(data, all, w, k, eval::evalWeights, gradient);
    EXPECT_NEAR(error, tune::modelError(data, all, w, k, eval::evalWeights), 1e-12);
    int checked = 0;
    bool kingAttackSeen = false;
    for (int i = 0; i < tune::ParameterCount; ++i) {
        const double h = 1e-3;
        std::vector<double> up = w, down = w;
        up[i] += h;
        down[i] -= h;
        double numeric = (tune::modelError(data, all, up, k, eval::evalWeights) -
                          tune::modelError(data, all, down, k, eval::evalWeights)) /
                         (2 * h);
        ASSERT_NEAR(gradient[i], numeric, 1e-9 + 1e-4 * std::abs(numeric)) << "parameter " << i;
        if (numeric != 0) ++checked;
        if (i >= tune::kingAttackParameter(0) && numeric != 0) kingAttackSeen = true;
    }
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(kingAttackSeen);
}

// Fitting K finds the error's minimum: a little more or less is worse.
TEST(Fit, FitsK) {
    tune::Dataset data = sampleData();
    tune::Range all{0, data.positions.size()};
    std::vector<double> w = tune::parametersOf(eval::evalWeights);
    double k = tune::fitK(data, all, w, eval::evalWeights);
    double best = tune::modelError(data, all, w, k, eval::evalWeights);
    EXPECT_LE(best, tune::modelError(data, all, w, k * 1.05, eval::evalWeights));
    EXPECT_LE(best, tune::modelError(data, all, w, k / 1.05, eval::evalWeights));
}

// Adam lowers the error on the data it is given; a heavy penalty for
// leaving the start keeps every weight near it.
TEST(Fit, AdamLowersTheErrorAndThePenaltyHoldsWeights) {
    tune::Dataset data = sampleData();
    tune::Range all{0, data.positions.size()};
    std::vector<double> w = tune::parametersOf(eval::evalWeights);
    auto farthest = [&w](const std::vector<double> &fitted) {
        double most = 0;
        for (std::size_t i = 0; i < w.size(); ++i)
            most = std::max(most, std::abs(fitted[i] - w[i]));
        return most;
    };
    tune::AdamOptions options;
    options.epochs = 100;
    options.l2 = 0;
    std::vector<double> fitted =
        tune::adam(data, all, {0, 0}, w, 1.0, eval::evalWeights, options, nullptr);
    EXPECT_LT(tune::modelError(data, all, fitted, 1.0, eval::evalWeights),
              tune::modelError(data, all, w, 1.0, eval::evalWeights) * 0.9);
    EXPECT_GT(farthest(fitted), 20);

    options.l2 = 1;
    EXPECT_LT(farthest(tune::adam(data, all, {0, 0}, w, 1.0, eval::evalWeights, options, nullptr)),
              2);
}

// Whole-number weights come back as they went in; moving the placement's
// mean into the piece values changes no evaluation.
TEST(Fit, WeightsRoundTripAndCentringKeepsValues) {
    eval::EvalWeights back =
        tune::weightsOf(tune::parametersOf(eval::evalWeights), eval::evalWeights);
    EXPECT_EQ(tune::weightsHeaderText(back, {}), tune::weightsHeaderText(eval::evalWeights, {}));

    eval::EvalWeights centred = eval::evalWeights;
    tune::centrePlacement(centred);
    EXPECT_EQ(centred.pair[eval::PieceValueAt].middle, 0); // the king's value stays 0
    tune::Dataset data = sampleData();
    for (std::size_t i = 0; i < data.positions.size(); ++i) {
        tune::Trace trace = tune::unpack(data, i);
        EXPECT_EQ(tune::traceValue(trace, centred), tune::traceValue(trace, eval::evalWeights))
            << i;
    }
}

// The header lists every pair in order and the other entries by name.
TEST(Fit, HeaderHoldsEveryWeight) {
    eval::EvalWeights w = eval::evalWeights;
    for (int i = 0; i < eval::PairCount; ++i) w.pair[i] = {i * 3 - 700, 500 - i * 7};
    for (int kind = 0; kind < 6; ++kind) w.kingAttack[kind] = kind * 11;
    w.scaleOppositeBishops = 31;
    std::string text = tune::weightsHeaderText(w, {"a note"});
    EXPECT_NE(text.find("// a note\n"), std::string::npos);
    std::size_t at = text.find(".pair = {");
    ASSERT_NE(at, std::string::npos);
    at = text.find('{', at);
    for (int i = 0; i < eval::PairCount; ++i) {
        at = text.find('{', at + 1);
        ASSERT_NE(at, std::string::npos);
        int middle = 0, end = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "{%d, %d}", &middle, &end), 2) << i;
        EXPECT_EQ(middle, w.pair[i].middle) << i;
        EXPECT_EQ(end, w.pair[i].end) << i;
    }
    EXPECT_NE(text.find(".kingAttack = {0, 11, 22, 33, 44, 55},"), std::string::npos);
    EXPECT_NE(text.find(".scaleOppositeBishops = 31,"), std::string::npos);
}
