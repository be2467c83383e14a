// The engine's think: the time-control block, the root trace, the iteration
// listings, the time-out, the move played (always legal, always the last
// complete iteration's best), the statistics line and the budget arithmetic of
// the game clock; and the move selection that orders the search.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "classic/console_search.h"
#include "classic/select.h"
#include "console/console_state.h"
#include "console/driver.h"
#include "console/move_entry.h"
#include "core/clock.h"
#include "core/ply.h"
#include "core/settings.h"
#include "support/engine_fixture.h"
#include "support/session.h"

using namespace brevola::testing;

namespace {

const std::string TimeOut = "\n> ____! TIME OUT !____\n";

std::string timeControl(const std::string &available, const std::string &budget) {
    return "\n_________________________\ngiocate = 0\n\nms disponibili = " + available +
           "\nms mossa = " + budget + "\n";
}

std::string iterationLine(int depth, const std::string &budget) {
    return "\n> ___________________ Iterazione " + std::to_string(depth) + " - inizio # ms / " +
           budget + "\n";
}

std::string readData(const std::string &name) {
    std::ifstream file(std::string(BREVOLA_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// printHex for a 64-bit count as the board trailer shows it: the low half, then
// the high half, each in whole bytes without leading zero bytes ("0" for 0).
std::string trailerCount(uint64_t count) {
    auto hex = [](uint32_t value) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (int shift = 24; shift >= 0; shift -= 8) {
            uint32_t byte = (value >> shift) & 0xFF;
            if (text.empty() && byte == 0) continue;
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        return text.empty() ? std::string("0") : text;
    };
    return hex(static_cast<uint32_t>(count)) + hex(static_cast<uint32_t>(count >> 32));
}

std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// One printed move: "<initial><from><to>:<key>:<value> ".
struct MoveText {
    std::string move; // initial and squares, e.g. "oe2e4"
    std::string key;
    std::string value;
};

// Reads a move text at the start of `line`; returns the length read or 0.
std::size_t readMoveText(const std::string &line, MoveText &out) {
    static const std::string initials = "rdtacoRDTACO";
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (line.size() < 6 || initials.find(line[0]) == std::string::npos || !isFile(line[1]) ||
        !isRank(line[2]) || !isFile(line[3]) || !isRank(line[4]) || line[5] != ':')
        return 0;
    std::size_t pos = 6, keyStart = pos;
    while (pos < line.size() && isHex(line[pos])) ++pos;
    if (pos == keyStart || pos >= line.size() || line[pos] != ':') return 0;
    std::size_t valueStart = ++pos;
    while (pos < line.size() && isHex(line[pos])) ++pos;
    if (pos == valueStart || pos >= line.size() || line[pos] != ' ') return 0;
    out.move = line.substr(0, 5);
    out.key = line.substr(keyStart, valueStart - 1 - keyStart);
    out.value = line.substr(valueStart, pos - valueStart);
    return pos + 1;
}

// The upper 16 bits of a value as printed, read back as a signed number.
int highUnits(const std::string &hex) {
    return static_cast<int16_t>(static_cast<uint16_t>(std::stoul(hex, nullptr, 16)));
}

struct ListingLine {
    MoveText text;
    bool marked;
};

struct Listing {
    std::vector<ListingLine> lines;
    std::string best; // the move printed after the listing ("" when none)
};

bool readListingLine(const std::string &line, ListingLine &out) {
    std::size_t n = readMoveText(line, out.text);
    if (!n) return false;
    std::string rest = line.substr(n);
    if (rest.empty())
        out.marked = false;
    else if (rest == "<---")
        out.marked = true;
    else
        return false;
    return true;
}

// Every end-of-iteration listing of a Think's output: "\n\n", one line per
// root move, an empty line and the best move.
std::vector<Listing> listingsOf(const std::string &think) {
    std::vector<std::string> lines = splitLines(think);
    std::vector<Listing> listings;
    ListingLine line;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i - 1].empty() || !readListingLine(lines[i], line)) continue;
        Listing listing;
        std::size_t j = i;
        while (j < lines.size() && readListingLine(lines[j], line))
            listing.lines.push_back(line), ++j;
        if (j + 1 < lines.size() && lines[j].empty()) {
            MoveText best;
            if (readMoveText(lines[j + 1], best) == lines[j + 1].size())
                listing.best = lines[j + 1];
        }
        listings.push_back(listing);
        i = j + 1;
    }
    return listings;
}

// What holds for every Think trace, whatever the position:
// - each listing lists the same root moves in the same order, with the key
//   copied from the value;
// - a move is marked "<---" only when its value beats every value before it,
//   so the first legal move is always marked, and the best move printed after
//   the listing is the last marked one;
// - one iteration line per listing after the first, with depths 4, 6, ...;
// - the move played is the best of the last complete iteration;
// - the running-score self-check stays silent.
// Returns the text of the move played ("" when none).
std::string checkThinkTrace(const std::string &think, bool timedOut, const std::string &budget) {
    std::vector<Listing> listings = listingsOf(think);
    EXPECT_FALSE(listings.empty());
    if (listings.empty()) return "";
    for (std::size_t k = 0; k < listings.size(); ++k) {
        SCOPED_TRACE("listing " + std::to_string(k + 1));
        const Listing &listing = listings[k];
        EXPECT_EQ(listing.lines.size(), listings[0].lines.size());
        int best = -32768; // MinusInfinity's upper half
        std::string lastMarked;
        bool seenLegal = false;
        for (std::size_t i = 0; i < listing.lines.size(); ++i) {
            const ListingLine &line = listing.lines[i];
            if (i < listings[0].lines.size()) {
                EXPECT_EQ(line.text.move, listings[0].lines[i].text.move);
            }
            EXPECT_EQ(line.text.key, line.text.value) << line.text.move;
            int value = highUnits(line.text.value);
            if (line.marked) {
                EXPECT_GE(value, best) << line.text.move;
                best = value;
                lastMarked = line.text.move + ":" + line.text.key + ":" + line.text.value + " ";
            } else {
                EXPECT_LE(value, best) << line.text.move;
            }
            if (k == 0 && !seenLegal && line.text.value != "8000") {
                seenLegal = true;
                EXPECT_TRUE(line.marked) << "first legal move of the first iteration";
            }
        }
        EXPECT_EQ(listing.best, lastMarked);
    }
    std::string lines;
    for (std::size_t k = 1; k < listings.size(); ++k)
        lines += iterationLine(static_cast<int>(2 * k + 2), budget);
    std::regex iteration(R"(\n> ___________________ Iterazione [^\n]*\n)");
    std::string found;
    for (std::sregex_iterator it(think.begin(), think.end(), iteration), end; it != end; ++it)
        found += it->str();
    EXPECT_EQ(found, lines);
    EXPECT_EQ(think.find("Errore"), std::string::npos);

    std::string::size_type mossa = think.find("\n\n> MOSSA: ");
    EXPECT_NE(mossa, std::string::npos);
    if (mossa == std::string::npos) return "";
    MoveText played;
    readMoveText(think.substr(mossa + 11), played);
    std::size_t lastComplete = timedOut ? listings.size() - 2 : listings.size() - 1;
    EXPECT_TRUE(!timedOut || listings.size() >= 2);
    EXPECT_EQ(played.move, listings[lastComplete].best.substr(0, 5));
    return played.move;
}

// The FEN line printed after the move.
std::string fenAfterMove(const std::string &output) {
    std::string::size_type at = output.rfind("\n> FEN: ");
    if (at == std::string::npos) return "";
    at += 8;
    return output.substr(at, output.find('\n', at) - at);
}

// The engine's move is legal: typed in the same position it is accepted (an
// illegal typed move is refused) and leads to the same FEN text.
void expectLegal(const std::string &fen, const std::string &move, const std::string &fenAfter) {
    ASSERT_EQ(move.size(), 5u);
    ScopedTempDir dir;
    SessionResult replay = runSession("F\n" + fen + "\n" + move.substr(1, 4) + "\n");
    EXPECT_EQ(fenAfterMove(replay.output), fenAfter) << "replaying " << move;
}

// The no-time Think's common hand checks; returns the Think's part of the
// output (from its prompt on) after maskTimes.
std::string checkNoTimeThink(const std::string &output, const std::string &before,
                             const std::string &placement, const std::string &fen) {
    std::string masked = maskTimes(output);
    EXPECT_EQ(masked.substr(0, before.size()), before);
    std::string think = masked.substr(before.size());
    // The block with nothing set, then the search's own new game.
    EXPECT_EQ(think.substr(0, 1 + timeControl("0", "0").size()),
              std::string(">") + timeControl("0", "0"));
    EXPECT_EQ(think.find(timeControl("0", "0") + expectedBoard(placement, "00", "0") + "\n"), 1u);
    // One clock check, at node 1,048,576: its dot, and the next visit reports
    // the time-out. The search counted the root, 1,048,574 ordinary visits,
    // the visit that found the time used up and the one that reported it.
    std::string::size_type dot = think.find('.');
    EXPECT_NE(dot, std::string::npos);
    EXPECT_EQ(think.find('.', dot + 1), std::string::npos);
    EXPECT_EQ(think.substr(dot, 1 + TimeOut.size()), "." + TimeOut);
    std::smatch stats;
    EXPECT_TRUE(std::regex_search(
        think, stats,
        std::regex(
            R"(\n\n30: ms=# nodi=1048577 n/s=# mosse=([0-9]+) m/s=# tt=0%\n time=0\n>\n\n$)")));
    // The board after the move shows the search's legal-move count.
    if (!stats.empty()) {
        EXPECT_NE(think.find("\nM=" + trailerCount(std::stoull(stats[1].str())) + " H=0 bp="),
                  std::string::npos);
    }
    std::string played = checkThinkTrace(think, true, "0");
    expectLegal(fen, played, fenAfterMove(think));
    return think;
}

} // namespace

