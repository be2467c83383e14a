// The engine search behind brevola-uci, end to end through in-process UCI
// sessions: mates with their true distance, draws (repetition through the
// game's moves, the fifty-move rule, insufficient material), the go limits
// (depth, nodes, mate, stop, the clock), legal moves and principal
// variations, mate scores carried through the table, the options and the
// bench; on their own the table's mate-score conversion and the time rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/search.h"
#include "search/search_record.h"
#include "search/transposition_table.h"
#include "support/engine_fixture.h"
#include "support/uci_session.h"
#include "uci/game.h"
#include "uci/search_thread.h"
#include "uci/time_plan.h"

using namespace brevola;
using namespace brevola::testing;
using namespace brevola::uci;
using namespace std::chrono_literals;

namespace {

// The words after `key` in a line up to the next key word, or "".
std::string field(const std::string &line, const std::string &key) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(" " + key + " ([^ ]+( -?[0-9]+)?)"))) return "";
    return match[1].str();
}

std::string scoreOf(const std::string &info) {
    std::smatch match;
    if (!std::regex_search(info, match, std::regex(" score (cp|mate) (-?[0-9]+)"))) return "";
    return match[1].str() + " " + match[2].str();
}

std::vector<std::string> pvOf(const std::string &info) {
    std::vector<std::string> moves;
    std::string::size_type at = info.find(" pv ");
    if (at == std::string::npos) return moves;
    std::string rest = info.substr(at + 4), word;
    for (char c : rest + " ") {
        if (c == ' ') {
            if (!word.empty()) moves.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return moves;
}

// What one search answered: its last info line and its best move.
struct Answer {
    std::string lastInfo;
    std::string best;
    std::size_t infoLines = 0;
    std::size_t bestMoves = 0;
};

Answer searchIn(const std::vector<std::string> &commands, std::chrono::seconds timeout = 60s) {
    UciSession session;
    for (const std::string &command : commands) session.send(command);
    std::optional<std::string> best = session.waitFor("bestmove ", timeout);
    session.send("quit");
    EXPECT_EQ(session.finish(), 0);
    Answer answer;
    std::vector<std::string> infos = session.linesStartingWith("info depth");
    answer.infoLines = infos.size();
    if (!infos.empty()) answer.lastInfo = infos.back();
    answer.best = best ? bestMoveOf(*best) : "";
    answer.bestMoves = session.linesStartingWith("bestmove").size();
    return answer;
}

Answer search(const std::string &position, const std::string &go) {
    return searchIn({"position " + position, go});
}

const std::string Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

} // namespace

// A mate is reported with its true distance in moves, given (mate N) or
// suffered (mate -N), and the move that gives it is played.
TEST(EngineSearch, MatesWithTheirDistance) {
    struct Case {
        const char *fen;
        const char *score;
        const char *best; // "" when several moves are as good
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "mate 1", "d1d8"},
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "mate 2", "d5f6"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "mate 2", "g2g1"},
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "mate 3", "f8c5"},
        {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "mate 3", "b1g6"},
        {"7k/8/6K1/8/8/8/8/R7 b - - 0 1", "mate -1", "h8g8"},
        {"1k6/8/1K6/8/8/8/8/7R b - - 0 1", "mate -2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        Answer a = search(std::string("fen ") + c.fen, "go depth 12");
        EXPECT_EQ(scoreOf(a.lastInfo), c.score) << a.lastInfo;
        if (*c.best) {
            EXPECT_EQ(a.best, c.best);
        }
        // The principal variation is the whole mating line.
        int moves = std::abs(std::stoi(std::string(c.score).substr(5)));
        EXPECT_EQ(pvOf(a.lastInfo).size(),
                  static_cast<std::size_t>(2 * moves - (c.score[5] != '-')))
            << a.lastInfo;
    }
    // Mated or stalemated at the root: no search, bestmove 0000.
    EXPECT_EQ(search("fen 8/8/8/8/8/1k6/8/K1q5 w - - 0 1", "go depth 5").best, "0000");
    EXPECT_EQ(search("fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 5").best, "0000");
}

