// What a GUI's analysis and play rely on, end to end through UCI sessions:
// MultiPV lines, searchmoves, pondering with ponderhit and with stop, the
// ponder move after bestmove, and the current move after the first second.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"
#include "support/uci_session.h"

using namespace brevola;
using namespace brevola::testing;
using namespace std::chrono_literals;

namespace {

const std::string Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

std::string word(const std::string &line, const std::string &key) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(" " + key + " (-?[^ ]+)"))) return "";
    return match[1].str();
}

int centipawns(const std::string &line) {
    std::smatch match;
    if (std::regex_search(line, match, std::regex(" score cp (-?[0-9]+)")))
        return std::stoi(match[1].str());
    if (std::regex_search(line, match, std::regex(" score mate (-?[0-9]+)")))
        return std::stoi(match[1].str()) > 0 ? 100000 : -100000;
    return 0;
}

} // namespace

// MultiPV N: N lines per completed depth, numbered 1 to N, sorted by score,
// each beginning with another move; bestmove is the first line's move. Fewer
// legal moves than lines: one line per move. With several threads as well.
TEST(UciAnalysis, MultiPvLinesPerDepth) {
    struct Case {
        std::string fen;
        int lines, threads, expected;
    };
    const Case cases[] = {
        {StartFen, 3, 1, 3},
        {Kiwipete, 5, 1, 5},
        {Kiwipete, 4, 2, 4},
        {"k7/8/8/8/8/8/8/K6R w - - 0 1", 64, 1,
         static_cast<int>(legalMovesOf("k7/8/8/8/8/8/8/K6R w - - 0 1").size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen + " MultiPV " + std::to_string(c.lines));
        UciSession session;
        session.send("setoption name MultiPV value " + std::to_string(c.lines));
        session.send("setoption name Threads value " + std::to_string(c.threads));
        session.send("position fen " + c.fen);
        session.send("go depth 6");
        std::optional<std::string> best = session.waitFor("bestmove ", 60s);
        ASSERT_TRUE(best);
        session.send("quit");
        session.finish();
        for (int depth = 1; depth <= 6; ++depth) {
            std::vector<std::string> lines;
            for (const std::string &line :
                 session.linesStartingWith("info depth " + std::to_string(depth) + " "))
                if (line.find(" multipv ") != std::string::npos) lines.push_back(line);
            ASSERT_EQ(static_cast<int>(lines.size()), c.expected) << depth;
            std::set<std::string> firstMoves;
            for (int k = 0; k < c.expected; ++k) {
                EXPECT_EQ(word(lines[k], "multipv"), std::to_string(k + 1));
                firstMoves.insert(word(lines[k], "pv"));
                if (k > 0) {
                    EXPECT_GE(centipawns(lines[k - 1]), centipawns(lines[k])) << lines[k];
                }
            }
            EXPECT_EQ(static_cast<int>(firstMoves.size()), c.expected);
            if (depth == 6) {
                EXPECT_EQ(word(lines[0], "pv"), bestMoveOf(*best));
            }
        }
    }
}

// searchmoves: only the listed legal moves are searched and answered; illegal
// and malformed words are dropped; with none left every move is searched,
// and the GUI is told. MultiPV counts only the moves it may show.
TEST(UciAnalysis, SearchMovesRestrictTheAnswer) {
    struct Case {
        std::string fen;
        std::string go;
        std::vector<std::string> allowed; // empty: any legal move
        bool warned;
    };
    const Case cases[] = {
        {StartFen, "go depth 6 searchmoves a2a3", {"a2a3"}, false},
        {StartFen, "go depth 5 searchmoves h2h3 g2g4 e2e5 xyz", {"h2h3", "g2g4"}, false},
        {StartFen, "go searchmoves b1a3 b1c3 depth 4", {"b1a3", "b1c3"}, false},
        {Kiwipete, "go nodes 20000 searchmoves e2a6 e1g1", {"e2a6", "e1g1"}, false},
        {StartFen, "go depth 3 searchmoves e7e5 0000", {}, true},
    };
    for (int lines : {1, 3}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.go + ", MultiPV " + std::to_string(lines));
            UciSession session;
            session.send("setoption name MultiPV value " + std::to_string(lines));
            session.send("position fen " + c.fen);
            session.send(c.go);
            std::optional<std::string> best = session.waitFor("bestmove ", 60s);
            ASSERT_TRUE(best);
            session.send("quit");
            session.finish();
            std::string move = bestMoveOf(*best);
            if (c.allowed.empty())
                EXPECT_TRUE(contains(legalMovesOf(c.fen), move)) << move;
            else
                EXPECT_TRUE(contains(c.allowed, move)) << move;
            for (const std::string &line : session.linesStartingWith("info depth"))
                if (!c.allowed.empty() && line.find(" pv ") != std::string::npos) {
                    EXPECT_TRUE(contains(c.allowed, word(line, "pv"))) << line;
                }
            EXPECT_EQ(session.linesStartingWith("info string").size(), c.warned ? 1u : 0u);
        }
    }
}