// From the start position with no time set. The whole trace is a recorded
// signature (tests/data/think-start.txt, taken from the engine and masked);
// what can be worked out by hand is checked on its own. At two plies every
// reply of Black's gains at most 85 units (a central double push), so a root
// move is worth its own gain minus 85: g1f3, searched first (quiet moves go
// from the end of the list), is worth 47 - 85 = -38 (ffda); e2e4, 85 - 85 = 0,
// is the best; every move tried after it is cut off at 0 - 1 (ffff).
TEST(Think, NoTimeFromTheStartPositionTimesOutAtTheFirstClockCheck) {
    ScopedTempDir dir;
    SessionResult result = runSession("T\n");
    EXPECT_EQ(result.status, 0);
    std::string think = checkNoTimeThink(result.output, startUp(), StartPlacement, StartFen);
    EXPECT_NE(think.find(expectedBoard(StartPlacement, "00", "0") +
                         "\n cg1f3:8000:0 \n^cg1f3:8000:ffda \n cg1h3:8000:0 "),
              std::string::npos);
    std::vector<Listing> listings = listingsOf(think);
    ASSERT_FALSE(listings.empty());
    const char *firstTen[] = {"oa2a3:ffff:ffff <---", "oa2a4:ffff:ffff ", "ob2b3:ffff:ffff ",
                              "ob2b4:ffff:ffff ",     "oc2c3:ffff:ffff ", "oc2c4:ffff:ffff ",
                              "od2d3:ffff:ffff ",     "od2d4:ffff:ffff ", "oe2e3:ffff:ffff ",
                              "oe2e4:0:0 <---"};
    ASSERT_EQ(listings[0].lines.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        const ListingLine &line = listings[0].lines[static_cast<std::size_t>(i)];
        EXPECT_EQ(line.text.move + ":" + line.text.key + ":" + line.text.value + " " +
                      (line.marked ? "<---" : ""),
                  firstTen[i]);
    }
    for (std::size_t i = 10; i < 20; ++i) EXPECT_FALSE(listings[0].lines[i].marked);
    EXPECT_EQ(listings[0].best, "oe2e4:0:0 ");
    // Recorded signature of the whole session.
    EXPECT_EQ(maskTimes(result.output), readData("think-start.txt"));
    EXPECT_EQ(dir.read("brevola_fen.txt"), "1\t" + fenAfterMove(result.output) + "\n");
}

