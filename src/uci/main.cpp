#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/output.h"
#include "core/system.h"
#include "core/version.h"
#include "uci/protocol.h"
#include "uci/search_thread.h"

// "brevola-uci bench [depth [threads]]" runs the bench, "brevola-uci
// --version" prints the version line; anything else speaks UCI.
int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::puts(brevola::VersionLine);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
        int depth = argc > 2 ? std::atoi(argv[2]) : brevola::uci::BenchDepth;
        int threads = argc > 3 ? std::atoi(argv[3]) : 1;
        std::FILE *sink = brevola::openDiscardStream();
        if (sink) brevola::consoleOut = sink;
        brevola::uci::runBench(depth > 0 ? depth : brevola::uci::BenchDepth, true,
                               threads > 0 ? threads : 1);
        brevola::consoleOut = stdout;
        if (sink) std::fclose(sink);
        return 0;
    }
    return brevola::uci::runUci(stdin, stdout);
}