// go ponder searches without a clock until ponderhit (then the clock of that
// go applies from the hit) or stop: either way exactly one bestmove, never
// before. bestmove names the expected reply when it knows one.
TEST(UciAnalysis, PonderHitAndStopEachAnswerOnce) {
    // Listed on this thread's board before any session thread uses it.
    const std::vector<std::string> legal =
        legalMovesOf("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    for (const char *end : {"ponderhit", "stop"}) {
        SCOPED_TRACE(end);
        UciSession session;
        session.send("setoption name Ponder value true");
        session.send("position startpos moves e2e4");
        session.send("go ponder wtime 1000 btime 1000 winc 10 binc 10");
        // Far longer than the clock would allow: pondering does not answer.
        std::this_thread::sleep_for(1200ms);
        EXPECT_TRUE(session.linesStartingWith("bestmove").empty());
        auto sent = std::chrono::steady_clock::now();
        session.send(end);
        std::optional<std::string> best = session.waitFor("bestmove ", 10s);
        ASSERT_TRUE(best);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 900ms);
        EXPECT_TRUE(contains(legal, bestMoveOf(*best))) << *best;
        EXPECT_FALSE(ponderMoveOf(*best).empty()) << *best;
        session.send("ponderhit");
        session.send("stop");
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        session.send("quit");
        session.finish();
        EXPECT_EQ(session.linesStartingWith("bestmove").size(), 1u);
    }
    {
        // A ponder search that ends by itself (a depth limit) still waits.
        UciSession session;
        session.send("position startpos");
        session.send("go ponder depth 3");
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(session.linesStartingWith("bestmove").empty());
        session.send("ponderhit");
        ASSERT_TRUE(session.waitFor("bestmove ", 10s));
        session.send("quit");
        session.finish();
        EXPECT_EQ(session.linesStartingWith("bestmove").size(), 1u);
    }
}

// After the first second the root's moves are reported as they are searched.
TEST(UciAnalysis, CurrentMoveAfterASecond) {
    UciSession session;
    session.send("position fen " + Kiwipete);
    session.send("go movetime 1600");
    ASSERT_TRUE(session.waitFor("bestmove ", 30s));
    session.send("quit");
    session.finish();
    std::vector<std::string> current = session.linesStartingWith("info depth");
    std::vector<std::string> legal = legalMovesOf(Kiwipete);
    int seen = 0;
    for (const std::string &line : current) {
        if (line.find(" currmove ") == std::string::npos) continue;
        ++seen;
        EXPECT_TRUE(contains(legal, word(line, "currmove"))) << line;
        EXPECT_GE(std::stoi(word(line, "currmovenumber")), 1);
    }
    EXPECT_GT(seen, 0);
}

// "d" draws the position the next go searches and gives its whole FEN.
TEST(UciAnalysis, DisplayShowsThePositionAndItsFen) {
    struct Case {
        const char *position;
        const char *fen;
    };
    const Case cases[] = {
        {"startpos", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        {"startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"startpos moves e2e4 c7c5 g1f3 b8c6 f1b5 g8f6 e1g1",
         "r1bqkb1r/pp1ppppp/2n2n2/1Bp5/4P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        {"fen 4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 40", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 40"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        UciSession session;
        session.send(std::string("position ") + c.position);
        session.send("d");
        ASSERT_TRUE(session.waitFor("Fen: ", 10s));
        session.send("quit");
        session.finish();
        EXPECT_EQ(session.linesStartingWith("Fen: ").front(), std::string("Fen: ") + c.fen);
        EXPECT_EQ(session.linesStartingWith(" +---").size(), 9u);
    }
}

// Below full strength the engine still answers at once with a legal move,
// reports one line per depth, and does not give away what any player sees
// (a queen left en prise is taken); at full strength nothing changes.
TEST(UciAnalysis, WeakerPlayStaysSensible) {
    struct Case {
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {{"setoption name Skill Level value 0"}},
        {{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1200"}},
        {{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1900"}},
        {{"setoption name Skill Level value 10", "setoption name Threads value 2"}},
    };
    const std::string freeQueen = "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1";
    const std::vector<std::string> startMoves = legalMovesOf(StartFen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.back());
        UciSession session;
        for (const std::string &option : c.options) session.send(option);
        for (int game = 0; game < 3; ++game) {
            session.send("position startpos");
            session.send("go wtime 5000 btime 5000");
            std::optional<std::string> best = session.waitFor("bestmove ", 30s);
            ASSERT_TRUE(best);
            EXPECT_TRUE(contains(startMoves, bestMoveOf(*best))) << *best;
        }
        session.send("position fen " + freeQueen);
        session.send("go depth 6");
        std::optional<std::string> best = session.waitFor("bestmove ", 30s);
        ASSERT_TRUE(best);
        EXPECT_EQ(bestMoveOf(*best), "d2d5");
        session.send("quit");
        session.finish();
        for (const std::string &line : session.linesStartingWith("info depth"))
            EXPECT_EQ(line.find(" multipv "), std::string::npos) << line;
    }
}

// "eval" prints the terms and the value, and leaves the game as it was.
TEST(UciAnalysis, EvalPrintsTermsAndValue) {
    UciSession session;
    session.send("position startpos moves e2e4");
    session.send("eval");
    ASSERT_TRUE(session.waitFor("Evaluation: ", 10s));
    session.send("d");
    ASSERT_TRUE(session.waitFor("Fen: ", 10s));
    session.send("quit");
    session.finish();
    EXPECT_EQ(session.linesStartingWith("       Mobility |").size(), 1u);
    EXPECT_EQ(session.linesStartingWith("Fen: ").front(),
              "Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
}
