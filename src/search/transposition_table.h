// The engine search's transposition table: buckets of four entries on a
// cache line, the bucket chosen by the key, an entry replaced by depth and
// age. Allocated at start-up and
// whenever its size changes, never while a search runs. Search threads may
// probe and store at the same time: an entry is written and read as two
// 64-bit words without locks, and an entry torn by two writers is never
// returned (see xtable.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevola::engine {

// Scores in centipawns. A mate found `n` plies from the node is MateScore - n
// (given) or -(MateScore - n) (suffered).
constexpr int32_t Infinite = 32000;
constexpr int32_t MateScore = 31000;
constexpr int32_t MaxSearchPly = 60;
constexpr int32_t MateBound = MateScore - 2 * MaxSearchPly;

enum Bound : uint8_t { NoBound = 0, UpperBound = 1, LowerBound = 2, ExactBound = 3 };

// What a probe hands back: a copy of the entry's data, never a reference
// into the table.
struct TableEntry {
    int16_t value; // relative to the node: mates count plies from it
    uint16_t move; // packed move (see xsearch.h), 0 for none
    int16_t eval;  // the node's static evaluation (-Infinite in check)
    uint8_t depth;
    uint8_t bound;
    uint8_t age; // the search that stored it, modulo 64
};

constexpr int DefaultHashMiB = 64;
constexpr int MinHashMiB = 1;
constexpr int MaxHashMiB = 4096;

// Sizes the table to `mib` MiB (clamped to the bounds; halved until the
// memory can be had) and leaves it empty. Fresh memory comes empty from the
// system and is not written again.
void resizeTable(int mib);
// The size in MiB; 0 before the first resizeTable.
int tableSizeMiB();
// Empties every entry (nothing to do while no entry was stored since the
// table was allocated or last emptied).
void clearTable();
// How many threads share clearTable, each its own contiguous part (1: the
// caller alone, no thread started). Clamped to 1 .. 256; 1 at start.
void setTableClearThreads(int threads);
// A new search: entries of older searches become the first to go.
void ageTable();

// True and the entry's data in `out` when the key's bucket holds the key.
bool probeTable(uint64_t key, TableEntry &out);
// Stores into the key's own entry (keeping its move when `move` is 0, and a
// much deeper bound of this search against a shallower bound), else into an
// empty entry of its bucket, else over the entry worth least: the lowest
// depth less 8 for each search since it was stored.
void storeInTable(uint64_t key, int32_t value, uint16_t move, int32_t depth, Bound bound,
                  int32_t staticEval = 0);

// Permille of a sample of entries written by the current search.
int hashfullPermille();

// For tests: the two stored words of the entry that holds the key, else of
// the first entry of its bucket (the first word is the key XOR the second),
// read and written as they are.
struct TableSlotWords {
    uint64_t keyWord;
    uint64_t dataWord;
};
TableSlotWords slotWordsForTest(uint64_t key);
void setSlotWordsForTest(uint64_t key, TableSlotWords words);

// Mate scores in the table count plies from the stored node; in the search
// they count from the root.
inline int32_t valueToTable(int32_t value, int32_t ply) {
    if (value >= MateBound) return value + ply;
    if (value <= -MateBound) return value - ply;
    return value;
}
inline int32_t valueFromTable(int32_t value, int32_t ply) {
    if (value >= MateBound) return value - ply;
    if (value <= -MateBound) return value + ply;
    return value;
}

} // namespace brevola::engine