// From a middlegame position ("Kiwipete") with no time set: the hand checks
// of every no-time Think and the recorded signature
// (tests/data/think-kiwipete.txt, taken from the engine and masked). Here the
// abandoned iteration's listing marks a different move than the one played.
TEST(Think, NoTimeFromAMiddlegamePositionTimesOutAtTheFirstClockCheck) {
    ScopedTempDir dir;
    const std::string placement = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R";
    const std::string fen = placement + " w KQkq - 0 1";
    SessionResult result = runSession("F\n" + fen + "\nT\n");
    checkNoTimeThink(result.output, startUp() + loaded(placement), placement, fen);
    EXPECT_EQ(maskTimes(result.output), readData("think-kiwipete.txt"));
}

// A mate in one, written out by hand. White's list: the king's eight steps,
// then the rook's a2-a8 and b1-h1. The root tries the quiet moves from the end
// of the list: a1h1 (check, Kg8 answers: 0), a1g1 (the king on g6 blocks the
// g-file, Kg8 answers, cut off at 0 - 1), a1f1 to a1b1 likewise, then a1a8
// mates and ends the root's loop: a1a2-a1a7 and the king's steps keep the
// value 0 that set-up left them. Every later iteration tries a1a8 first and
// stops again, so the search ends after 15 iterations of one child visit each
// (depths 2 to 30): nodes 1 + 8 + 14 = 23, legal moves 8 + 7 + 14 = 29 (0x1d).
// Run with each time control: none, M 5 and G 60 (a twentieth: 3000 ms).
TEST(Think, MateInOneIsFoundInTheFirstIterationAndPlayed) {
    struct Clock {
        const char *input;
        const char *prompt;
        const char *available;
        const char *budget;
    };
    const Clock clocks[] = {{"", "", "0", "0"},
                            {"M\n5\n", "> Insert seconds/move: ", "0", "5000"},
                            {"G\n60\n", "> Insert seconds/game: ", "60000", "3000"}};
    const std::string placement = "7k/8/6K1/8/8/8/8/R7";
    const std::string listing =
        "\n\n"
        "rg6g7:0:0 <---\nrg6g5:0:0 \nrg6f6:0:0 \nrg6h6:0:0 \nrg6h7:0:0 \nrg6h5:0:0 \n"
        "rg6f7:0:0 \nrg6f5:0:0 \n"
        "ta1a2:0:0 \nta1a3:0:0 \nta1a4:0:0 \nta1a5:0:0 \nta1a6:0:0 \nta1a7:0:0 \n"
        "ta1a8:4000:4000 <---\n"
        "ta1b1:ffff:ffff \nta1c1:ffff:ffff \nta1d1:ffff:ffff \nta1e1:ffff:ffff \n"
        "ta1f1:ffff:ffff \nta1g1:ffff:ffff \nta1h1:0:0 \n"
        "\nta1a8:4000:4000 ";
    for (const Clock &clock : clocks) {
        SCOPED_TRACE(clock.input);
        ScopedTempDir dir;
        SessionResult result = runSession("F\n" + placement + " w - - 0 1\n" + clock.input + "T\n");
        std::string expected =
            startUp() + loaded(placement) + clock.prompt + ">" +
            timeControl(clock.available, clock.budget) + expectedBoard(placement, "00", "0") +
            "\n" + " ta1h1:8000:0 \n^ta1h1:8000:0 \n" + " ta1g1:8000:0  ta1f1:8000:0 " +
            " ta1e1:8000:0  ta1d1:8000:0  ta1c1:8000:0  ta1b1:8000:0  ta1a8:8000:0 " +
            "\n^ta1a8:8000:4000 \n" + listing;
        for (int depth = 4; depth <= 30; depth += 2)
            expected += iterationLine(depth, clock.budget) +
                        " ta1a8:8000:4000 \n^ta1a8:8000:4000 \n" + listing;
        expected += "\n\n> MOSSA: ta1a8:8000:4000 " +
                    expectedBoard("R6k/8/6K1/8/8/8/8/8", "1d0", "01") +
                    "\n> FEN: R6k/8/6K1/8/8/8/8/8 b\n" +
                    "\n\n30: ms=# nodi=23 n/s=# mosse=29 m/s=# tt=0%\n time=#\n>\n\n";

        // The game clock is charged with the run's own elapsed time.
        std::smatch figures;
        ASSERT_TRUE(std::regex_search(result.output, figures,
                                      std::regex(R"(\n30: ms=([0-9]+) [^\n]*\n time=([0-9]+)\n)")));
        long elapsed = std::stol(figures[1].str()), left = std::stol(figures[2].str());
        if (std::string(clock.available) == "0")
            EXPECT_EQ(left, 0);
        else
            EXPECT_EQ(left, elapsed <= 59000 ? 60000 - elapsed : 1000);

        std::string masked =
            std::regex_replace(maskTimes(result.output), std::regex(" time=[0-9]+\n"), " time=#\n");
        EXPECT_EQ(masked, expected);
        EXPECT_EQ(dir.read("brevola_fen.txt"),
                  "1\t" + std::string(StartFen) + "\n2\tR6k/8/6K1/8/8/8/8/8 b\n");
    }
}

