// Several search threads (option Threads) end to end: each search answers
// exactly one legal bestmove and counts the nodes of all threads; go nodes
// limits their sum; a mate is still found; Hash, Clear Hash and Threads set
// during a search wait until it has answered; and a stress session of go, stop,
// setoption, isready and quit in quick succession (run in the thread-sanitizer
// build too).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "search/transposition_table.h"
#include "support/engine_fixture.h"
#include "support/uci_session.h"
#include "uci/game.h"
#include "uci/search_thread.h"

using namespace brevola;
using namespace brevola::testing;
using namespace brevola::uci;
using namespace std::chrono_literals;

namespace {

const std::string Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

uint64_t nodesOf(const std::string &info) {
    std::smatch match;
    if (!std::regex_search(info, match, std::regex(" nodes ([0-9]+)"))) return 0;
    return std::stoull(match[1].str());
}

} // namespace

TEST(UciThreads, EverySearchAnswersOnceWithALegalMove) {
    struct Case {
        std::string fen;
        std::string go;
    };
    const Case cases[] = {
        {StartFen, "go depth 7"},
        {Kiwipete, "go depth 6"},
        {Kiwipete, "go nodes 30000"},
        {StartFen, "go movetime 300"},
        {StartFen, "go wtime 2000 btime 2000 winc 20 binc 20"},
    };
    for (int threads : {2, 3, 4}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + c.go);
            const std::vector<std::string> legal = legalMovesOf(c.fen);
            UciSession session;
            session.send("setoption name Threads value " + std::to_string(threads));
            session.send("position fen " + c.fen);
            session.send(c.go);
            std::optional<std::string> best = session.waitFor("bestmove ", 60s);
            ASSERT_TRUE(best);
            EXPECT_TRUE(contains(legal, bestMoveOf(*best))) << *best;
            session.send("isready");
            ASSERT_TRUE(session.waitFor("readyok", 10s));
            session.send("quit");
            EXPECT_EQ(session.finish(), 0);
            EXPECT_EQ(session.linesStartingWith("bestmove").size(), 1u);
            std::vector<std::string> infos = session.linesStartingWith("info depth");
            ASSERT_FALSE(infos.empty());
            if (c.go == "go nodes 30000") {
                // Each thread looks at the sum every 1,024 of its own nodes.
                EXPECT_LE(nodesOf(infos.back()), 30000u + 1024u * threads);
            }
        }
    }
}

// The helpers share the table, so a mate the main thread needs is found as
// with one thread.
TEST(UciThreads, FindsTheMate) {
    UciSession session;
    session.send("setoption name Threads value 3");
    session.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    session.send("go depth 6");
    std::optional<std::string> best = session.waitFor("bestmove ", 60s);
    ASSERT_TRUE(best);
    EXPECT_EQ(*best, "bestmove d1d8");
    session.send("quit");
    session.finish();
    std::vector<std::string> infos = session.linesStartingWith("info depth");
    ASSERT_FALSE(infos.empty());
    EXPECT_NE(infos.back().find(" score mate 1 "), std::string::npos) << infos.back();
}

// Hash, Clear Hash and Threads sent while a search runs change nothing under
// it (the search goes on and answers once); they take effect as soon as it
// has answered, before the next readyok, not on the clock of the next go.
TEST(UciThreads, OptionsSetDuringASearchApplyWhenItEnds) {
    UciSession session;
    session.send("setoption name Threads value 2");
    session.send("isready");
    ASSERT_TRUE(session.waitFor("readyok", 10s));
    ASSERT_EQ(searchThreads(), 2);
    session.send("position startpos");
    session.send("go infinite");
    ASSERT_TRUE(session.waitFor("info depth 3", 30s));
    session.send("setoption name Threads value 4");
    session.send("setoption name Hash value 2");
    session.send("setoption name Clear Hash");
    session.send("isready");
    ASSERT_TRUE(session.waitFor("readyok", 10s));
    EXPECT_TRUE(session.linesStartingWith("bestmove").empty());
    EXPECT_EQ(searchThreads(), 2);
    EXPECT_EQ(engine::tableSizeMiB(), engine::DefaultHashMiB);
    session.send("stop");
    ASSERT_TRUE(session.waitFor("bestmove ", 10s));
    session.send("isready");
    ASSERT_TRUE(session.waitFor("readyok", 10s));
    EXPECT_EQ(searchThreads(), 4);
    EXPECT_EQ(engine::tableSizeMiB(), 2);

    // With no command after the bestmove, the search's own thread applies
    // what was sent during it.
    session.send("go infinite");
    ASSERT_TRUE(session.waitFor("info depth 3", 30s));
    session.send("setoption name Threads value 3");
    session.send("stop");
    ASSERT_TRUE(session.waitFor("bestmove ", 10s));
    auto until = std::chrono::steady_clock::now() + 5s;
    while (searchThreads() != 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(searchThreads(), 3);
    session.send("quit");
    EXPECT_EQ(session.finish(), 0);
    EXPECT_EQ(session.linesStartingWith("bestmove").size(), 2u);
}

// go and stop in quick succession, options and positions between and during
// searches, isready while searching, and the session ended by quit or by the
// end of input in the middle of a search: one bestmove for every go, every
// one legal, and a clean end.
TEST(UciThreads, StressGoStopSetoptionQuit) {
    const std::vector<std::string> startMoves = legalMovesOf(StartFen);
    const std::vector<std::string> kiwipeteMoves = legalMovesOf(Kiwipete);
    for (int threads : {2, 3, 4}) {
        for (bool endByQuit : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) +
                         (endByQuit ? " threads, quit" : " threads, end of input"));
            UciSession session;
            session.send("setoption name Threads value " + std::to_string(threads));
            int gos = 0;
            for (int round = 0; round < 12; ++round) {
                bool kiwi = round % 2 == 1;
                session.send(kiwi ? "position fen " + Kiwipete : "position startpos");
                session.send(round % 3 == 0 ? "go infinite" : "go wtime 500 btime 500");
                ++gos;
                if (round % 4 == 1)
                    session.send("setoption name Threads value " +
                                 std::to_string(1 + round % threads));
                if (round % 4 == 2)
                    session.send("setoption name Hash value " + std::to_string(1 + round));
                if (round % 4 == 3) session.send("setoption name Clear Hash");
                if (round % 5 == 0) {
                    session.send("isready");
                    ASSERT_TRUE(session.waitFor("readyok", 10s));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 * 5));
                session.send("stop");
                if (round % 6 == 5) session.send("ucinewgame");
            }
            session.send("position startpos");
            session.send("go infinite");
            ++gos;
            std::this_thread::sleep_for(20ms);
            if (endByQuit) session.send("quit");
            EXPECT_EQ(session.finish(), 0);
            std::vector<std::string> bests = session.linesStartingWith("bestmove ");
            EXPECT_EQ(bests.size(), static_cast<std::size_t>(gos));
            for (const std::string &best : bests)
                EXPECT_TRUE(contains(startMoves, bestMoveOf(best)) ||
                            contains(kiwipeteMoves, bestMoveOf(best)))
                    << best;
        }
    }
}
