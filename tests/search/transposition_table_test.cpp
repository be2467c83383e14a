// The engine search's transposition table on its own: what a store puts in
// comes out of a probe field by field; another key in the same bucket, an
// empty bucket and an entry torn by two writers are misses; clearing with one
// or several threads empties every slot; a size the system refuses is
// halved; threads storing and probing the same slots never get an entry
// with data stored under another key.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "search/transposition_table.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BREVOLA_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BREVOLA_UNDER_SANITIZER 1
#endif
#endif

using namespace brevola::engine;

namespace {

// With 1 MiB the table has 2^14 buckets of four entries and a key's bucket
// is its top 14 bits; with 8 MiB, 2^17 buckets and the top 17 bits.
constexpr uint64_t keyInBucket(uint64_t bucket, uint64_t low, int bucketBits = 14) {
    return bucket << (64 - bucketBits) | low;
}

struct Stored {
    int32_t value;
    uint16_t move;
    int32_t depth;
    Bound bound;
    int32_t eval = 0;
};

} // namespace

TEST(TranspositionTable, ProbeReturnsEveryFieldStored) {
    resizeTable(1);
    ageTable();
    ageTable();
    const struct {
        Stored in;
        int16_t value;
        uint8_t depth;
    } cases[] = {
        {{0, 0, 0, UpperBound, 0}, 0, 0},
        {{-1, 0x0001, 1, LowerBound, 1}, -1, 1},
        {{1234, 0xffff, 17, ExactBound, -1}, 1234, 17},
        {{-Infinite, 0x8000, 255, UpperBound, -Infinite}, -Infinite, 255},
        {{Infinite, 0x8001, 254, LowerBound, 32767}, Infinite, 254},
        {{valueToTable(MateScore - 5, 3), 0x7abc, 9, LowerBound}, MateScore - 2, 9},
        {{valueToTable(-(MateScore - 4), 2), 0x1234, 6, ExactBound}, -(MateScore - 2), 6},
        {{-32768, 0x00ff, -4, UpperBound}, -32768, 0},  // a negative depth is stored as 0
        {{32767, 0xff00, 300, LowerBound}, 32767, 255}, // depths beyond 255 as 255
    };
    uint64_t slot = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.value);
        uint64_t key = keyInBucket(slot++, 0x5a5a5a5a5a5aull);
        storeInTable(key, c.in.value, c.in.move, c.in.depth, c.in.bound, c.in.eval);
        TableEntry e{};
        ASSERT_TRUE(probeTable(key, e));
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.move, c.in.move);
        EXPECT_EQ(e.eval, c.in.eval);
        EXPECT_EQ(e.depth, c.depth);
        EXPECT_EQ(e.bound, c.in.bound);
        EXPECT_EQ(e.age, 2);
        EXPECT_EQ(slotWordsForTest(key).keyWord ^ slotWordsForTest(key).dataWord, key);
    }
    // Mate scores come back as distances from the probing node's root.
    TableEntry e{};
    ASSERT_TRUE(probeTable(keyInBucket(105, 0x5a5a5a5a5a5aull), e));
    EXPECT_EQ(valueFromTable(e.value, 3), MateScore - 5);
}

// An entry answers for the key it holds and no other; an empty bucket
// answers for none, not even key 0 (whose first word an empty slot matches).
TEST(TranspositionTable, AnotherKeyInTheSameBucketIsAMiss) {
    resizeTable(1);
    TableEntry e{};
    EXPECT_FALSE(probeTable(0, e));
    EXPECT_FALSE(probeTable(keyInBucket(7, 1), e));

    uint64_t a = keyInBucket(7, 0x1111), b = keyInBucket(7, 0x1110);
    storeInTable(a, 50, 0x0102, 4, ExactBound);
    EXPECT_TRUE(probeTable(a, e));
    EXPECT_FALSE(probeTable(b, e));
    // Both keys have a place in the bucket.
    storeInTable(b, -60, 0x0304, 4, LowerBound);
    ASSERT_TRUE(probeTable(a, e));
    EXPECT_EQ(e.value, 50);
    ASSERT_TRUE(probeTable(b, e));
    EXPECT_EQ(e.value, -60);
    EXPECT_EQ(e.move, 0x0304);
    // A new visit without a move keeps the move of the earlier one.
    storeInTable(b, -70, 0, 5, UpperBound);
    ASSERT_TRUE(probeTable(b, e));
    EXPECT_EQ(e.move, 0x0304);
    EXPECT_EQ(e.value, -70);
}

