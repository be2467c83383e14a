// The tuner's view of a position against the engine's evaluation: the trace
// with the compiled weights must give exactly what evaluate gives, in the
// reference positions, a few end games and every position one ply deeper.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ply.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "support/engine_fixture.h"
#include "tune/trace.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

// What the engine says of the position on the board with `side` to move,
// from white's view.
int32_t engineValue(SideMask side) {
    bool white = side == WhiteSide;
    int32_t v = eval::evaluate(eval::stateOfBoard(side, 0), white);
    return white ? v : -v;
}

struct Seen {
    int positions = 0;
    bool kingDanger = false;
    bool scale[65] = {};
};

void compareOnBoard(SideMask side, Seen &seen) {
    tune::Trace trace = tune::traceOfBoard(side == WhiteSide);
    ASSERT_EQ(tune::traceValue(trace, eval::evalWeights), engineValue(side));
    ++seen.positions;
    seen.kingDanger = seen.kingDanger || trace.kingDanger[0] || trace.kingDanger[1];
    seen.scale[trace.scale[0]] = seen.scale[trace.scale[1]] = true;
}

} // namespace

TEST(Trace, GivesTheEnginesEvaluation) {
    std::vector<std::string> fens = referenceFens();
    const char *more[] = {
        "8/8/4k3/8/8/3BK3/8/8 w - - 0 1",                           // a lone bishop
        "8/8/4k3/3b4/8/3RK3/8/8 w - - 0 1",                         // rook against bishop
        "8/8/4k3/3n4/8/2BRK3/8/8 b - - 0 1",                        // a minor piece up, no pawns
        "8/5k2/3b4/8/2PP4/3BK3/8/8 w - - 0 1",                      // bishops of opposite colours
        "8/2k5/8/1p6/8/5K2/6P1/8 b - - 0 1",                        // pawns
        "r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/1q1r1RK1 w - - 0 1",         // an attacked king
        "6k1/5ppp/8/8/8/2B5/1Q3PPP/3R2K1 w - - 0 1",                // attackers and a shelter
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", // black to move
    };
    fens.insert(fens.end(), std::begin(more), std::end(more));
    Seen seen;
    for (const std::string &fen : fens) {
        SCOPED_TRACE(fen);
        loadFenSilently(fen);
        Ply *root = rootPly();
        compareOnBoard(root->side, seen);
        generateMoves(root);
        for (Move *m = root->listStart; m < listEnd(root); ++m) {
            makeMove(m, root, 0);
            if (!isInCheck(root)) {
                SCOPED_TRACE("after a move");
                compareOnBoard((root + 1)->side, seen);
            }
            unmakeMove(root, m);
            if (HasFatalFailure()) return;
        }
    }
    // The nonlinear parts were all met: king danger and every end-game scale.
    EXPECT_GT(seen.positions, 500);
    EXPECT_TRUE(seen.kingDanger);
    for (int scale : {0, 8, 32, 64}) EXPECT_TRUE(seen.scale[scale]) << scale;
}