// A side to move that is checkmated or stalemated: its three king steps are
// all illegal, so every one of the 15 iterations lists them with
// MinusInfinity (8000) and no mark, only the root is visited, and no move is
// played: "MOSSA: " is followed by the board, the FEN keeps the position and
// Black to move, and the next typed line still gets Black's moves (h8g8 is
// matched and refused, being illegal).
TEST(Think, MatedOrStalematedSideToMoveKeepsItsTurn) {
    for (const char *placementText : {"R6k/8/6K1/8/8/8/8/8", "7k/5Q2/6K1/8/8/8/8/8"}) {
        const std::string placement = placementText;
        SCOPED_TRACE(placement);
        ScopedTempDir dir;
        SessionResult result = runSession("F\n" + placement + " b - - 0 1\nT\nh8g8\n");
        const std::string listing = "\n\nRh8h7:8000:8000 \nRh8g8:8000:8000 \nRh8g7:8000:8000 \n\n";
        std::string expected = startUp() + loaded(placement) + ">" + timeControl("0", "0") +
                               expectedBoard(placement, "00", "0") + "\n" + listing;
        for (int depth = 4; depth <= 30; depth += 2)
            expected += iterationLine(depth, "0") + listing;
        expected += "\n\n> MOSSA: " + expectedBoard(placement, "00", "0") +
                    "\n> FEN: " + placement + " b\n" +
                    "\n\n30: ms=# nodi=1 n/s=# mosse=0 m/s=# tt=0%\n time=0\n" +
                    ">...Rh8h7:8000:0 Rh8g8:8000:0 Rh8g8:8000:0 >\n\n";
        EXPECT_EQ(maskTimes(result.output), expected);
        EXPECT_EQ(dir.read("brevola_fen.txt"), "1\t" + std::string(StartFen) + "\n2\t" + placement +
                                                   " b\n3\t" + placement + " b\n");
    }
}

