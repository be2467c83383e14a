// A position taken from one thread's board and adopted by another thread is
// the same position there: every link re-pointed into the new thread's board
// and lists (the board check passes), the same pieces in the same list
// places, the same history plies, and the same perft counts.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/ply.h"
#include "diag/check.h"
#include "perft/perft.h"
#include "position/position_image.h"
#include "support/engine_fixture.h"
#include "uci/game.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

// The position with every link written as a place: a square's index, an
// entry's list and index in it (-1 for none).
int entryPlace(const PieceEntry *e) {
    if (!e) return -1;
    if (e >= whitePieces && e < whitePieces + PieceListSize)
        return static_cast<int>(e - whitePieces);
    if (e >= blackPieces && e < blackPieces + PieceListSize)
        return 100 + static_cast<int>(e - blackPieces);
    return -2; // outside this thread's lists
}
int squarePlace(const Square *s) {
    if (!s) return -1;
    return s >= board && s < board + BoardSquares ? static_cast<int>(s - board) : -2;
}

struct Layout {
    std::vector<std::tuple<PieceCode, int, int32_t>> squares;
    std::vector<std::tuple<int, MoveGenerator, int32_t, uint32_t>> entries;
    int whiteKingAt, blackKingAt;
    std::vector<std::tuple<SideMask, int, int, int>> history;
    int32_t score;
    uint64_t perft3;
};

Layout layoutHere() {
    Layout l{};
    for (const Square &s : board) l.squares.emplace_back(s.code, entryPlace(s.piece), s.placeValue);
    for (const PieceList *list : {&whitePieces, &blackPieces})
        for (const PieceEntry &e : *list)
            l.entries.emplace_back(squarePlace(e.square), e.generator, e.moveCount, e.letter);
    l.whiteKingAt = entryPlace(whiteKing);
    l.blackKingAt = entryPlace(blackKing);
    for (const Ply *p : {historyToMove(), historyMoved()})
        l.history.emplace_back(p->side, entryPlace(p->pieces), entryPlace(p->king),
                               squarePlace(p->doublePushSquare));
    l.score = runningScore;
    perftTo(3);
    l.perft3 = rootPly()[2].generatedCount;
    return l;
}

} // namespace

TEST(PositionImage, AnotherThreadAdoptsTheSamePosition) {
    struct Case {
        const char *fen;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {StartFen, {}},
        // Captures leave entries behind, castling moves a rook, a pawn that
        // advanced two squares gives en passant.
        {StartFen,
         {"e2e4", "d7d5", "e4d5", "d8d5", "b1c3", "d5a5", "g1f3", "c8g4", "f1e2", "b8c6", "e1g1",
          "e8c8", "d2d4", "e7e5"}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         {"a2a4", "b4a3", "e1c1"}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {"e2e4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        printed([&] { ASSERT_TRUE(uci::setGame(c.fen, c.moves)); });
        PositionImage image;
        takeImage(image);
        Layout here;
        printed([&] { here = layoutHere(); });
        Layout there;
        const char *fault = "not run";
        std::thread other([&] {
            adoptImage(image);
            fault = checkBoard();
            printed([&] { there = layoutHere(); });
        });
        other.join();
        EXPECT_EQ(fault, nullptr) << fault;
        EXPECT_EQ(there.squares, here.squares);
        EXPECT_EQ(there.entries, here.entries);
        EXPECT_EQ(there.whiteKingAt, here.whiteKingAt);
        EXPECT_EQ(there.blackKingAt, here.blackKingAt);
        EXPECT_EQ(there.history, here.history);
        EXPECT_EQ(there.score, here.score);
        EXPECT_EQ(there.perft3, here.perft3);
        EXPECT_GT(here.perft3, 0u);
    }
}
