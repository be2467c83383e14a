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
// is off the board or attacked. Otherwise the node's list is generated (its
// kingAttacked noted as false) and the moves are tried in selection order
// from the running score and the parent's best value: each legal one's value
// is the running score its make would leave, and the loop ends where trying
// them one by one would end it, with the same legal moves counted; the ply's
// legalCount and bestValue are left as that loop leaves them and `result`
// tells how it ended. Selection takes the highest key first and, among equal
// keys, the later move; every capture's key (the victim's code) ranks above
// the key of an empty target, which all the other moves share. So the order
// is: the captures, sorted once by key, then the other moves from the last to
// the first.
bool runHorizon(Ply *p, HorizonEnd &result);

} // namespace brevola
