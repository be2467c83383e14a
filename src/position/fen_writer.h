// The FEN writer: placement and side to move of the position on the board.
#pragma once

#include "core/board.h"

namespace brevola {

// Write the placement and the side letter for `sideToMove` into `text`
// (at least 74 bytes); the letter is "w" for WhiteSide, "b" otherwise.
void writeFenText(char *text, SideMask sideToMove);

// The castling field of `rights` (bits 0 to 3: K, Q, k, q) into `text` (at
// least 5 bytes): the letters in that order, or "-" with none.
void writeCastlingField(char *text, int rights);

// The square a pawn that has just moved two squares to `pushed` passed over
// ("e3"), with `sideToMove` the side that may take it, into `text` (at least
// 3 bytes).
void writePassedOverSquare(char *text, const Square *pushed, SideMask sideToMove);

// Called right after a move was made at the root: the side to move next is
// the other side of the root's, and the text goes into fenOutputText.
void writeFen();

} // namespace brevola
