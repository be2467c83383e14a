// The bench's node total is the search's signature: the same from run to
// run and under every compiler and build, and equal to BenchSignature, which
// a commit that changes the search updates (and names in its message).
#include <gtest/gtest.h>

#include "search/bench.h"

namespace brevola::engine {
namespace {

TEST(Bench, RepeatsItsNodeCount) {
    uint64_t first = runBench(5, 1).nodes;
    EXPECT_GT(first, 1000u);
    EXPECT_EQ(runBench(5, 1).nodes, first);
}

TEST(Bench, CountsTheSignature) {
    EXPECT_EQ(runBench(BenchDepth, 1).nodes, BenchSignature)
        << "the search changed: if that was meant, write the new count into BenchSignature "
           "(src/search/bench.h) and into the commit message";
}

} // namespace
} // namespace brevola::engine