// After G 60 the first Think gets 60000 / 20 ms; the clock then keeps what
// the run left (60000 minus its ms=), and the next Think shows that as "ms
// disponibili" and gets a twentieth of it.
TEST(Think, GameClockCarriesOverToTheNextThink) {
    ScopedTempDir dir;
    SessionResult result = runSession("F\n7k/8/6K1/8/8/8/8/R7 w - - 0 1\nG\n60\nT\nT\n");
    std::regex block(R"(ms disponibili = ([0-9]+)\nms mossa = ([0-9]+)\n)");
    std::regex stats(R"(\n30: ms=([0-9]+) [^\n]*\n time=([0-9]+)\n)");
    std::vector<std::pair<long, long>> blocks, runs;
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), block), end; it != end;
         ++it)
        blocks.emplace_back(std::stol((*it)[1].str()), std::stol((*it)[2].str()));
    for (std::sregex_iterator it(result.output.begin(), result.output.end(), stats), end; it != end;
         ++it)
        runs.emplace_back(std::stol((*it)[1].str()), std::stol((*it)[2].str()));
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(blocks[0], std::make_pair(60000L, 3000L));
    long left = runs[0].second;
    EXPECT_EQ(left, 60000 - runs[0].first);
    EXPECT_EQ(blocks[1], std::make_pair(left, left / 20));
    EXPECT_EQ(runs[1].second, left - runs[1].first);
}

