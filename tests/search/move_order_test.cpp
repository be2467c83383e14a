// Move ordering in the engine search: what the quiescence search is given
// to try, whatever the table suggests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "movegen/generate.h"
#include "position/make_move.h"
#include "search/move_order.h"
#include "search/search_record.h"
#include "support/engine_fixture.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

// A search record with nothing learnt: no killers, counter moves or histories.
std::unique_ptr<engine::SearchRecord> freshRecord() {
    auto S = std::make_unique<engine::SearchRecord>();
    std::memset(S->history, 0, sizeof S->history);
    std::memset(S->continuation, 0, sizeof S->continuation);
    std::memset(S->killers, 0, sizeof S->killers);
    std::memset(S->counterMoves, 0, sizeof S->counterMoves);
    std::memset(S->captureHistory, 0, sizeof S->captureHistory);
    return S;
}

// The moves orderMoves offers at the root of `fen`, as UCI texts, with the
// table suggesting `tableMove` and the node a quiescence node or not.
std::vector<std::string> offered(const std::string &fen, const std::string &tableMove,
                                 bool quiescence) {
    loadFenSilently(fen);
    auto S = freshRecord();
    engine::Frame &f = S->frames[0];
    f.quiescence = quiescence;
    f.inCheck = isInCheck(rootPly());
    f.tableMove = 0;
    Ply *p = rootPly();
    generateMoves(p);
    for (Move *m = p->listStart; m < listEnd(p); ++m) {
        char text[6];
        packedMoveText(packMove(m, p), text);
        if (tableMove == text) f.tableMove = packMove(m, p);
    }
    EXPECT_NE(f.tableMove, 0) << tableMove;
    // The same quiet move as a killer.
    S->killers[0][0] = f.tableMove;
    engine::orderMoves(*S, 0);
    std::vector<std::string> moves;
    int32_t score = 0;
    while (Move *m = engine::nextMove(*S, 0, score)) {
        char text[6];
        packedMoveText(packMove(m, p), text);
        moves.push_back(text);
    }
    return moves;
}

bool has(const std::vector<std::string> &moves, const std::string &move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

} // namespace

// At the horizon only captures and queen promotions are tried: a quiet table
// move or killer and an under-promotion from the table are left out, while
// the full search tries the table move first.
TEST(MoveOrder, QuiescenceTriesNoQuietTableMove) {
    struct Case {
        const char *fen;
        const char *tableMove;
        const char *capture; // a capture that must be offered
    };
    const Case cases[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e1d2", "e4d5"},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", "a7b8q"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", "e4d5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        std::vector<std::string> horizon = offered(c.fen, c.tableMove, true);
        EXPECT_FALSE(has(horizon, c.tableMove));
        EXPECT_TRUE(has(horizon, c.capture));
        std::vector<std::string> full = offered(c.fen, c.tableMove, false);
        ASSERT_FALSE(full.empty());
        EXPECT_EQ(full.front(), c.tableMove);
    }
}

// A capture that loses material by the exchange goes behind every quiet move,
// however low its capture history has sunk (a history far below zero once
// took it out of the exchange test, tried before the killers).
TEST(MoveOrder, LosingCaptureWithLowHistoryComesAfterTheQuietMoves) {
    // The queen takes a pawn the d6 pawn defends.
    loadFenSilently("4k3/8/3p4/4p3/8/8/8/4QK2 w - - 0 1");
    for (int16_t history : {0, -8000, -16000, -engine::HistoryMax}) {
        SCOPED_TRACE(history);
        auto S = freshRecord();
        Ply *p = rootPly();
        engine::Frame &f = S->frames[0];
        f.quiescence = false;
        f.inCheck = false;
        f.tableMove = 0;
        f.pieceTo = -1;
        generateMoves(p);
        for (Move *m = p->listStart; m < listEnd(p); ++m)
            if (packedMoveText(packMove(m, p)) == "e1e5")
                S->captureHistory[pieceIndexOf(m->mover->square->code) * 64 + 36][PawnKind] =
                    history;
        engine::orderMoves(*S, 0);
        std::vector<std::string> moves;
        int32_t score = 0, captureScore = 0;
        while (Move *m = engine::nextMove(*S, 0, score)) {
            moves.push_back(packedMoveText(packMove(m, p)));
            if (moves.back() == "e1e5") captureScore = score;
        }
        ASSERT_TRUE(has(moves, "e1e5"));
        EXPECT_EQ(moves.back(), "e1e5");
        EXPECT_LT(captureScore, -3 * engine::HistoryMax);
    }
}
