// A move packed in 16 bits, as its UCI text says it: the form in which the
// UCI engine's search keeps moves (table entries, lines, killers) and in
// which both programs' UCI front end writes them.
#pragma once

#include <cstdint>
#include <string>

#include "core/move.h"
#include "core/ply.h"

namespace brevola {

// From-square (a1 = 0) in bits 0-5, to-square (for en passant the square the
// pawn lands on) in bits 6-11, promotion in bits 12-14 (0 none, 1 knight,
// 2 bishop, 3 rook, 4 queen). 0 is no move.
using PackedMove = uint16_t;
inline int packedFrom(PackedMove m) { return m & 63; }
inline int packedTo(PackedMove m) { return (m >> 6) & 63; }

// The packed form of `move` of the list of `ply`.
PackedMove packMove(const Move *move, const Ply *ply);

// The UCI text of a packed move ("e2e4", "e7e8q") into `text` (at least 6
// characters): the one place a move's UCI text is written.
void packedMoveText(PackedMove move, char *text);
inline std::string packedMoveText(PackedMove move) {
    char text[6];
    packedMoveText(move, text);
    return text;
}

} // namespace brevola
