#include "search/transposition_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <cerrno>
#include <sys/mman.h>
#endif

namespace brevola::engine {
namespace {

// One slot: two words written and read with relaxed atomics (plain moves on
// x86), so threads sharing the table never lock. The first word is the key
// XOR the second: when two writers interleave and the slot ends up with the
// first word of one and the second of the other, the key no longer comes
// out and the probe misses.
//
// The data word, bit 0 first:
//   0..15  value (int16_t, two's complement)
//  16..31  move (packed, 0 for none)
//  32..47  static evaluation (int16_t)
//  48..55  depth
//  56..57  bound (0: empty slot)
//  58..63  age (modulo 64)
// All zero bytes are an empty slot, as fresh memory is.
struct alignas(16) Slot {
    std::atomic<uint64_t> keyWord;
    std::atomic<uint64_t> dataWord;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a word without a lock");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "a word is its value");
static_assert(sizeof(Slot) == 16, "two words");

// A key's bucket: four slots on one 64-byte line. A key may stand in any of
// them; a store takes its own key's slot, else an empty one, else the one
// worth least (shallow, from an older search).
constexpr int BucketSlots = 4;
struct alignas(64) Bucket {
    Slot slots[BucketSlots];
};
static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");

constexpr int AgeBits = 6;
constexpr uint8_t AgeMask = (1 << AgeBits) - 1;

constexpr uint64_t pack(int32_t value, uint16_t move, int32_t eval, uint8_t depth, uint8_t bound,
                        uint8_t age) {
    return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(value))) |
           static_cast<uint64_t>(move) << 16 |
           static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(eval))) << 32 |
           static_cast<uint64_t>(depth) << 48 | static_cast<uint64_t>(bound & 3) << 56 |
           static_cast<uint64_t>(age & AgeMask) << 58;
}
constexpr TableEntry unpack(uint64_t data) {
    return TableEntry{static_cast<int16_t>(static_cast<uint16_t>(data)),
                      static_cast<uint16_t>(data >> 16),
                      static_cast<int16_t>(static_cast<uint16_t>(data >> 32)),
                      static_cast<uint8_t>(data >> 48),
                      static_cast<uint8_t>((data >> 56) & 3),
                      static_cast<uint8_t>(data >> 58)};
}
constexpr uint8_t boundOf(uint64_t data) { return static_cast<uint8_t>((data >> 56) & 3); }
constexpr uint8_t ageOf(uint64_t data) { return static_cast<uint8_t>(data >> 58); }
static_assert(unpack(pack(-5, 0xfedc, -32000, 255, ExactBound, 63)).eval == -32000 &&
                  unpack(pack(-5, 0xfedc, -32000, 255, ExactBound, 63)).age == 63 &&
                  unpack(pack(-5, 0xfedc, -32000, 255, ExactBound, 63)).depth == 255,
              "every field comes back");

constexpr std::size_t LargePage = std::size_t{2} << 20;

// A block of memory aligned to LargePage; `zeroed` when it comes from the
// system already zero.
struct Block {
    void *memory = nullptr;
    std::size_t bytes = 0;
    bool zeroed = false;
};

