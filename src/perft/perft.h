// Perft: walk the tree of legal moves without recursion and count it. Leaves
// the counts in the engine counters and ply records and the root's list
// (every generated move, legal or not) in the move stack.
#pragma once

#include <cstdint>

namespace brevola {

// Perft to depthLimit plies, as the console's P command runs it.
void perft();

// Perft to `depth` plies (1 to 63); depthLimit is not read or changed.
void perftTo(int32_t depth);

// A one-ply perft: sets up the position, generates the root's list and counts
// its legal moves in the root's generatedCount.
inline void countRootMoves() { perftTo(1); }

} // namespace brevola
