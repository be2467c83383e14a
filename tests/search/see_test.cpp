// Static exchange evaluation: the material a move wins or loses on its
// square, with x-rays, the king's last word, en passant and promotions.
#include <gtest/gtest.h>

#include "movegen/generate.h"
#include "search/see.h"
#include "support/engine_fixture.h"

using namespace brevola;
using namespace brevola::testing;

TEST(StaticExchange, Table) {
    struct Case {
        const char *fen;
        const char *move;
        int32_t value;
    };
    const Case cases[] = {
        // An undefended pawn; a defended one taken by a pawn, then by a rook.
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100},
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100 - 500},
        // A knight takes a pawn defended by a pawn: loses 220.
        {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 100 - 320},
        // Rooks doubled on the file win a pawn defended once, not one
        // defended twice.
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
        {"3rk3/3r4/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100 - 500},
        // The queen behind the bishop on the diagonal backs it up.
        {"4k3/8/2n5/3p4/8/5B2/6Q1/4K3 w - - 0 1", "f3d5", 100},
        // The king takes back only when nothing else bears on the square.
        {"8/8/4k3/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 100 - 500},
        {"8/8/4k3/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
        {"4k3/8/8/3p4/4K3/8/8/8 w - - 0 1", "e4d5", 100},
        // A quiet move onto a square a pawn guards loses the piece.
        {"4k3/8/2p5/8/8/8/8/3QK3 w - - 0 1", "d1d5", -950},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d5", 0},
        // En passant, and a promotion that is taken back.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8", 950 - 100 - 950},
        {"3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8", 500 + 950 - 100 - 950},
        // Black's view: a bishop takes a knight defended by a pawn.
        {"4k3/8/8/2b5/8/4N3/5P2/4K3 b - - 0 1", "c5e3", 320 - 330},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        loadFenSilently(c.fen);
        generateMoves(rootPly());
        Move *m = nullptr;
        std::string text = c.move;
        if (text == "e5d6") // en passant: the generator names the taken pawn's square
            m = findMove(rootPly(), "e5", "d5", EnPassant);
        else
            m = findMove(rootPly(), text.substr(0, 2).c_str(), text.substr(2, 2).c_str());
        if (text == "c7c8" || text == "c7d8") // the queen promotion
            m = findMove(rootPly(), text.substr(0, 2).c_str(), text.substr(2, 2).c_str(),
                         rootPly()->side == WhiteSide ? WhiteQueen : BlackQueen);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(engine::staticExchange(m, rootPly()), c.value);
    }
}
