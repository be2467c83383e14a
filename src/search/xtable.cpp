#include "search/xtable.h"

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

namespace brevola::xs {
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
//  32..39  depth
//  40..47  bound (0: empty slot)
//  48..55  age
//  56..63  0
// All zero bytes are an empty slot, as fresh memory is.
struct alignas(16) Slot {
    std::atomic<uint64_t> keyWord;
    std::atomic<uint64_t> dataWord;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a word without a lock");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "a word is its value");
static_assert(sizeof(Slot) == 16 && 64 % sizeof(Slot) == 0, "four entries in a 64-byte line");

constexpr uint64_t pack(int32_t value, uint16_t move, uint8_t depth, uint8_t bound, uint8_t age) {
    return static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(value))) |
           static_cast<uint64_t>(move) << 16 | static_cast<uint64_t>(depth) << 32 |
           static_cast<uint64_t>(bound) << 40 | static_cast<uint64_t>(age) << 48;
}
constexpr TableEntry unpack(uint64_t data) {
    return TableEntry{static_cast<int16_t>(static_cast<uint16_t>(data)),
                      static_cast<uint16_t>(data >> 16), static_cast<uint8_t>(data >> 32),
                      static_cast<uint8_t>(data >> 40), static_cast<uint8_t>(data >> 48)};
}
constexpr uint8_t boundOf(uint64_t data) { return static_cast<uint8_t>(data >> 40); }
constexpr uint8_t ageOf(uint64_t data) { return static_cast<uint8_t>(data >> 48); }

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
    Slot *slots = nullptr;
    uint64_t count = 0;
    std::atomic<int> mib{0}; // read by other threads (tests, the front end)
    uint8_t age = 0;
    int clearThreads = 1;
    // No entry stored since the memory came zero or was last emptied.
    std::atomic<bool> empty{false};
    ~Table() { freeBlock(block); }
};
Table table;

inline Slot &slotOf(uint64_t key) {
    // The high half of key x count: an even spread over any count.
    return table
        .slots[static_cast<uint64_t>((static_cast<unsigned __int128>(key) * table.count) >> 64)];
}

// Zeroes slots [from, to).
void zeroSlots(uint64_t from, uint64_t to) {
    std::memset(static_cast<void *>(table.slots + from), 0, (to - from) * sizeof(Slot));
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
        table.slots = static_cast<Slot *>(table.block.memory);
        table.count = table.slots ? (static_cast<uint64_t>(mib) << 20) / sizeof(Slot) : 0;
        table.mib.store(table.slots ? mib : 0, std::memory_order_relaxed);
        table.empty.store(table.block.zeroed, std::memory_order_relaxed);
    }
    clearTable();
}

int tableSizeMiB() { return table.mib.load(std::memory_order_relaxed); }

void setTableClearThreads(int threads) { table.clearThreads = std::clamp(threads, 1, 256); }

void clearTable() {
    table.age = 0;
    if (!table.slots || table.empty.load(std::memory_order_relaxed)) return;
    // Contiguous parts on 64-byte lines; the caller zeroes the last one.
    uint64_t parts = static_cast<uint64_t>(table.clearThreads);
    auto boundary = [&](uint64_t i) { return table.count * i / parts / 4 * 4; };
    std::vector<std::thread> helpers;
    uint64_t done = 0; // parts [0, done) are in a helper's hands or zeroed
    for (; done + 1 < parts; ++done) {
        try {
            helpers.emplace_back(zeroSlots, boundary(done), boundary(done + 1));
        } catch (const std::system_error &) {
            break; // no more threads to be had: the caller zeroes the rest
        }
    }
    zeroSlots(boundary(done), table.count);
    for (std::thread &helper : helpers) helper.join();
    table.empty.store(true, std::memory_order_relaxed);
}

void ageTable() { table.age = static_cast<uint8_t>(table.age + 1); }

bool probeTable(uint64_t key, TableEntry &out) {
    if (table.count == 0) return false;
    Slot &slot = slotOf(key);
    uint64_t data = slot.dataWord.load(std::memory_order_relaxed);
    uint64_t keyWord = slot.keyWord.load(std::memory_order_relaxed);
    if ((keyWord ^ data) != key || boundOf(data) == NoBound) return false;
    out = unpack(data);
    return true;
}

void storeInTable(uint64_t key, int32_t value, uint16_t move, int32_t depth, Bound bound) {
    if (table.count == 0) return;
    Slot &slot = slotOf(key);
    uint64_t oldData = slot.dataWord.load(std::memory_order_relaxed);
    TableEntry old = unpack(oldData);
    if ((slot.keyWord.load(std::memory_order_relaxed) ^ oldData) == key) {
        if (move == 0) move = old.move; // keep the move of an earlier visit
        if (bound != ExactBound && depth + 2 < old.depth && old.age == table.age) return;
    } else if (old.bound != NoBound && old.age == table.age && depth < old.depth) {
        return;
    }
    if (depth < 0) depth = 0;
    if (depth > 255) depth = 255;
    uint64_t data = pack(value, move, static_cast<uint8_t>(depth), bound, table.age);
    slot.keyWord.store(key ^ data, std::memory_order_relaxed);
    slot.dataWord.store(data, std::memory_order_relaxed);
    if (table.empty.load(std::memory_order_relaxed))
        table.empty.store(false, std::memory_order_relaxed);
}

int hashfullPermille() {
    if (table.count == 0) return 0;
    uint64_t sample = table.count < 1000 ? table.count : 1000;
    int used = 0;
    for (uint64_t i = 0; i < sample; ++i) {
        uint64_t data = table.slots[i].dataWord.load(std::memory_order_relaxed);
        used += boundOf(data) != NoBound && ageOf(data) == table.age;
    }
    return static_cast<int>(used * 1000 / static_cast<int>(sample));
}

TableSlotWords slotWordsForTest(uint64_t key) {
    if (table.count == 0) return {0, 0};
    Slot &slot = slotOf(key);
    return {slot.keyWord.load(std::memory_order_relaxed),
            slot.dataWord.load(std::memory_order_relaxed)};
}

void setSlotWordsForTest(uint64_t key, TableSlotWords words) {
    if (table.count == 0) return;
    Slot &slot = slotOf(key);
    slot.keyWord.store(words.keyWord, std::memory_order_relaxed);
    slot.dataWord.store(words.dataWord, std::memory_order_relaxed);
    table.empty.store(false, std::memory_order_relaxed);
}

} // namespace brevola::xs