// The budget and the clock charge on their own, with the worked values:
// a twentieth of the game clock while no move is counted, each counted move
// adds 1500 ms and lowers the divisor down to 4 (from 16 counted moves on);
// a run that leaves less than 1000 ms, or uses up all that was left, leaves
// 1000.
TEST(Think, BudgetAndClockArithmetic) {
    struct Budget {
        int32_t moves;
        uint32_t gameMs;
        uint32_t expected;
    };
    for (const Budget &b :
         {Budget{0, 60000, 3000}, Budget{0, 57500, 2875}, Budget{1, 60000, 61500 / 19},
          Budget{15, 60000, 82500 / 5}, Budget{16, 60000, 84000 / 4}, Budget{17, 60000, 85500 / 4},
          Budget{40, 1000, 61000 / 4}, Budget{0, 19, 0}}) {
        SCOPED_TRACE(std::to_string(b.moves) + " moves, " + std::to_string(b.gameMs) + " ms");
        EXPECT_EQ(brevola::moveBudgetMs(b.moves, b.gameMs), b.expected);
    }
    struct Charge {
        uint32_t gameMs;
        int32_t elapsed;
        uint32_t expected;
    };
    for (const Charge &c :
         {Charge{60000, 2500, 57500}, Charge{1500, 2000, 1000}, Charge{1500, 1500, 1000},
          Charge{1999, 1000, 1000}, Charge{2000, 1000, 1000}, Charge{2001, 1000, 1001},
          Charge{1000, 1, 1000}}) {
        SCOPED_TRACE(std::to_string(c.gameMs) + " ms less " + std::to_string(c.elapsed));
        EXPECT_EQ(brevola::chargeGameClock(c.gameMs, c.elapsed), c.expected);
    }
}

namespace {

// Runs the search itself to a fixed depth with ample time, on `fen`, and
// returns what it printed.
std::string searchToDepth(const char *fen, int32_t depth) {
    static char output[brevola::FenBufferSize];
    char *savedOutput = brevola::fenOutputText;
    brevola::fenOutputText = output;
    std::string text = loadFenOutput(fen);
    brevola::prepareThink(depth, 600000, std::chrono::steady_clock::now());
    brevola::runningScore = 0;
    text += printed([] { brevola::playMove(brevola::rootPly(), brevola::search()); });
    brevola::fenOutputText = savedOutput;
    brevola::moveTimeMs = 0;
    return maskTimes(text);
}

} // namespace

