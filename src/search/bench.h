// The bench: fixed positions searched to a fixed depth with a fresh table.
// With one thread its node total is the search's signature: it changes only
// when the search or the evaluation changes, and is the same under every
// compiler and build. A commit that changes it changes BenchSignature too,
// and says so in its message.
#pragma once

#include <cstdint>

#include "position/packed_move.h"

namespace brevola::engine {

constexpr int32_t BenchDepth = 10;
constexpr uint64_t BenchSignature = 118377; // the nodes of runBench(BenchDepth, 1)

// One position's search, as the bench goes.
struct BenchLine {
    const char *fen;
    PackedMove bestMove;
    uint64_t nodes;
};
using BenchHook = void (*)(const BenchLine &);

struct BenchResult {
    uint64_t nodes; // all positions, all threads
    int64_t ms;     // wall time of the searches
};

// Searches every bench position on the calling thread's board to `depth`
// plies with `threads` search threads and a fresh 16 MiB table (the table's
// earlier size is restored after); `each` (may be null) hears of every
// position as it is done.
BenchResult runBench(int32_t depth, int threads, BenchHook each = nullptr);

} // namespace brevola::engine
