#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/output.h"
#include "core/system.h"
#include "core/version.h"
#include "position/packed_move.h"
#include "search/bench.h"
#include "uci/protocol.h"

namespace {

void printBenchLine(const brevola::engine::BenchLine &line) {
    std::printf("%-72s %s %12llu\n", line.fen, brevola::packedMoveText(line.bestMove).c_str(),
                static_cast<unsigned long long>(line.nodes));
}

// The bench's positions, each with its move and nodes, then the total ("Nodes
// searched: N", with one thread the search's signature) and the speed.
void runBenchCommand(int depth, int threads) {
    using namespace brevola::engine;
    // What the engine would print on the console goes nowhere meanwhile.
    std::FILE *sink = brevola::openDiscardStream();
    if (sink) brevola::consoleOut = sink;
    BenchResult bench =
        runBench(depth > 0 ? depth : BenchDepth, threads > 0 ? threads : 1, printBenchLine);
    brevola::consoleOut = stdout;
    if (sink) std::fclose(sink);
    int64_t ms = bench.ms > 0 ? bench.ms : 1;
    std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(bench.nodes));
    std::printf("Time (ms): %lld\n", static_cast<long long>(bench.ms));
    std::printf("Nodes/second: %llu\n",
                static_cast<unsigned long long>(bench.nodes * 1000 / static_cast<uint64_t>(ms)));
}

} // namespace

// "brevola-uci bench [depth [threads]]" runs the bench, "brevola-uci
// --version" prints the version line; anything else speaks UCI.
int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(brevola::VersionLine);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
        runBenchCommand(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::atoi(argv[3]) : 1);
        return 0;
    }
    return brevola::uci::runUci(stdin, stdout);
}
