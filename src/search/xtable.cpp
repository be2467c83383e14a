#include "search/xtable.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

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
// All zero bytes are an empty slot.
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

struct Table {
    std::unique_ptr<Slot[]> slots;
    uint64_t count = 0;
    int mib = 0;
    uint8_t age = 0;
};
Table table;

inline Slot &slotOf(uint64_t key) {
    // The high half of key x count: an even spread over any count.
    return table.slots[static_cast<uint64_t>((static_cast<unsigned __int128>(key) * table.count) >> 64)];
}

} // namespace

void resizeTable(int mib) {
    if (mib < MinHashMiB) mib = MinHashMiB;
    if (mib > MaxHashMiB) mib = MaxHashMiB;
    if (mib != table.mib) {
        table.slots.reset();
        // Should the memory not be there, half the size is tried, and so on.
        for (; mib >= MinHashMiB; mib /= 2) {
            table.count = static_cast<uint64_t>(mib) * 1024 * 1024 / sizeof(Slot);
            table.slots.reset(new (std::nothrow) Slot[table.count]);
            if (table.slots) break;
        }
        table.mib = table.slots ? mib : 0;
        if (!table.slots) table.count = 0;
    }
    clearTable();
}

int tableSizeMiB() { return table.mib; }

void clearTable() {
    if (table.slots)
        std::memset(static_cast<void *>(table.slots.get()), 0, table.count * sizeof(Slot));
    table.age = 0;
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
}

} // namespace brevola::xs