// The table keeps mate scores relative to the node that stored them: a
// later search from a position further down the mating line, which finds
// the earlier search's entries, still reports the distance from its own root.
TEST(EngineSearch, MateScoresThroughTheTable) {
    UciSession session;
    const std::string fen = "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1";
    const char *steps[][2] = {{"", "mate 3"},
                              {" moves f8c5 d4c5", "mate 2"},
                              {" moves f8c5 d4c5 f6b6 c5d5", "mate 1"},
                              {"", "mate 3"}};
    for (const auto &step : steps) {
        session.send("position fen " + fen + step[0]);
        session.send("go depth 12");
        ASSERT_TRUE(session.waitFor("bestmove ", 60s));
        EXPECT_EQ(scoreOf(session.linesStartingWith("info depth").back()), step[1]) << step[0];
    }
    session.send("quit");
    session.finish();
}

TEST(EngineSearch, TableConvertsMateScoresBetweenRootAndNode) {
    using namespace brevola::engine;
    struct Case {
        int32_t score, ply, stored;
    };
    const Case cases[] = {
        {MateScore - 7, 3, MateScore - 4},       // mate 7 plies from the root, 4 from the node
        {-(MateScore - 6), 2, -(MateScore - 4)}, // mated
        {250, 9, 250},                           // not a mate: unchanged
        {-MateBound + 1, 0, -MateBound + 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(valueToTable(c.score, c.ply), c.stored);
        EXPECT_EQ(valueFromTable(c.stored, c.ply), c.score);
        // The same entry read at another depth: the distance from that root.
        if (c.score >= MateBound) {
            EXPECT_EQ(valueFromTable(c.stored, c.ply + 2), c.score - 2);
        }
    }
}

// Draws the search must see: a third repetition through the game's moves
// (the same position from a bare FEN is simply lost), the fifty-move rule
// from the FEN's halfmove clock, and a position no one can win.
TEST(EngineSearch, Draws) {
    struct Case {
        std::string position;
        std::string score;
        std::string best;
    };
    const std::string lost = "fen 1n2k3/8/8/8/8/8/8/R3K1N1 ";
    const Case cases[] = {
        // Black, a rook down, repeats the position a third time.
        {lost + "w - - 0 1 moves g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1", "cp 0", "c6b8"},
        // The fifty-move rule: any move but a capture or pawn move ends it.
        {lost + "b - - 99 80", "cp 0", ""},
        {"fen 8/8/4k3/8/8/3K4/8/6n1 w - - 0 1", "cp 0", ""},
        {"fen 8/8/4k3/8/3q4/3K4/8/8 w - - 0 1", "cp 0", "d3d4"}, // take the queen: K v K
        // After the hundredth halfmove a check is a draw too: Qg8+ Rxg8 Nf7#
        // comes too late. Mate itself still counts.
        {"fen 5r1k/6pp/8/3QN3/2B5/8/8/6K1 w - - 99 80", "cp 0", ""},
        {"fen 5r1k/6pp/8/3QN3/2B5/8/8/6K1 w - - 0 80", "mate 2", "d5g8"},
        {"fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", "mate 1", "a1a8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        Answer a = search(c.position, "go depth 7");
        if (!c.score.empty()) {
            EXPECT_EQ(scoreOf(a.lastInfo), c.score) << a.lastInfo;
        }
        if (!c.best.empty()) {
            EXPECT_EQ(a.best, c.best);
        }
    }
    // The controls: without the history or the clock the rook is worth its
    // price, and a position of the game met only once before is no draw yet.
    for (const std::string &position :
         {lost + "b - - 0 1", lost + "w - - 0 80 moves g1f3 b8c6 f3g1"}) {
        Answer a = search(position, "go depth 7");
        std::string score = scoreOf(a.lastInfo);
        ASSERT_EQ(score.substr(0, 3), "cp ") << a.lastInfo;
        EXPECT_LT(std::stoi(score.substr(3)), -300) << position;
    }
    // The clock is counted on through the moves: at 99 after them, white's
    // next move ends the game.
    Answer a = search(lost + "w - - 97 80 moves g1f3 b8c6", "go depth 7");
    EXPECT_EQ(scoreOf(a.lastInfo), "cp 0") << a.lastInfo;
}

// The per-ply state the search keeps from each move's fields (key, the
// middle-game and end-game sums, phase, piece counts, halfmove clock) equals
// the state computed from the board after the move, over every line of three
// plies from positions with castling, en passant and promotions.
namespace {

struct StateWalk {
    int checked = 0;
    void walk(Ply *ply, const eval::NodeState &state, int depth) {
        generateMoves(ply);
        for (Move *m = ply->listStart; m < listEnd(ply); ++m) {
            eval::NodeState child;
            eval::stateAfterMove(state, child, m, ply);
            bool capture = (m->mover->square + m->delta)->piece != nullptr;
            bool pawn = (m->mover->square->code & PawnBits) != 0;
            makeMove(m, ply, 0);
            if (!isInCheck(ply)) {
                eval::NodeState scratch = eval::stateOfBoard((ply + 1)->side, child.halfmove);
                ASSERT_EQ(child.pieceKey, scratch.pieceKey);
                ASSERT_EQ(child.middle, scratch.middle);
                ASSERT_EQ(child.end, scratch.end);
                ASSERT_EQ(child.phase, scratch.phase);
                ASSERT_EQ(0, std::memcmp(child.count, scratch.count, sizeof child.count));
                ASSERT_EQ(child.halfmove, capture || pawn ? 0 : state.halfmove + 1);
                ++checked;
                if (depth > 1) walk(ply + 1, child, depth - 1);
            }
            unmakeMove(ply, m);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
};

} // namespace

TEST(EngineSearch, IncrementalStateMatchesTheBoard) {
    const char *fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 7 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        loadFenSilently(fen);
        StateWalk walk;
        walk.walk(rootPly(), eval::stateOfBoard(rootPly()->side, 7), 3);
        EXPECT_GT(walk.checked, 1000);
    }
}

// The evaluation does not care which colour is which: a position and its
// mirror image with the colours swapped are worth the same to the side to
// move (passed pawns, shelter and the rest read each side the same way).
namespace {

std::string mirroredFen(const std::string &fen) {
    std::vector<std::string> fields;
    std::string word;
    for (char c : fen + " ") {
        if (c == ' ') {
            if (!word.empty()) fields.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    auto swapCase = [](std::string text) {
        for (char &c : text) {
            unsigned char u = static_cast<unsigned char>(c);
            c = static_cast<char>(std::isupper(u) ? std::tolower(u) : std::toupper(u));
        }
        return text;
    };
    std::vector<std::string> ranks;
    std::string rank;
    for (char c : fields[0] + "/") {
        if (c == '/') {
            ranks.insert(ranks.begin(), rank);
            rank.clear();
        } else {
            rank += c;
        }
    }
    std::string placement;
    for (const std::string &r : ranks) {
        if (!placement.empty()) placement.push_back('/');
        placement.append(swapCase(r));
    }
    return placement + (fields[1] == "w" ? " b " : " w ") + swapCase(fields[2]) + " - 0 1";
}

int32_t evaluationOf(const std::string &fen) {
    loadFenSilently(fen);
    bool white = rootPly()->side == WhiteSide;
    return eval::evaluate(eval::stateOfBoard(rootPly()->side, 0), white);
}

} // namespace

TEST(EngineSearch, EvaluationIsColourBlind) {
    const char *fens[] = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "6k1/1P3ppp/8/3p4/8/2P5/P4PPP/3R2K1 b - - 0 1",
        "2kr3r/ppp2p1p/2n5/2b1p3/4P1q1/2NP4/PPP2PPP/R1BQ1RK1 w - - 0 10",
        "8/5k2/3p4/1p1Pp3/pP2Pp2/P4P2/8/5K2 w - - 0 1",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        int32_t value = evaluationOf(fen);
        EXPECT_EQ(evaluationOf(mirroredFen(fen)), value) << mirroredFen(fen);
    }
}

// A passed pawn is worth more the further it has come, up to the seventh
// rank, for either side: a lone pawn against a lone king, the kings far
// away, walked from its second rank to its seventh.
TEST(EngineSearch, PassedPawnGrowsWithItsRank) {
    const char *fens[] = {"k7/8/8/8/8/8/3P4/7K w - - 0 1", "k7/8/8/8/8/3P4/8/7K w - - 0 1",
                          "k7/8/8/8/3P4/8/8/7K w - - 0 1", "k7/8/8/3P4/8/8/8/7K w - - 0 1",
                          "k7/8/3P4/8/8/8/8/7K w - - 0 1", "k7/3P4/8/8/8/8/8/7K w - - 0 1"};
    int32_t previous = INT32_MIN, previousMirrored = INT32_MIN;
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        int32_t value = evaluationOf(fen), mirrored = evaluationOf(mirroredFen(fen));
        EXPECT_GT(value, previous);
        EXPECT_GT(mirrored, previousMirrored);
        previous = value;
        previousMirrored = mirrored;
    }
}

// The go limits: depth exactly, the node budget exactly, a mate search that
// ends when it has found the mate, and one bestmove for every go.
TEST(EngineSearch, GoLimits) {
    Answer depth = search("startpos", "go depth 6");
    EXPECT_EQ(field(depth.lastInfo, "depth"), "6");
    EXPECT_EQ(depth.infoLines, 6u);

    for (int nodes : {1, 20000, 50000}) {
        Answer a = search("fen " + Kiwipete, "go nodes " + std::to_string(nodes));
        EXPECT_TRUE(contains(legalMovesOf(Kiwipete), a.best)) << a.best;
        if (nodes > 1) {
            EXPECT_EQ(field(a.lastInfo, "nodes"), std::to_string(nodes)) << a.lastInfo;
        }
        EXPECT_EQ(a.bestMoves, 1u);
    }
    {
        // A search cut short deep in the tree takes back every move it made:
        // the position counts the same afterwards.
        UciSession session;
        session.send("position fen " + Kiwipete);
        for (const char *go : {"go nodes 7777", "go nodes 30011", "go perft 3"}) session.send(go);
        EXPECT_EQ(session.waitFor("Nodes searched", 60s), "Nodes searched: 97862");
        session.send("quit");
        session.finish();
    }

    // go mate N searches until it finds a mate in N or fewer, however deep
    // the pruning hides it, and then stops.
    struct MateCase {
        const char *fen;
        const char *go;
        const char *score;
        const char *best;
    };
    const MateCase mates[] = {
        {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "go mate 3", "mate 3",
         "f8c5"},
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", "go mate 2", "mate 2",
         "g3g6"},
    };
    for (const MateCase &c : mates) {
        SCOPED_TRACE(c.fen);
        Answer mate = search(std::string("fen ") + c.fen, c.go);
        EXPECT_EQ(scoreOf(mate.lastInfo), c.score);
        EXPECT_EQ(mate.best, c.best);
        EXPECT_EQ(mate.bestMoves, 1u);
    }
    // Another limit given with it still ends a search that finds no mate.
    Answer noMate = search("startpos", "go mate 2 depth 5");
    EXPECT_EQ(field(noMate.lastInfo, "depth"), "5");
    EXPECT_EQ(noMate.bestMoves, 1u);
}

// However soon a limit or a stop comes, the search completes depth 1 and
// plays the move of the line it reports, never an unsearched first move.
TEST(EngineSearch, EveryGoCompletesDepthOne) {
    const std::vector<std::vector<std::string>> sessions = {
        {"position fen " + Kiwipete, "go nodes 1"},
        {"position fen " + Kiwipete, "go movetime 1"},
        {"position fen " + Kiwipete, "go wtime 50 btime 50"},
        {"position fen " + Kiwipete, "go infinite", "stop"},
        {"position fen " + Kiwipete, "setoption name MultiPV value 3", "go nodes 1"},
    };
    for (const std::vector<std::string> &commands : sessions) {
        SCOPED_TRACE(commands.back());
        Answer a = searchIn(commands);
        ASSERT_GE(a.infoLines, 1u);
        EXPECT_EQ(a.bestMoves, 1u);
        EXPECT_NE(field(a.lastInfo, "depth"), "");
        std::vector<std::string> pv = pvOf(a.lastInfo);
        ASSERT_FALSE(pv.empty()) << a.lastInfo;
        if (commands[1].find("MultiPV") == std::string::npos) {
            EXPECT_EQ(pv.front(), a.best);
        }
    }
}

// With several lines, a search whose node budget runs out at the very entry
// of an iteration plays the best line of the one before, not the first move
// of the last (worst) line that iteration searched.
TEST(EngineSearch, MultiPvCutAtAnIterationsEntryKeepsTheBestLine) {
    loadFenSilently(Kiwipete);
    engine::SearchTeam team;
    engine::resizeTeam(team, 1);
    engine::Limits limits;
    limits.multiPv = 3;
    limits.depth = 4;
    engine::newSearchGame(team);
    engine::setGameHistory(team, nullptr, 0, 0);
    engine::Result whole = engine::think(team, limits, nullptr);
    ASSERT_EQ(whole.depth, 4);
    // The same search again, with exactly the nodes depth 4 took: depth 5
    // finds its budget spent as it enters the root.
    limits.depth = 0;
    limits.nodes = whole.nodes;
    engine::newSearchGame(team);
    engine::Result cut = engine::think(team, limits, nullptr);
    EXPECT_EQ(cut.nodes, whole.nodes);
    EXPECT_EQ(cut.depth, 4);
    EXPECT_EQ(cut.bestMove, whole.bestMove);
}

// "stop" is answered within 0.1 s, with a legal move and exactly one bestmove;
// a clock game stays well inside its time.
TEST(EngineSearch, StopAndClock) {
    {
        UciSession session;
        session.send("position fen " + Kiwipete);
        session.send("go infinite");
        ASSERT_TRUE(session.waitFor("info depth 3", 30s));
        std::this_thread::sleep_for(200ms);
        auto stopAt = std::chrono::steady_clock::now();
        session.send("stop");
        std::optional<std::string> best = session.waitFor("bestmove ", 10s);
        auto took = std::chrono::steady_clock::now() - stopAt;
        ASSERT_TRUE(best);
        EXPECT_LT(took, 100ms);
        EXPECT_TRUE(contains(legalMovesOf(Kiwipete), bestMoveOf(*best))) << *best;
        session.send("stop");
        session.send("quit");
        session.finish();
        EXPECT_EQ(session.linesStartingWith("bestmove").size(), 1u);
    }
    {
        // Each go of a clock game is answered before the time the rule gives
        // it; go commands cut short by the next command still answer once.
        UciSession session;
        std::string moves;
        for (int ply = 0; ply < 4; ++ply) {
            session.send("position startpos" + (moves.empty() ? "" : " moves" + moves));
            auto start = std::chrono::steady_clock::now();
            session.send("go wtime 2000 btime 2000 winc 20 binc 20");
            std::optional<std::string> best = session.waitFor("bestmove ", 10s);
            ASSERT_TRUE(best);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
            moves.push_back(' ');
            moves.append(bestMoveOf(*best));
        }
        for (int i = 0; i < 5; ++i) {
            session.send("go infinite");
            session.send(i % 2 ? "stop" : "position startpos");
        }
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        session.send("quit");
        session.finish();
        EXPECT_EQ(session.linesStartingWith("bestmove").size(), 9u);
    }
}

// In many positions (castling, en passant, promotions, checks) the best move
// is legal and the principal variation is a line of legal moves.
TEST(EngineSearch, LegalMovesAndPrincipalVariations) {
    const char *fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1",
        "r1bqk2r/pppp1Bpp/2n2n2/2b1p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 4",
        "8/8/8/3k4/8/8/2K5/4R3 w - - 0 1",
        "2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP4/PPP2PPP/R1BQ1RK1 w - - 0 10",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        Answer a = search(std::string("fen ") + fen, "go depth 5");
        EXPECT_TRUE(contains(legalMovesOf(fen), a.best)) << a.best;
        std::vector<std::string> pv = pvOf(a.lastInfo);
        ASSERT_FALSE(pv.empty());
        EXPECT_EQ(pv.front(), a.best);
        std::string line;
        for (const std::string &move : pv) line += " " + move;
        UciSession session;
        session.send(std::string("position fen ") + fen + " moves" + line);
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        session.send("quit");
        session.finish();
        EXPECT_TRUE(session.linesStartingWith("info string illegal").empty()) << line;
    }
}

// The options: announced after the id lines; Hash resizes the table, Clear
// Hash and Classic are read in any case of their names.
TEST(EngineSearch, Options) {
    {
        UciSession session;
        session.send("uci");
        ASSERT_TRUE(session.waitFor("uciok", 10s));
        std::vector<std::string> options = session.linesStartingWith("option name");
        EXPECT_EQ(options, (std::vector<std::string>{
                               "option name Hash type spin default 64 min 1 max 4096",
                               "option name Clear Hash type button",
                               "option name Threads type spin default 1 min 1 max 256",
                               "option name MultiPV type spin default 1 min 1 max 256",
                               "option name Ponder type check default false",
                               "option name Move Overhead type spin default 100 min 0 max 5000",
                               "option name UCI_LimitStrength type check default false",
                               "option name UCI_Elo type spin default 1500 min 1200 max 1900",
                               "option name Skill Level type spin default 20 min 0 max 20",
                               "option name Classic type check default false"}));
        session.send("setoption name Hash value 8");
        session.send("setoption name clear hash");
        session.send("setoption name CLASSIC value TRUE");
        session.send("setoption name Threads value 3");
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        EXPECT_EQ(engine::tableSizeMiB(), 8);
        EXPECT_TRUE(classicSearch());
        EXPECT_EQ(searchThreads(), 3);
        session.send("setoption name Threads value 0");
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        EXPECT_EQ(searchThreads(), 1);
        session.send("setoption name Threads value 100000");
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        EXPECT_EQ(searchThreads(), engine::MaxThreads);
        session.send("setoption name Hash value 0");
        session.send("isready");
        ASSERT_TRUE(session.waitFor("readyok", 10s));
        EXPECT_EQ(engine::tableSizeMiB(), engine::MinHashMiB);
        session.send("quit");
        session.finish();
    }
    // A new session starts with the defaults again.
    UciSession session;
    session.send("isready");
    ASSERT_TRUE(session.waitFor("readyok", 10s));
    EXPECT_EQ(engine::tableSizeMiB(), engine::DefaultHashMiB);
    EXPECT_FALSE(classicSearch());
    EXPECT_EQ(searchThreads(), 1);
    session.send("quit");
    session.finish();
}

TEST(EngineTimeRule, Table) {
    struct Case {
        const char *go;
        bool white;
        int32_t hard, soft;
    };
    const Case cases[] = {
        // 10 s + 0.1 s: usable = 10000 - 100 - 400 = 9500, 1000 kept;
        // target = 8500 / 25 + 50.
        {"wtime 10000 btime 10000 winc 100 binc 100", true, 1170, 195},
        // Below the kept second: half the increment.
        {"wtime 10000 btime 500 winc 100 binc 100", false, 50, 25},
        {"wtime 10000 btime 1600 winc 100 binc 100", false, 201, 33},
        {"wtime 60000 btime 60000 movestogo 1", true, 57500, 57500},
        {"wtime 60000 btime 60000 movestogo 10", true, 17250, 2875},
        {"wtime 0 btime 0", true, 1, 1},
        {"wtime -50 btime 100", true, 1, 1},
        {"movetime 1000", true, 970, 970},
        {"depth 5", true, NoLimit, NoLimit},
        {"wtime 1000 btime 1000 infinite", true, NoLimit, NoLimit},
    };
    for (const Case &c : cases) {
        TimePlan plan = planTimeEngine(parseGo(c.go), c.white);
        EXPECT_EQ(plan.hardMs, c.hard) << c.go;
        EXPECT_EQ(plan.softMs, c.soft) << c.go;
    }
    // The hard limit never passes the clock less the reserve.
    for (int64_t time : {0, 30, 200, 1000, 10000, 600000})
        for (int64_t increment : {0, 100, 5000})
            for (int64_t togo : {0, 1, 2, 40}) {
                GoParameters go;
                go.wtime = time;
                go.winc = increment;
                go.movestogo = togo;
                TimePlan plan = planTimeEngine(go, true);
                EXPECT_LE(plan.hardMs, std::max<int64_t>(1, time - EngineReserveMs - time / 25));
                EXPECT_LE(plan.softMs, plan.hardMs);
            }
    // Move Overhead replaces the 100 ms of the reserve and widens the
    // movetime margin by what it adds.
    struct OverheadCase {
        const char *go;
        int32_t overhead, hard, soft;
    };
    const OverheadCase overheads[] = {
        {"wtime 10000 btime 10000 winc 100 binc 100", 100, 1170, 195},
        {"wtime 10000 btime 10000 winc 100 binc 100", 500, 1122, 187},
        {"wtime 10000 btime 10000 winc 100 binc 100", 0, 1182, 197},
        {"movetime 1000", 0, 970, 970},
        {"movetime 1000", 400, 670, 670},
    };
    for (const OverheadCase &c : overheads) {
        TimePlan plan = planTimeEngine(parseGo(c.go), true, c.overhead);
        EXPECT_EQ(plan.hardMs, c.hard) << c.go << " " << c.overhead;
        EXPECT_EQ(plan.softMs, c.soft) << c.go << " " << c.overhead;
    }
    // A game at 10 s + 0.1 s in which every move runs to the hard limit and
    // 50 ms more pass before the clock stops: it never falls below a second.
    for (int64_t togo : {0, 40}) {
        int64_t clock = 10000, lowest = clock;
        for (int move = 0; move < 300; ++move) {
            GoParameters go;
            go.wtime = clock;
            go.winc = 100;
            go.movestogo = togo ? togo - move % togo : 0;
            clock += 100 - planTimeEngine(go, true).hardMs - 50;
            if (togo && move % togo == togo - 1) clock += 10000;
            lowest = std::min(lowest, clock);
        }
        EXPECT_GE(lowest, 1000) << togo;
    }
}
