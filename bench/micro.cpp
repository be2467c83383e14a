// Micro-benchmarks of the engine's hot parts on fixed positions: generation,
// make/unmake, the attack test, the cheap legality test, move selection,
// perft and the search. Run by hand (make bench); nothing here is a test.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "classic/console_search.h"
#include "classic/select.h"
#include "console/console_state.h"
#include "console/driver.h"
#include "core/clock.h"
#include "core/output.h"
#include "core/ply.h"
#include "core/settings.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/make_move.h"
#include "position/setup.h"

using namespace brevola;

namespace {

constexpr const char *StartFen = StartPositionFen;
constexpr const char *KiwipeteFen =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Sets the position up quietly; the engine's prints go to /dev/null.
void loadPosition(const char *fen) {
    // Opened once, on the first call, and shared by every benchmark after it; it stays open for
    // the whole run.
    static std::FILE *sink = std::fopen("/dev/null", "w");
    consoleOut = sink;
    loadFen(fen);
}

// The first argument picks the position: 0 gives the start position, any other value gives
// Kiwipete.
const char *fenFor(const benchmark::State &state) {
    return state.range(0) == 0 ? StartFen : KiwipeteFen;
}

void BM_GenerateMoves(benchmark::State &state) {
    loadPosition(fenFor(state));
    for (auto _ : state) {
        generateMoves(rootPly());
        // The pointer generateMoves leaves in the next ply is passed to DoNotOptimize, so that the
        // generation counts as used and cannot be dropped.
        benchmark::DoNotOptimize(rootPly()[1].listStart);
    }
    // Items are the records in the root's list, so the items-per-second figure is records
    // generated per second.
    state.SetItemsProcessed(state.iterations() * (listEnd(rootPly()) - rootPly()->listStart));
}

void BM_MakeUnmakeEveryRootMove(benchmark::State &state) {
    loadPosition(fenFor(state));
    generateMoves(rootPly());
    for (auto _ : state) {
        for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m) {
            // Each move is made from a running score of 0, and the score it returns is kept alive
            // by DoNotOptimize.
            int32_t score = makeMove(m, rootPly(), 0);
            benchmark::DoNotOptimize(score);
            unmakeMove(rootPly(), m);
        }
    }
    state.SetItemsProcessed(state.iterations() * (listEnd(rootPly()) - rootPly()->listStart));
}

// The full attack scan against the cheap test, both after every root move.
template <bool Cheap> void BM_LegalityAfterEveryRootMove(benchmark::State &state) {
    loadPosition(fenFor(state));
    generateMoves(rootPly());
    int legal = 0;
    for (auto _ : state) {
        for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m) {
            makeMove(m, rootPly(), 0);
            // The sum of legal moves only keeps both tests' results in use. It is read once, after
            // the loop.
            legal += Cheap ? !leftKingAttacked(rootPly()) : !isInCheck(rootPly());
            unmakeMove(rootPly(), m);
        }
    }
    benchmark::DoNotOptimize(legal);
    state.SetItemsProcessed(state.iterations() * (listEnd(rootPly()) - rootPly()->listStart));
}

void BM_SelectEveryMoveInTurn(benchmark::State &state) {
    loadPosition(fenFor(state));
    generateMoves(rootPly());
    const int count = static_cast<int>(listEnd(rootPly()) - rootPly()->listStart);
    int32_t keys[MaxMovesPerPly];
    // The keys are saved here because each pass marks every move it picks as MinusInfinity.
    // Restoring them at the start of each pass makes every pass select all count moves again.
    for (int i = 0; i < count; ++i) keys[i] = rootPly()->listStart[i].sortKey;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) rootPly()->listStart[i].sortKey = keys[i];
        // A null currentMove makes the first pick a full scan of the list.
        rootPly()->currentMove = nullptr;
        while (Move *m = selectNextMove(rootPly())) {
            // This does what the search does after a pick: the chosen key drops to MinusInfinity
            // and the move becomes currentMove. selectNextMove's fast path relies on both.
            m->sortKey = MinusInfinity;
            rootPly()->currentMove = m;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Perft(benchmark::State &state) {
    for (auto _ : state) {
        // The position is reloaded inside the timed loop, so loadFen is counted in each run.
        loadPosition(fenFor(state));
        perftTo(static_cast<int32_t>(state.range(1)));
    }
    // The count is legalMoveCount as the last run left it, times the number of iterations. kIsRate
    // then divides that by the elapsed time.
    state.counters["moves/s"] = benchmark::Counter(
        static_cast<double>(legalMoveCount) * state.iterations(), benchmark::Counter::kIsRate);
}

// A Think with no time set: 1,048,577 nodes, then the time-out.
void BM_ThinkWithNoTime(benchmark::State &state) {
    for (auto _ : state) {
        loadPosition(fenFor(state));
        prepareThink(30, 0, std::chrono::steady_clock::now());
        search();
    }
    state.counters["nodes/s"] = benchmark::Counter(
        static_cast<double>(nodeCount) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

// Argument 0 runs the start position and 1 runs Kiwipete, both here and below.
BENCHMARK(BM_GenerateMoves)->Arg(0)->Arg(1);
BENCHMARK(BM_MakeUnmakeEveryRootMove)->Arg(0)->Arg(1);
BENCHMARK(BM_LegalityAfterEveryRootMove<false>)->Name("BM_FullAttackScan")->Arg(0)->Arg(1);
BENCHMARK(BM_LegalityAfterEveryRootMove<true>)->Name("BM_CheapLegalityTest")->Arg(0)->Arg(1);
BENCHMARK(BM_SelectEveryMoveInTurn)->Arg(0)->Arg(1);
// Each pair is {position, depth}: the start position to depth 4, and Kiwipete to depth 3.
BENCHMARK(BM_Perft)->Args({0, 4})->Args({1, 3})->Unit(benchmark::kMillisecond);
// The count is fixed at three iterations because each search runs to its first clock check.
BENCHMARK(BM_ThinkWithNoTime)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
