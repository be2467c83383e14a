#include "search/see.h"

#include "movegen/attack.h"
#include "position/make_move.h"

namespace brevola::engine {
namespace {

constexpr int Rays[8] = {-10, 10, -1, 1, -11, -9, 9, 11};
constexpr int KnightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};

// The pieces that bear on the target along one ray, nearest first: each one
// reaches the target once those before it have captured there.
struct Line {
    int32_t value[8];
    bool white[8];
    int count = 0;
    int next = 0;
};

// Whether the piece of `code`, `distance` squares out along `ray` (the step
// from the target towards it), attacks the target along that line.
bool attacksAlong(PieceCode code, int ray, int distance) {
    bool diagonal = ray == -11 || ray == -9 || ray == 9 || ray == 11;
    if (code & (diagonal ? DiagonalBits : StraightBits)) return true;
    if (distance != 1) return false;
    if (code & KingBits) return true;
    if (!diagonal || !(code & PawnBits)) return false;
    // A white pawn takes towards rank 8 (index - 9 or - 11): it stands below
    // the target, at + 9 or + 11; a black pawn above it.
    return isWhiteCode(code) ? ray > 0 : ray < 0;
}

} // namespace

int32_t staticExchange(const Move *move, const Ply *ply) {
    if (move->kind == CastleKingSide || move->kind == CastleQueenSide) return 0;
    const Square *from = move->mover->square;
    const Square *target = from + move->delta;
    const Square *gone = nullptr; // a pawn taken en passant leaves its square
    int32_t gain[40];
    int32_t onSquare = SeeValue[pieceKindOf(from->code)];
    gain[0] = target->piece ? SeeValue[pieceKindOf(target->code)] : 0;
    if (move->kind == EnPassant) {
        gone = target;
        target += ply->pawnStep;
        gain[0] = SeeValue[PawnKind];
    } else if (isPromotion(move->kind)) {
        int32_t promoted = SeeValue[pieceKindOf(move->kind)];
        gain[0] += promoted - SeeValue[PawnKind];
        onSquare = promoted;
    }

    // Everything that bears on the target but the mover.
    Line lines[8];
    for (int r = 0; r < 8; ++r) {
        Line &line = lines[r];
        const Square *s = target;
        for (int distance = 1; distance <= 7; ++distance) {
            s += Rays[r];
            if (s == from || s == gone || s->code < 0) continue; // empty, or emptied
            if (!s->piece || !attacksAlong(s->code, Rays[r], distance)) break;
            line.value[line.count] = SeeValue[pieceKindOf(s->code)];
            line.white[line.count] = isWhiteCode(s->code);
            ++line.count;
        }
    }
    int knightCount[2] = {0, 0}; // white, black
    for (int step : KnightSteps) {
        const Square *s = target + step;
        if (s == from || !(s->code & KnightBits) || !s->piece) continue;
        ++knightCount[isWhiteCode(s->code) ? 0 : 1];
    }

    bool whiteMoves = !isWhiteCode(from->code); // the side that answers
    int d = 0;
    for (;;) {
        // The answering side's least valuable piece that can reach the target.
        int side = whiteMoves ? 0 : 1;
        int32_t least = INT32_MAX;
        int fromLine = -1;
        if (knightCount[side] > 0) least = SeeValue[KnightKind];
        for (int r = 0; r < 8; ++r) {
            const Line &line = lines[r];
            if (line.next < line.count && line.white[line.next] == whiteMoves &&
                line.value[line.next] < least) {
                least = line.value[line.next];
                fromLine = r;
            }
        }
        if (least == INT32_MAX || d + 1 >= 40) break;
        if (least == SeeValue[KingKind]) {
            // The king may take only when nothing of the other side is left.
            bool defended = knightCount[1 - side] > 0;
            for (const Line &line : lines)
                for (int i = line.next; i < line.count; ++i)
                    if (line.white[i] != whiteMoves) defended = true;
            if (defended) break;
        }
        ++d;
        gain[d] = onSquare - gain[d - 1];
        if (fromLine >= 0)
            ++lines[fromLine].next;
        else
            --knightCount[side];
        onSquare = least;
        whiteMoves = !whiteMoves;
    }
    // Each side stops capturing where going on would cost it.
    for (; d > 0; --d)
        if (-gain[d] < gain[d - 1]) gain[d - 1] = -gain[d];
    return gain[0];
}

bool exchangeAtLeast(const Move *move, const Ply *ply, int32_t threshold) {
    if (move->kind == CastleKingSide || move->kind == CastleQueenSide) return threshold <= 0;
    if (!isPromotion(move->kind)) {
        const Square *from = move->mover->square;
        const Square *target = from + move->delta;
        int32_t victim = move->kind == EnPassant ? SeeValue[PawnKind]
                         : target->piece         ? SeeValue[pieceKindOf(target->code)]
                                                 : 0;
        if (victim < threshold) return false;
        if (victim - SeeValue[pieceKindOf(from->code)] >= threshold) return true;
        // Nothing of the opponent's bears on the square: the victim is won
        // (a line the mover opens behind itself is not looked at here).
        if (move->kind != EnPassant && !isSquareAttacked(ply, target)) return true;
    }
    return staticExchange(move, ply) >= threshold;
}

} // namespace brevola::engine