// A full bucket gives up the entry worth least: within one search the
// shallowest, so that a shallow result near the leaves still finds a place
// beside deeper ones; an entry of an earlier search before a shallower one of
// this search, unless it is much deeper.
TEST(TranspositionTable, FullBucketReplacesTheEntryWorthLeast) {
    struct Case {
        const char *what;
        int depths[4];
        int ages[4]; // searches before the current one
        int newDepth;
        int replaced; // index of the entry that gives way
    };
    const Case cases[] = {
        {"shallowest of this search", {9, 3, 7, 5}, {0, 0, 0, 0}, 1, 1},
        {"an equal depth: the first", {6, 6, 6, 6}, {0, 0, 0, 0}, 8, 0},
        {"the earlier search's", {6, 6, 10, 6}, {0, 0, 1, 0}, 2, 2},
        {"much deeper from before stays", {3, 20, 4, 5}, {0, 1, 0, 0}, 2, 0},
        {"the oldest of equals", {8, 8, 8, 8}, {1, 3, 2, 0}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resizeTable(1);
        uint64_t keys[5];
        for (int i = 0; i < 5; ++i) keys[i] = keyInBucket(11, 0x100u + static_cast<uint64_t>(i));
        // Oldest first, so that each entry is stored in its own search.
        for (int age = 3; age >= 0; --age) {
            for (int i = 0; i < 4; ++i)
                if (c.ages[i] == age) storeInTable(keys[i], i, 0, c.depths[i], ExactBound);
            if (age > 0) ageTable();
        }
        storeInTable(keys[4], 99, 0, c.newDepth, LowerBound);
        TableEntry e{};
        ASSERT_TRUE(probeTable(keys[4], e));
        EXPECT_EQ(e.depth, c.newDepth);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(probeTable(keys[i], e), i != c.replaced) << i;
    }
}

// Two writers of the same entry can leave the first word of one entry beside
// the second word of the other. Neither key comes out of such a slot.
TEST(TranspositionTable, TornEntryIsAMiss) {
    resizeTable(1);
    uint64_t a = keyInBucket(9, 0xaaaa), b = keyInBucket(9, 0xbbbb);
    storeInTable(a, 10, 0x0a0a, 3, ExactBound);
    TableSlotWords wordsA = slotWordsForTest(a);
    storeInTable(b, -20, 0x0b0b, 5, LowerBound);
    TableSlotWords wordsB = slotWordsForTest(b);
    ASSERT_NE(wordsA.dataWord, wordsB.dataWord);
    setSlotWordsForTest(b, {0, 0}); // b's own entry emptied: only the torn one is left

    const TableSlotWords torn[] = {{wordsA.keyWord, wordsB.dataWord},
                                   {wordsB.keyWord, wordsA.dataWord}};
    for (const TableSlotWords &words : torn) {
        setSlotWordsForTest(a, words);
        TableEntry e{};
        EXPECT_FALSE(probeTable(a, e));
        EXPECT_FALSE(probeTable(b, e));
    }
    // Put back whole, the entry is found again.
    setSlotWordsForTest(a, wordsA);
    TableEntry e{};
    ASSERT_TRUE(probeTable(a, e));
    EXPECT_EQ(e.value, 10);
}

// Every slot written, then cleared by one thread or split among three: no
// slot keeps a word, whichever part it fell in. Resizing to the same size
// clears as well; a new size starts empty.
TEST(TranspositionTable, ClearEmptiesEverySlot) {
    // 8 MiB: 2^17 buckets of four, so 2^19 keys of four to a bucket fill it.
    constexpr int SlotBits = 19;
    constexpr uint64_t Slots = uint64_t{1} << SlotBits;
    auto keyOf = [](uint64_t slot) { return keyInBucket(slot, 0x77, SlotBits); };
    auto fill = [&] {
        for (uint64_t slot = 0; slot < Slots; ++slot)
            storeInTable(keyOf(slot), 1, 2, 3, ExactBound);
    };
    auto slotsInUse = [&] {
        uint64_t used = 0;
        for (uint64_t slot = 0; slot < Slots; ++slot) {
            TableSlotWords words = slotWordsForTest(keyOf(slot));
            used += (words.keyWord ^ words.dataWord) == keyOf(slot) && words.dataWord != 0;
        }
        return used;
    };
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        resizeTable(8);
        setTableClearThreads(threads);
        fill();
        EXPECT_EQ(slotsInUse(), Slots);
        EXPECT_GT(hashfullPermille(), 0);
        clearTable();
        EXPECT_EQ(slotsInUse(), 0u);
        EXPECT_EQ(hashfullPermille(), 0);
        fill();
        resizeTable(8);
        EXPECT_EQ(slotsInUse(), 0u);
        fill();
        resizeTable(4);
        resizeTable(8);
        EXPECT_EQ(slotsInUse(), 0u);
        // A store after a clear is found, and the next clear removes it.
        storeInTable(keyOf(5), 1, 2, 3, ExactBound);
        EXPECT_EQ(slotsInUse(), 1u);
        clearTable();
        EXPECT_EQ(slotsInUse(), 0u);
    }
    setTableClearThreads(1);
}

