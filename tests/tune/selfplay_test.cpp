// Self-play for the tuner's data: how games end, the FEN texts written, and
// games that depend on their seed alone and keep only quiet positions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ply.h"
#include "movegen/attack.h"
#include "search/search_record.h"
#include "support/engine_fixture.h"
#include "tune/fit.h"
#include "tune/selfplay.h"
#include "uci/game.h"
#include "uci/words.h"

using namespace brevola;
using namespace brevola::testing;

namespace {

void setGame(const std::string &fen, const std::string &moves = "") {
    uci::forgetGame();
    ASSERT_TRUE(uci::setGame(fen, uci::wordsOf(moves)));
}

} // namespace

// The engine's console traces (one-ply perft's dots) are caught and dropped.
TEST(SelfPlay, TellsHowAGameEnded) {
    ConsoleCapture quiet;
    struct Case {
        const char *fen;
        const char *moves;
        tune::GameEnd end;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", tune::GameEnd::None},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4",
         tune::GameEnd::Checkmate},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", tune::GameEnd::Stalemate},
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80", "a1a2", tune::GameEnd::FiftyMoves},
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 98 80", "a1a2", tune::GameEnd::None},
        {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "", tune::GameEnd::Insufficient},
        {"4k3/8/8/8/8/8/8/4KB1b w - - 0 1", "", tune::GameEnd::None}, // two minor pieces
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", "a1a2 e8d8 a2a1 d8e8 a1a2 e8d8 a2a1 d8e8",
         tune::GameEnd::Repetition},
        {"4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", "a1a2 e8d8 a2a1 d8e8 a1a2 e8d8 a2a1",
         tune::GameEnd::None}, // twice only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " moves " + c.moves);
        setGame(c.fen, c.moves);
        EXPECT_EQ(tune::gameEndOnBoard(), c.end);
    }
}

TEST(SelfPlay, WritesTheFenOfTheBoard) {
    ConsoleCapture quiet;
    struct Case {
        const char *fen;
        const char *moves;
        const char *written;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 7"},
        // en passant only with a pawn ready to take
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 7"},
        {"4k3/4p3/8/5P2/8/8/8/4K3 b - - 0 1", "e7e5", "4k3/8/8/4pP2/8/8/8/4K3 w - e6 0 7"},
        // castling rights lost with a rook's move, the clock counted on
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 10", "a1b1", "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 4 7"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 10", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ - 4 7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        setGame(c.fen, c.moves);
        EXPECT_EQ(tune::fenOfBoard(7), c.written);
    }
}

TEST(SelfPlay, GamesDependOnTheirSeedAndKeepQuietPositions) {
    ConsoleCapture quiet;
    auto record = std::make_unique<engine::SearchRecord>();
    tune::SelfPlayOptions options;
    options.nodes = 400;
    const std::string opening =
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - hmvc 2; fmvn 3;";
    tune::GameRecord first = tune::playGame(opening, 11, options, *record);
    tune::GameRecord again = tune::playGame(opening, 11, options, *record);
    ASSERT_NE(first.end, tune::GameEnd::None);
    EXPECT_EQ(first.positions, again.positions);
    EXPECT_EQ(first.result, again.result);
    EXPECT_EQ(first.plies, again.plies);
    tune::GameRecord other = tune::playGame(opening, 12, options, *record);
    EXPECT_NE(first.positions, other.positions);

    if (first.end == tune::GameEnd::Dropped) GTEST_SKIP() << "the random plies lost the game";
    ASSERT_FALSE(first.positions.empty());
    std::string lines = tune::dataLines(first);
    tune::Dataset data;
    std::string why;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        ASSERT_TRUE(tune::addDataLine(data, line, why)) << line << ": " << why;
        EXPECT_FALSE(isInCheck(rootPly())) << line;
        EXPECT_EQ(line.substr(line.rfind(';') + 1), first.result == 1   ? "1"
                                                    : first.result == 0 ? "0"
                                                                        : "0.5");
    }
    EXPECT_EQ(data.positions.size(), first.positions.size());
}

TEST(SelfPlay, AdjudicatesAndDropsLopsidedGames) {
    ConsoleCapture quiet;
    auto record = std::make_unique<engine::SearchRecord>();
    tune::SelfPlayOptions options;
    options.nodes = 2000;
    options.randomPlies = 0;
    const std::string queenUp = "4k3/8/3p4/8/8/8/3P4/1Q2K3 w - - 0 1";
    tune::GameRecord dropped = tune::playGame(queenUp, 1, options, *record);
    EXPECT_EQ(dropped.end, tune::GameEnd::Dropped);
    EXPECT_TRUE(dropped.positions.empty());

    options.openingScoreLimit = 10000;
    options.winScore = 500;
    options.winPlies = 4;
    tune::GameRecord won = tune::playGame(queenUp, 1, options, *record);
    EXPECT_EQ(won.end, tune::GameEnd::Adjudicated);
    EXPECT_EQ(won.result, 1.0);
    EXPECT_EQ(won.plies, 4);
}
