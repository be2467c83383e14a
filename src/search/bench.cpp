#include "search/bench.h"

#include <chrono>

#include "position/setup.h"
#include "search/search.h"
#include "search/search_record.h"
#include "search/transposition_table.h"

namespace brevola::engine {
namespace {

// Varied positions for the bench: openings, middle games with both sides
// castled or not, tactics, endings with pawns and pieces.
constexpr const char *BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 14",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "8/3k4/8/8/2B5/8/3K1N2/8 w - - 0 1",
};

} // namespace

BenchResult runBench(int32_t depth, int threads, BenchHook each) {
    using Clock = std::chrono::steady_clock;
    int savedMiB = tableSizeMiB();
    resizeTable(16);
    SearchTeam team;
    resizeTeam(team, threads);
    uint64_t total = 0;
    Clock::time_point start = Clock::now();
    for (const char *fen : BenchPositions) {
        loadFen(fen);
        newSearchGame(team);
        setGameHistory(team, nullptr, 0, 0);
        Limits limits;
        limits.depth = depth;
        limits.start = Clock::now();
        Result result = think(team, limits, nullptr);
        total += result.nodes;
        if (each) each(BenchLine{fen, result.bestMove, result.nodes});
    }
    int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (savedMiB > 0) resizeTable(savedMiB);
    return BenchResult{total, ms};
}

} // namespace brevola::engine
