#include "search/move_order.h"

#include "movegen/generate.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/see.h"

namespace brevola::engine {

int32_t quietScore(const SearchRecord &S, int ply, bool white, PackedMove packed, int pieceTo) {
    int32_t score = S.history[white ? 0 : 1][packedFrom(packed)][packedTo(packed)];
    for (int back = 1; back <= 2 && back <= ply; ++back) {
        int previous = S.frames[ply - back].pieceTo;
        if (previous >= 0) score += S.continuation[previous][pieceTo];
    }
    return score;
}

void orderMoves(SearchRecord &S, int ply) {
    Ply *p = rootPly() + ply;
    Frame &f = S.frames[ply];
    generateMoves(p);
    bool onlyTactical = f.quiescence && !f.inCheck;
    int previous = ply > 0 ? S.frames[ply - 1].pieceTo : -1;
    PackedMove counter = previous >= 0 ? S.counterMoves[previous] : 0;
    f.tableCapture = false;
    f.cursor = p->listStart;
    // In the quiescence search the moves it never tries are dropped from the
    // list at once, the others kept in their order.
    Move *kept = p->listStart;
    for (Move *m = p->listStart; m < listEnd(p); ++m) {
        const Square *from = m->mover->square;
        const Square *to = from + m->delta;
        bool capture = to->piece != nullptr || m->kind == EnPassant;
        bool promotion = isPromotion(m->kind);
        bool queening = promotion && (m->kind & QueenBits);
        if (onlyTactical && !(capture && (!promotion || queening)) && !queening) continue;
        if (kept != m) *kept = *m;
        int32_t &score = S.order[kept - moveStack];
        PackedMove packed = packMove(kept, p);
        ++kept;
        if (packed == f.tableMove) {
            score = TableMoveScore;
            f.tableCapture = capture;
        } else if (capture && !(promotion && !queening)) {
            int victim = m->kind == EnPassant ? PawnKind : pieceKindOf(to->code);
            int pieceTo = pieceIndexOf(from->code) * 64 + packedTo(packed);
            // The exchange is looked at when the capture is picked.
            score = GoodCaptureScore + 2 * captureValue(S.captureHistory[pieceTo][victim], victim);
        } else if (queening) {
            score = GoodCaptureScore + 2 * captureValue(0, QueenKind) + 1;
        } else if (promotion) {
            score = UnderPromotionScore;
        } else if (packed == S.killers[ply][0]) {
            score = KillerScore + 2;
        } else if (packed == S.killers[ply][1]) {
            score = KillerScore + 1;
        } else if (packed == counter) {
            score = KillerScore;
        } else {
            score = UnscoredQuiet;
        }
    }
    (p + 1)->listStart = kept;
}

namespace {

// Gives the untried quiet moves of the node their history scores.
void scoreQuietMoves(SearchRecord &S, int ply) {
    Frame &f = S.frames[ply];
    Ply *p = rootPly() + ply;
    bool white = isWhite(p);
    for (Move *m = f.cursor; m < listEnd(p); ++m) {
        int32_t &score = S.order[m - moveStack];
        if (score != UnscoredQuiet) continue;
        PackedMove packed = packMove(m, p);
        score = quietScore(S, ply, white, packed,
                           pieceIndexOf(m->mover->square->code) * 64 + packedTo(packed));
    }
}

} // namespace

Move *nextMove(SearchRecord &S, int ply, int32_t &score) {
    Frame &f = S.frames[ply];
    Ply *p = rootPly() + ply;
    Move *end = listEnd(p);
    Move *chosen = nullptr;
    int32_t best = Tried;
    for (;;) {
        // The scan runs over the scores alone.
        const int32_t *order = S.order + (f.cursor - moveStack);
        const int count = static_cast<int>(end - f.cursor);
        int at = -1;
        best = Tried;
        for (int i = 0; i < count; ++i) {
            if (order[i] > best) {
                best = order[i];
                at = i;
            }
        }
        if (best == UnscoredQuiet) {
            scoreQuietMoves(S, ply);
            continue;
        }
        chosen = at >= 0 ? f.cursor + at : nullptr;
        if (!chosen) {
            f.cursor = end;
            score = Tried;
            return nullptr;
        }
        // A capture's exchange is counted only when it comes up: one that
        // loses material goes behind the quiet moves.
        if (best < GoodCaptureScore || best >= TableMoveScore || (best & 1)) break;
        if (exchangeAtLeast(chosen, p, 0)) {
            best |= 1;
            break;
        }
        S.order[chosen - moveStack] = BadCaptureScore + (best - GoodCaptureScore) / 2;
    }
    score = best;
    // The chosen move changes places with the first untried one, so that
    // the untried moves stay together behind the cursor.
    Move *first = f.cursor++;
    if (chosen != first) {
        Move kept = *first;
        *first = *chosen;
        *chosen = kept;
        S.order[chosen - moveStack] = S.order[first - moveStack];
    }
    S.order[first - moveStack] = Tried;
    return first;
}

void skipQuietMoves(SearchRecord &S, int ply) {
    Frame &f = S.frames[ply];
    Move *end = listEnd(rootPly() + ply);
    for (Move *m = f.cursor; m < end; ++m) {
        const Square *to = m->mover->square + m->delta;
        if (!to->piece && m->kind != EnPassant && !isPromotion(m->kind))
            S.order[m - moveStack] = Tried;
    }
}

} // namespace brevola::engine
