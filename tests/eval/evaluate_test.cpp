// The engine search's evaluation, term by term: pairs of positions that
// differ in one thing, the better one first; the end game's scaling; and the
// pawn cache, which must give what the evaluation computes without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "eval/evaluate.h"
#include "support/engine_fixture.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

// White's view, whoever is to move.
int32_t evaluationOf(const std::string &fen, eval::PawnCache *cache = nullptr) {
    loadFenSilently(fen);
    bool white = rootPly()->side == WhiteSide;
    int32_t v = eval::evaluate(eval::stateOfBoard(rootPly()->side, 0), white, cache);
    return white ? v : -v;
}

} // namespace

// Each pair: the same position but for one feature, which the first has.
TEST(Evaluation, PrefersWhatChessPlayersPrefer) {
    struct Case {
        const char *what;
        const char *better;
        const char *worse;
    };
    const Case cases[] = {
        {"a knight in the centre, not on the rim",
         "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1",
         "rnbqkbnr/pppppppp/8/8/8/7N/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
        {"a bishop on an open diagonal, not shut in", "4k3/8/8/8/8/8/1PPB4/4K3 w - - 0 1",
         "4k3/8/8/8/8/8/1PBP4/4K3 w - - 0 1"},
        {"the opponent's knight attacked by a pawn", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1",
         "4k3/8/8/2n5/4P3/8/8/4K3 w - - 0 1"},
        {"no piece left hanging", "2r1k3/8/8/8/8/2N5/3B4/4K3 b - - 0 1",
         "2r1k3/8/8/8/8/2N5/8/3BK3 b - - 0 1"},
        {"a passed pawn whose way is free", "4k3/8/8/8/8/P7/8/4K3 w - - 0 1",
         "4k3/8/8/8/8/P7/8/n3K3 w - - 0 1"},
        {"the enemy king far from our passed pawn", "7k/8/8/3P4/8/8/8/4K3 w - - 0 1",
         "8/8/4k3/3P4/8/8/8/4K3 w - - 0 1"},
        {"our king not under attack", "r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/R4RK1 w - - 0 1",
         "r4rk1/ppp2ppp/8/8/8/8/PPP2PPP/1q1r1RK1 w - - 0 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GT(evaluationOf(c.better), evaluationOf(c.worse));
    }
}

// Material that cannot win counts for little or nothing; bishops of
// opposite colours halve an end-game edge.
TEST(Evaluation, ScalesDrawishEndGames) {
    EXPECT_LT(std::abs(evaluationOf("8/8/4k3/8/8/3BK3/8/8 w - - 0 1")), 30); // a lone bishop
    int32_t rookAgainstBishop = evaluationOf("8/8/4k3/3b4/8/3RK3/8/8 w - - 0 1");
    EXPECT_LT(rookAgainstBishop, 60);
    EXPECT_GT(evaluationOf("8/8/4k3/8/8/3RK3/8/8 w - - 0 1"), 400); // a rook up wins
    int32_t opposite = evaluationOf("8/5k2/3b4/8/2PP4/3BK3/8/8 w - - 0 1");
    int32_t same = evaluationOf("8/5k2/4b3/8/2PP4/3BK3/8/8 w - - 0 1");
    EXPECT_LT(opposite, same);
}

// The pawn cache hands back what the evaluation computes without it, for a
// position met for the first time and met again.
TEST(Evaluation, PawnCacheChangesNothing) {
    auto cache = std::make_unique<eval::PawnCache>();
    for (const std::string &fen : referenceFens()) {
        SCOPED_TRACE(fen);
        int32_t plain = evaluationOf(fen);
        EXPECT_EQ(evaluationOf(fen, cache.get()), plain);
        EXPECT_EQ(evaluationOf(fen, cache.get()), plain);
    }
}

// The "eval" command's breakdown adds up to the evaluation itself.
TEST(Evaluation, BreakdownAddsUpToTheValue) {
    for (const std::string &fen : referenceFens()) {
        SCOPED_TRACE(fen);
        loadFenSilently(fen);
        bool white = rootPly()->side == WhiteSide;
        eval::NodeState s = eval::stateOfBoard(rootPly()->side, 0);
        eval::EvalBreakdown b = eval::explainEvaluation(s, white);
        EXPECT_EQ(b.sideView, eval::evaluate(s, white));
        EXPECT_EQ(b.sideView, white ? b.whiteView : -b.whiteView);
    }
}
