// Move ordering for the engine search: the moves of a node generated and
// scored, then handed out best first.
#pragma once

#include <cstdint>

#include "search/search_record.h"
#include "search/see.h"

namespace brevola::engine {

// Ordering scores, best first: the table's move; captures that do not lose
// material by the exchange (by victim, then capture history) and queen
// promotions; killers and the counter move; quiet moves by their histories
// (within +-3 x HistoryMax); captures that lose material; under-promotions.
constexpr int32_t TableMoveScore = 1 << 30;
constexpr int32_t GoodCaptureScore = 1 << 28;
constexpr int32_t KillerScore = 1 << 27;
// A quiet move whose histories are not looked up yet: they are when the
// first such move comes up, after the captures and killers.
constexpr int32_t UnscoredQuiet = KillerScore - 1;
constexpr int32_t BadCaptureScore = -(1 << 24);
constexpr int32_t UnderPromotionScore = -(1 << 26);
constexpr int32_t Tried = INT32_MIN; // ordering score of a move tried or left out
// Quiet moves scored by their histories stay between the losing captures
// and the moves not yet scored.
static_assert(3 * HistoryMax < UnscoredQuiet && -3 * HistoryMax > BadCaptureScore);

// A capture's place among the captures: the victim's value, then the
// capture's history, never below 0, so that every capture scores at least
// GoodCaptureScore and is looked at by the exchange test when it comes up
// (one whose history had sunk low went out untested before the killers and
// quiet moves).
constexpr int32_t captureValue(int32_t history, int victim) {
    return 16 * SeeValue[victim] + (history + HistoryMax) / 8;
}
static_assert(captureValue(-HistoryMax, PawnKind) > 0 &&
              GoodCaptureScore + 2 * captureValue(HistoryMax, QueenKind) + 1 < TableMoveScore);

inline bool isWhite(const Ply *p) { return (p->side & WhiteColourBit) != 0; }

// Generates the moves of the node at `ply` and gives each its ordering score
// in S.order (see above); notes in the frame whether the table's move
// captures. In the quiescence search, unless in check, quiet moves and
// under-promotions are left out of the list, the table's move among them.
// Quiet moves other than killers start as UnscoredQuiet.
void orderMoves(SearchRecord &S, int ply);

// A quiet move's history score at `ply`: the side's butterfly history plus
// the continuation histories of the moves one and two plies before.
int32_t quietScore(const SearchRecord &S, int ply, bool white, PackedMove packed, int pieceTo);

// The untried move of the node at `ply` with the highest ordering score, or
// null; it is moved to the front of the untried moves (the list's order
// changes), marked tried and its score given in `score`. A capture is scored
// GoodCaptureScore + 2 x value until it comes up; then its exchange is
// counted, and one that loses material is scored BadCaptureScore + value
// and the next move looked for. Scores handed out are odd in the good-capture
// range.
Move *nextMove(SearchRecord &S, int ply, int32_t &score);

// Marks every untried quiet move of the node at `ply` tried (move-count
// pruning has ended the quiet moves there).
void skipQuietMoves(SearchRecord &S, int ply);

} // namespace brevola::engine