// A size the system cannot give is halved until it can; with no memory at
// all the table is size 0, where probes miss and stores do nothing. The
// address-space limit stands in for a refusing system (not under the
// sanitizers, whose shadow memory fills the address space).
TEST(TranspositionTable, HalvesASizeTheSystemRefuses) {
#if !defined(__linux__) || defined(BREVOLA_UNDER_SANITIZER)
    GTEST_SKIP() << "needs Linux address-space limits without a sanitizer";
#else
    const struct {
        uint64_t spareMiB;
        int expectedMiB;
    } cases[] = {{700, 512}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spareMiB);
        resizeTable(1);
        unsigned long pages = 0;
        std::FILE *statm = std::fopen("/proc/self/statm", "r");
        ASSERT_NE(statm, nullptr);
        ASSERT_EQ(std::fscanf(statm, "%lu", &pages), 1);
        std::fclose(statm);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
        rlimit low = old;
        low.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (c.spareMiB << 20);
        if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < low.rlim_cur)
            GTEST_SKIP() << "the address space is limited already";
        ASSERT_EQ(setrlimit(RLIMIT_AS, &low), 0);
        resizeTable(MaxHashMiB);
        int got = tableSizeMiB();
        ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
        EXPECT_EQ(got, c.expectedMiB);

        uint64_t key = 0x0123456789abcdefull;
        storeInTable(key, 7, 8, 9, ExactBound);
        TableEntry e{};
        EXPECT_EQ(probeTable(key, e), c.expectedMiB > 0);
        if (c.expectedMiB == 0) {
            EXPECT_EQ(hashfullPermille(), 0);
        }
    }
    resizeTable(1);
    EXPECT_EQ(tableSizeMiB(), 1);
#endif
}

// Threads storing and probing keys that share slots: a hit always carries
// the data stored with its key (each key has its own fixed data), however
// the writes interleave.
TEST(TranspositionTable, ThreadsSharingSlotsNeverGetAnotherKeysData) {
    resizeTable(1);
    constexpr int Threads = 4, Rounds = 200000;
    constexpr uint64_t SharedSlots = 16, KeysPerSlot = 8;
    auto keyOf = [](uint64_t i) {
        return keyInBucket(i % SharedSlots,
                           0x9e3779b97f4a7ull * (i / SharedSlots + 1) & 0xffffffffffffull);
    };
    auto dataOf = [](uint64_t key) {
        uint64_t h = key * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
        return Stored{static_cast<int16_t>(h), static_cast<uint16_t>(h >> 16 | 1),
                      static_cast<int32_t>(h >> 32 & 0x3f), static_cast<Bound>(1 + (h >> 40) % 3)};
    };
    std::atomic<uint64_t> hits{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            uint64_t x = 0x2545f4914f6cdd1dull * static_cast<uint64_t>(t + 1);
            for (int round = 0; round < Rounds; ++round) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                uint64_t key = keyOf(x % (SharedSlots * KeysPerSlot));
                Stored d = dataOf(key);
                if (x >> 60 < 6) {
                    storeInTable(key, d.value, d.move, d.depth, d.bound);
                } else if (TableEntry e{}; probeTable(key, e)) {
                    hits.fetch_add(1, std::memory_order_relaxed);
                    if (e.value != static_cast<int16_t>(d.value) || e.move != d.move ||
                        e.depth != d.depth || e.bound != d.bound || e.age != 0)
                        wrong.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_GT(hits.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
}
