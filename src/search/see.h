// Static exchange evaluation on the mailbox: what a move wins or loses on
// its target square when both sides go on capturing there with their least
// valuable piece, each free to stop, x-rays through the pieces that leave
// the line included. Pins and checks are not looked at.
#pragma once

#include <cstdint>

#include "core/move.h"
#include "core/ply.h"

namespace brevola::engine {

// Exchange values by kind (king, queen, rook, bishop, knight, pawn, none).
constexpr int32_t SeeValue[7] = {20000, 950, 500, 330, 320, 100, 0};

// The material the move wins (negative: loses) by the end of the exchange,
// for a move generated at `ply` and not yet made. Castling is 0.
int32_t staticExchange(const Move *move, const Ply *ply);

// staticExchange(move, ply) >= threshold, mostly without playing the
// exchange out: a move whose victim falls short of the threshold never
// reaches it, one that keeps it even when the mover is lost always does.
bool exchangeAtLeast(const Move *move, const Ply *ply, int32_t threshold);

} // namespace brevola::engine