// Root moves that leave the own king attacked (the pinned rook's sideways
// moves) are never printed in the trace and never chosen: every listing shows
// them at MinusInfinity. The first iteration, worked by hand: e2e8 (a capture,
// tried first) wins the rook, 18 -> 10 + 1280 = 1272 units, and Black's best
// answer, Kg7 or Kf7, gains 9: 1263 (04ef). Every other move is cut off by
// the capture of the white rook that Black tries first: 1263 - 1 (04ee).
TEST(Think, IllegalRootMovesAreNeverSearchedOrPlayed) {
    std::string trace = searchToDepth("4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", 4);
    const std::string placement = "4r1k1/8/8/8/8/8/4R3/4K3";
    const std::string firstIteration =
        expectedBoard(placement, "00", "0") + "\n" + " te2e8:8000:0 \n^te2e8:8000:04ef \n" +
        " re1d2:8000:0  re1f2:8000:0  re1f1:8000:0  re1d1:8000:0  te2e7:8000:0 " +
        " te2e6:8000:0  te2e5:8000:0  te2e4:8000:0  te2e3:8000:0 " +
        "\n\n"
        "te2e3:04ee:04ee <---\nte2e4:04ee:04ee \nte2e5:04ee:04ee \nte2e6:04ee:04ee \n"
        "te2e7:04ee:04ee \nte2e8:04ef:04ef <---\n"
        "te2f2:8000:8000 \nte2g2:8000:8000 \nte2h2:8000:8000 \nte2d2:8000:8000 \n"
        "te2c2:8000:8000 \nte2b2:8000:8000 \nte2a2:8000:8000 \n"
        "re1d1:04ee:04ee \nre1f1:04ee:04ee \nre1f2:04ee:04ee \nre1d2:04ee:04ee \n"
        "\nte2e8:04ef:04ef " +
        iterationLine(4, "600000");
    EXPECT_EQ(trace.substr(0, firstIteration.size()), firstIteration);
    std::vector<Listing> listings = listingsOf(trace);
    ASSERT_EQ(listings.size(), 2u);
    for (const ListingLine &line : listings[1].lines)
        if (line.text.move[3] != 'e' && line.text.move[0] == 't') {
            EXPECT_EQ(line.text.value, "8000") << line.text.move;
        }
    for (const char *sideways :
         {" te2f2", " te2g2", " te2h2", " te2d2", " te2c2", " te2b2", " te2a2"})
        EXPECT_EQ(trace.find(sideways), std::string::npos) << sideways;
    EXPECT_EQ(checkThinkTrace(trace, false, "600000"), "te2e8");
    EXPECT_EQ(fenAfterMove(trace), "4R1k1/8/8/8/8/8/8/4K3 b");
    EXPECT_EQ(brevola::historyToMove()->side, brevola::BlackSide);
}

// Selection scans a ply's list from its end with a strict comparison: the
// highest key wins, equal keys go to the later move, tried moves
// (MinusInfinity) never come back, and a list longer than 256 moves is
// scanned whole.
TEST(ThinkMoveSelection, PicksTheHighestUntriedKeyLatestFirst) {
    using namespace brevola;
    static Move moves[300];
    Ply plies[2]{};
    auto choose = [&](int count) {
        plies[0].listStart = moves;
        plies[1].listStart = moves + count;
        Move *m = selectBestMove(&plies[0]);
        return m ? static_cast<int>(m - moves) : -1;
    };
    auto fill = [&](int count, int32_t key) {
        for (int i = 0; i < count; ++i) moves[i] = Move{key, Normal, nullptr, 0, 0};
    };
    EXPECT_EQ(choose(0), -1);
    fill(3, MinusInfinity);
    EXPECT_EQ(choose(3), -1);
    fill(1, EmptyCode);
    EXPECT_EQ(choose(1), 0);
    moves[0].sortKey = MinusInfinity;
    EXPECT_EQ(choose(1), -1);
    // Quiet moves go from the last to the first; a pawn capture before them.
    fill(5, EmptyCode);
    EXPECT_EQ(choose(5), 4);
    moves[1].sortKey = BlackPawn;
    EXPECT_EQ(choose(5), 1);
    // Two captures of equal pieces: the later first, then the earlier.
    moves[3].sortKey = BlackPawn;
    EXPECT_EQ(choose(5), 3);
    moves[3].sortKey = MinusInfinity;
    EXPECT_EQ(choose(5), 1);
    // A knight outranks a bishop of the same colour.
    moves[0].sortKey = BlackKnight;
    moves[2].sortKey = BlackBishop;
    EXPECT_EQ(choose(5), 0);
    // Root values after an iteration: the third move's value is the highest.
    fill(5, MinusInfinity);
    moves[0].sortKey = -5 * ScoreUnit;
    moves[2].sortKey = 7 * ScoreUnit;
    moves[4].sortKey = 0;
    EXPECT_EQ(choose(5), 2);
    // A list longer than 256 moves: the best near either end is found.
    fill(300, EmptyCode);
    moves[0].sortKey = WhiteQueen;
    EXPECT_EQ(choose(300), 0);
    moves[0].sortKey = EmptyCode;
    moves[299].sortKey = MinusInfinity;
    EXPECT_EQ(choose(300), 298);
    moves[270].sortKey = WhitePawn;
    EXPECT_EQ(choose(300), 270);
}
