// What the engine reads from whichever front end drives it: the depth and
// time of the next search or perft, and the two FEN texts set-up reads and
// the FEN writer fills.
#pragma once

#include <cstdint>

namespace brevola {

constexpr const char *StartPositionFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

constexpr int FenBufferSize = 512;

// Plies for the next search (30) or perft (the typed depth); written by the
// front end (prepareThink, the perft driver).
inline int32_t depthLimit = 0;
// Milliseconds allowed for the engine's next move; written by the front end
// (M command, game budget, prepareThink), read by the search's clock check.
inline uint32_t moveTimeMs = 0;

// The two FEN buffers, filled with the start position at start-up.
inline char fenInputBuffer[FenBufferSize];
inline char fenOutputBuffer[FenBufferSize];
// FEN for the next set-up; empty keeps the board as the played moves left it.
// Pointed at fenInputBuffer by the front end at start-up; emptied right after
// every load.
inline char *fenInputText = nullptr;
// FEN of the position after the last played move; written by the FEN writer,
// pointed at fenOutputBuffer by the front end at start-up.
inline char *fenOutputText = nullptr;

} // namespace brevola
