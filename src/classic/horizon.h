// The search's horizon node: its moves tried and valued from the board as it
// stands, in the order and with the counts that making them would give.
#pragma once

#include "core/ply.h"

namespace brevola {

// How the move loop of a horizon node ends: with every move tried, or at the
// move whose value is a mate or refutes the parent's move.
enum class HorizonEnd { AllTried, Mate, Cutoff };

// The move loop of a horizon node, run without making its moves, when the
// board as it stands decides them: false (and nothing done) when the own king
// is off the board or attacked. Otherwise (kingAttacked noted as false) the
// moves are tried in selection order from the running score and the parent's
// best value: each legal one's value is the running score its make would
// leave, and the loop ends where trying them one by one would end it, with
// the same legal moves counted; the ply's legalCount and bestValue are left as
// that loop leaves them and `result` tells how it ended. Selection takes the
// highest key first and, among equal keys, the later move; every capture's
// key (the victim's code) ranks above the key of an empty target, which all
// the other moves share. So the order is: the captures, sorted once by key,
// then castling (the list's last records), then each piece's other moves, the
// last piece's first and each in the reverse of its generator's order.
//
// No list is written but the en passant and castling records, which are
// decided by making them: the ply's list ends after them, and the ply's
// generatedCount is left alone (nothing reads it after a search, and every
// search and perft starts from a rebuilt ply stack). Only the captures are
// looked for over all the pieces; a piece's other moves are looked at only
// when the loop reaches it, and most loops end in the first few pieces.
bool runHorizon(Ply *p, HorizonEnd &result);

} // namespace brevola