// The only code that depends on the system. Linux: an anonymous mapping
// (zero), large pages requested, every page backed at once; elsewhere
// aligned operator new. Null memory when the system refuses.
Block allocateBlock(std::size_t bytes) {
    bytes = (bytes + LargePage - 1) / LargePage * LargePage;
#if defined(__linux__)
    // One large page more than asked, the ends cut off to align the rest.
    std::size_t span = bytes + LargePage;
    void *mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {};
    auto start = reinterpret_cast<uintptr_t>(mapped);
    uintptr_t aligned = (start + LargePage - 1) & ~(uintptr_t{LargePage} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (start + span > aligned + bytes)
        munmap(reinterpret_cast<void *>(aligned + bytes), start + span - (aligned + bytes));
    auto *memory = reinterpret_cast<char *>(aligned);
#if defined(MADV_HUGEPAGE)
    madvise(memory, bytes, MADV_HUGEPAGE); // a wish: may be refused
#endif
    // Left to the first touch, the kernel would zero a large page each time
    // the search stores into a new one: the first search after a resize
    // would spend most of its time there. The kernel zeroes each page once
    // here instead (by touching each 4 KiB page where it cannot be asked to);
    // memory it cannot back is a refusal.
#if defined(MADV_POPULATE_WRITE)
    if (madvise(memory, bytes, MADV_POPULATE_WRITE) != 0) {
        if (errno == ENOMEM) {
            munmap(memory, bytes);
            return {};
        }
#else
    {
#endif
        for (std::size_t at = 0; at < bytes; at += 4096)
            static_cast<volatile char *>(memory)[at] = 0;
    }
    return {memory, bytes, true};
#else
    void *memory = ::operator new (bytes, std::align_val_t{LargePage}, std::nothrow);
    return {memory, memory ? bytes : 0, false};
#endif
}

void freeBlock(const Block &block) {
    if (!block.memory) return;
#if defined(__linux__)
    munmap(block.memory, block.bytes);
#else
    ::operator delete (block.memory, std::align_val_t{LargePage});
#endif
}

struct Table {
    Block block;
    Bucket *buckets = nullptr;
    uint64_t count = 0;      // buckets
    std::atomic<int> mib{0}; // read by other threads (tests, the front end)
    uint8_t age = 0;
    int clearThreads = 1;
    // No entry stored since the memory came zero or was last emptied.
    std::atomic<bool> empty{false};
    ~Table() { freeBlock(block); }
};
Table table;

inline Bucket &bucketOf(uint64_t key) {
    // The high half of key x count: an even spread over any count.
    return table
        .buckets[static_cast<uint64_t>((static_cast<unsigned __int128>(key) * table.count) >> 64)];
}

// The slot of the bucket that holds the key, or null.
Slot *slotHolding(Bucket &bucket, uint64_t key) {
    for (Slot &slot : bucket.slots) {
        uint64_t data = slot.dataWord.load(std::memory_order_relaxed);
        if ((slot.keyWord.load(std::memory_order_relaxed) ^ data) == key &&
            boundOf(data) != NoBound)
            return &slot;
    }
    return nullptr;
}

// Zeroes buckets [from, to).
void zeroBuckets(uint64_t from, uint64_t to) {
    std::memset(static_cast<void *>(table.buckets + from), 0, (to - from) * sizeof(Bucket));
}

} // namespace

void resizeTable(int mib) {
    if (mib < MinHashMiB) mib = MinHashMiB;
    if (mib > MaxHashMiB) mib = MaxHashMiB;
    if (mib != table.mib.load(std::memory_order_relaxed)) {
        freeBlock(table.block);
        table.block = {};
        // Should the memory not be there, half the size is tried, and so on.
        for (; mib >= MinHashMiB; mib /= 2) {
            table.block = allocateBlock(static_cast<std::size_t>(mib) << 20);
            if (table.block.memory) break;
        }
        // The slots live in memory whose bytes are all zero or are zeroed
        // below before use: all zero is a valid, empty slot.
        table.buckets = static_cast<Bucket *>(table.block.memory);
        table.count = table.buckets ? (static_cast<uint64_t>(mib) << 20) / sizeof(Bucket) : 0;
        table.mib.store(table.buckets ? mib : 0, std::memory_order_relaxed);
        table.empty.store(table.block.zeroed, std::memory_order_relaxed);
    }
    clearTable();
}

int tableSizeMiB() { return table.mib.load(std::memory_order_relaxed); }

void setTableClearThreads(int threads) { table.clearThreads = std::clamp(threads, 1, 256); }

void clearTable() {
    table.age = 0;
    if (!table.buckets || table.empty.load(std::memory_order_relaxed)) return;
    // Contiguous parts; the caller zeroes the last one.
    uint64_t parts = static_cast<uint64_t>(table.clearThreads);
    auto boundary = [&](uint64_t i) { return table.count * i / parts; };
    std::vector<std::thread> helpers;
    uint64_t done = 0; // parts [0, done) are in a helper's hands or zeroed
    for (; done + 1 < parts; ++done) {
        try {
            helpers.emplace_back(zeroBuckets, boundary(done), boundary(done + 1));
        } catch (const std::system_error &) {
            break; // no more threads to be had: the caller zeroes the rest
        }
    }
    zeroBuckets(boundary(done), table.count);
    for (std::thread &helper : helpers) helper.join();
    table.empty.store(true, std::memory_order_relaxed);
}

void ageTable() { table.age = static_cast<uint8_t>((table.age + 1) & AgeMask); }

bool probeTable(uint64_t key, TableEntry &out) {
    if (table.count == 0) return false;
    Bucket &bucket = bucketOf(key);
    for (Slot &slot : bucket.slots) {
        uint64_t data = slot.dataWord.load(std::memory_order_relaxed);
        if ((slot.keyWord.load(std::memory_order_relaxed) ^ data) != key ||
            boundOf(data) == NoBound)
            continue;
        out = unpack(data);
        return true;
    }
    return false;
}

void storeInTable(uint64_t key, int32_t value, uint16_t move, int32_t depth, Bound bound,
                  int32_t staticEval) {
    if (table.count == 0) return;
    Bucket &bucket = bucketOf(key);
    if (depth < 0) depth = 0;
    if (depth > 255) depth = 255;
    Slot *target = slotHolding(bucket, key);
    if (target) {
        TableEntry old = unpack(target->dataWord.load(std::memory_order_relaxed));
        if (move == 0) move = old.move; // keep the move of an earlier visit
        // A much deeper bound of this search stays, unless this one is exact.
        if (bound != ExactBound && depth + 2 < old.depth && old.age == table.age) return;
    } else {
        // An empty slot, else the one worth least: its depth less eight
        // plies for every search since it was stored.
        int worst = INT32_MAX;
        for (Slot &slot : bucket.slots) {
            uint64_t data = slot.dataWord.load(std::memory_order_relaxed);
            if (boundOf(data) == NoBound) {
                target = &slot;
                break;
            }
            int staleness = (table.age - ageOf(data)) & AgeMask;
            int worth = static_cast<int>(static_cast<uint8_t>(data >> 48)) - 8 * staleness;
            if (worth < worst) {
                worst = worth;
                target = &slot;
            }
        }
    }
    uint64_t data = pack(value, move, staticEval, static_cast<uint8_t>(depth), bound, table.age);
    target->keyWord.store(key ^ data, std::memory_order_relaxed);
    target->dataWord.store(data, std::memory_order_relaxed);
    if (table.empty.load(std::memory_order_relaxed))
        table.empty.store(false, std::memory_order_relaxed);
}

int hashfullPermille() {
    if (table.count == 0) return 0;
    uint64_t sample = table.count < 250 ? table.count : 250;
    int used = 0;
    for (uint64_t i = 0; i < sample; ++i)
        for (const Slot &slot : table.buckets[i].slots) {
            uint64_t data = slot.dataWord.load(std::memory_order_relaxed);
            used += boundOf(data) != NoBound && ageOf(data) == table.age;
        }
    return static_cast<int>(used * 1000 / static_cast<int>(sample * BucketSlots));
}

namespace {
Slot &testSlotOf(uint64_t key) {
    Bucket &bucket = bucketOf(key);
    Slot *slot = slotHolding(bucket, key);
    return slot ? *slot : bucket.slots[0];
}
} // namespace

TableSlotWords slotWordsForTest(uint64_t key) {
    if (table.count == 0) return {0, 0};
    Slot &slot = testSlotOf(key);
    return {slot.keyWord.load(std::memory_order_relaxed),
            slot.dataWord.load(std::memory_order_relaxed)};
}

void setSlotWordsForTest(uint64_t key, TableSlotWords words) {
    if (table.count == 0) return;
    Slot &slot = testSlotOf(key);
    slot.keyWord.store(words.keyWord, std::memory_order_relaxed);
    slot.dataWord.store(words.dataWord, std::memory_order_relaxed);
    table.empty.store(false, std::memory_order_relaxed);
}

} // namespace brevola::engine
