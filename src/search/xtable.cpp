#include "search/xtable.h"

#include <cstring>
#include <memory>
#include <new>

namespace brevola::xs {
namespace {

struct Table {
    std::unique_ptr<TableEntry[]> entries;
    uint64_t count = 0;
    int mib = 0;
    uint8_t age = 0;
};
Table table;

inline TableEntry &slotOf(uint64_t key) {
    // The high half of key x count: an even spread over any count.
    return table
        .entries[static_cast<uint64_t>((static_cast<unsigned __int128>(key) * table.count) >> 64)];
}

} // namespace

void resizeTable(int mib) {
    if (mib < MinHashMiB) mib = MinHashMiB;
    if (mib > MaxHashMiB) mib = MaxHashMiB;
    if (mib != table.mib) {
        table.entries.reset();
        // Should the memory not be there, half the size is tried, and so on.
        for (; mib >= MinHashMiB; mib /= 2) {
            table.count = static_cast<uint64_t>(mib) * 1024 * 1024 / sizeof(TableEntry);
            table.entries.reset(new (std::nothrow) TableEntry[table.count]);
            if (table.entries) break;
        }
        table.mib = table.entries ? mib : 0;
        if (!table.entries) table.count = 0;
    }
    clearTable();
}

int tableSizeMiB() { return table.mib; }

void clearTable() {
    if (table.entries)
        std::memset(static_cast<void *>(table.entries.get()), 0, table.count * sizeof(TableEntry));
    table.age = 0;
}

void ageTable() { table.age = static_cast<uint8_t>(table.age + 1); }

const TableEntry *probeTable(uint64_t key) {
    if (table.count == 0) return nullptr;
    const TableEntry &e = slotOf(key);
    return e.key == key && e.bound != NoBound ? &e : nullptr;
}

void storeInTable(uint64_t key, int32_t value, uint16_t move, int32_t depth, Bound bound) {
    if (table.count == 0) return;
    TableEntry &e = slotOf(key);
    if (e.key == key) {
        if (move == 0) move = e.move; // keep the move of an earlier visit
        if (bound != ExactBound && depth + 2 < e.depth && e.age == table.age) return;
    } else if (e.bound != NoBound && e.age == table.age && depth < e.depth) {
        return;
    }
    if (depth < 0) depth = 0;
    if (depth > 255) depth = 255;
    e.key = key;
    e.value = static_cast<int16_t>(value);
    e.move = move;
    e.depth = static_cast<uint8_t>(depth);
    e.bound = bound;
    e.age = table.age;
    e.unused = 0;
}

int hashfullPermille() {
    if (!table.entries) return 0;
    uint64_t sample = table.count < 1000 ? table.count : 1000;
    int used = 0;
    for (uint64_t i = 0; i < sample; ++i)
        used += table.entries[i].bound != NoBound && table.entries[i].age == table.age;
    return static_cast<int>(used * 1000 / static_cast<int>(sample));
}

} // namespace brevola::xs
