/*
 * Turns a generated move into its 16-bit packed form and writes a packed move as UCI text.
 */
#include "position/packed_move.h"

#include "position/keys.h"
#include "position/make_move.h"

namespace brevola {

PackedMove packMove(const Move *move, const Ply *ply) {
    const Square *from = move->mover->square;
    const Square *to = from + move->delta;
    // For en passant the delta reaches the captured pawn, so one pawnStep further is the landing
    // square.
    if (move->kind == EnPassant) to += ply->pawnStep;
    int promotion = 0;
    if (isPromotion(move->kind)) {
        MoveKind k = move->kind;
        promotion = (k & QueenBits) ? 4 : (k & StraightBits) ? 3 : (k & DiagonalBits) ? 2 : 1;
    }
    return static_cast<PackedMove>(sq64(from) | sq64(to) << 6 | promotion << 12);
}

void packedMoveText(PackedMove move, char *text) {
    int from = packedFrom(move), to = packedTo(move), promotion = move >> 12;
    text[0] = static_cast<char>('a' + from % 8);
    text[1] = static_cast<char>('1' + from / 8);
    text[2] = static_cast<char>('a' + to % 8);
    text[3] = static_cast<char>('1' + to / 8);
    // Index 1 to 4 picks n, b, r or q; 0 ends the text after four characters.
    text[4] = promotion ? " nbrq"[promotion] : '\0';
    text[5] = '\0';
}
} // namespace brevola
