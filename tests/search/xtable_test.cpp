// The extended search's transposition table on its own: what a store puts in
// comes out of a probe field by field; another key in the same slot, an
// empty slot and an entry torn by two writers are misses; clearing with one
// or several threads empties every slot; a size the system refuses is
// halved; threads storing and probing the same slots never get an entry
// with data stored under another key.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "search/xtable.h"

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

using namespace brevola::xs;

namespace {

// With 1 MiB the table has 2^16 slots and a key's slot is its top 16 bits;
// with 8 MiB, 2^19 slots and the top 19 bits.
constexpr uint64_t keyInSlot(uint64_t slot, uint64_t low, int slotBits = 16) {
    return slot << (64 - slotBits) | low;
}

struct Stored {
    int32_t value;
    uint16_t move;
    int32_t depth;
    Bound bound;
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
        {{0, 0, 0, UpperBound}, 0, 0},
        {{-1, 0x0001, 1, LowerBound}, -1, 1},
        {{1234, 0xffff, 17, ExactBound}, 1234, 17},
        {{-Infinite, 0x8000, 255, UpperBound}, -Infinite, 255},
        {{valueToTable(MateScore - 5, 3), 0x7abc, 9, LowerBound}, MateScore - 2, 9},
        {{valueToTable(-(MateScore - 4), 2), 0x1234, 6, ExactBound}, -(MateScore - 2), 6},
        {{-32768, 0x00ff, -4, UpperBound}, -32768, 0},  // a negative depth is stored as 0
        {{32767, 0xff00, 300, LowerBound}, 32767, 255}, // depths beyond 255 as 255
    };
    uint64_t slot = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.value);
        uint64_t key = keyInSlot(slot++, 0x5a5a5a5a5a5aull);
        storeInTable(key, c.in.value, c.in.move, c.in.depth, c.in.bound);
        TableEntry e{};
        ASSERT_TRUE(probeTable(key, e));
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.move, c.in.move);
        EXPECT_EQ(e.depth, c.depth);
        EXPECT_EQ(e.bound, c.in.bound);
        EXPECT_EQ(e.age, 2);
        EXPECT_EQ(slotWordsForTest(key).keyWord ^ slotWordsForTest(key).dataWord, key);
    }
    // Mate scores come back as distances from the probing node's root.
    TableEntry e{};
    ASSERT_TRUE(probeTable(keyInSlot(104, 0x5a5a5a5a5a5aull), e));
    EXPECT_EQ(valueFromTable(e.value, 3), MateScore - 5);
}

// A slot answers for the key it holds and no other; an empty slot answers
// for none, not even key 0 (whose first word an empty slot matches).
TEST(TranspositionTable, AnotherKeyInTheSameSlotIsAMiss) {
    resizeTable(1);
    TableEntry e{};
    EXPECT_FALSE(probeTable(0, e));
    EXPECT_FALSE(probeTable(keyInSlot(7, 1), e));

    uint64_t a = keyInSlot(7, 0x1111), b = keyInSlot(7, 0x1110);
    storeInTable(a, 50, 0x0102, 4, ExactBound);
    EXPECT_TRUE(probeTable(a, e));
    EXPECT_FALSE(probeTable(b, e));
    // An equal or deeper store of the other key takes the slot over.
    storeInTable(b, -60, 0x0304, 4, LowerBound);
    EXPECT_FALSE(probeTable(a, e));
    ASSERT_TRUE(probeTable(b, e));
    EXPECT_EQ(e.value, -60);
    EXPECT_EQ(e.move, 0x0304);
}

// Two writers of the same slot can leave the first word of one entry beside
// the second word of the other. Neither key comes out of such a slot.
TEST(TranspositionTable, TornEntryIsAMiss) {
    resizeTable(1);
    uint64_t a = keyInSlot(9, 0xaaaa), b = keyInSlot(9, 0xbbbb);
    storeInTable(a, 10, 0x0a0a, 3, ExactBound);
    TableSlotWords wordsA = slotWordsForTest(a);
    storeInTable(b, -20, 0x0b0b, 5, LowerBound);
    TableSlotWords wordsB = slotWordsForTest(b);
    ASSERT_NE(wordsA.dataWord, wordsB.dataWord);

    const TableSlotWords torn[] = {{wordsA.keyWord, wordsB.dataWord},
                                   {wordsB.keyWord, wordsA.dataWord}};
    for (const TableSlotWords &words : torn) {
        setSlotWordsForTest(a, words);
        TableEntry e{};
        EXPECT_FALSE(probeTable(a, e));
        EXPECT_FALSE(probeTable(b, e));
    }
    // Put back whole, each entry is found again.
    setSlotWordsForTest(a, wordsA);
    TableEntry e{};
    ASSERT_TRUE(probeTable(a, e));
    EXPECT_EQ(e.value, 10);
}

// Every slot written, then cleared by one thread or split among three: no
// slot keeps a word, whichever part it fell in. Resizing to the same size
// clears as well; a new size starts empty.
TEST(TranspositionTable, ClearEmptiesEverySlot) {
    constexpr int SlotBits = 19; // 8 MiB
    constexpr uint64_t Slots = uint64_t{1} << SlotBits;
    auto fill = [] {
        for (uint64_t slot = 0; slot < Slots; ++slot)
            storeInTable(keyInSlot(slot, 0x77, SlotBits), 1, 2, 3, ExactBound);
    };
    auto slotsInUse = [] {
        uint64_t used = 0;
        for (uint64_t slot = 0; slot < Slots; ++slot) {
            TableSlotWords words = slotWordsForTest(keyInSlot(slot, 0x77, SlotBits));
            used += words.keyWord != 0 || words.dataWord != 0;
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
        storeInTable(keyInSlot(5, 0x77, SlotBits), 1, 2, 3, ExactBound);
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
        return keyInSlot(i % SharedSlots,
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
