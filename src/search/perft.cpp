#include "search/perft.h"

#include "core/output.h"
#include "core/settings.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "position/quick_move.h"
#include "position/setup.h"

namespace brevola {
namespace {

// The last ply of a perft deeper than one, where the board decides its moves:
// count the legal moves without playing them, with the same counts as making
// each would leave (the illegal ones come off generatedCount), and leave the
// cursor at the end of the list.
void countLastPly(Ply *p, int32_t score) {
    PinnedPieces pins;
    findPins(p, pins);
    uint64_t legal = 0;
    Move *end = listEnd(p);
    for (Move *m = p->listStart; m < end; ++m) {
        int32_t after;
        bool ok =
            needsMaking(m->kind) ? isLegalMade(p, m, score, after) : isLegalUnmade(p, pins, m);
        legal += ok;
    }
    p->generatedCount -= static_cast<uint64_t>(end - p->listStart) - legal;
    p->legalCount = legal;
    legalMoveCount += legal;
    p->currentMove = end;
}

} // namespace

void perft() { perftTo(depthLimit); }

void perftTo(int32_t depth) {
    iterationDepth = depth;
    setUpPosition();
    runningScore = 0;
    Ply *p = rootPly;
    int32_t score = 0;

    // Expand p: count it, generate its list and put the cursor on its first move.
expand:
    ++nodeCount;
    generateMoves(p);
    p->currentMove = p->listStart;
    if (p != rootPly && p->plyIndex == iterationDepth - 1 && boardDecidesMoves(p))
        countLastPly(p, score);

    for (;;) {
        Move *move = p->currentMove;
        if (move < listEnd(p)) {
            if (p == rootPly) outChar('.');
            score = makeMove(move, p, score);
            if (leftKingAttacked(p)) {
                --p->generatedCount;
                score = unmakeMove(p, move);
                p->currentMove = move + 1;
                continue;
            }
            ++p->legalCount;
            ++legalMoveCount;
            if ((p + 1)->plyIndex < iterationDepth) {
                ++p;
                goto expand;
            }
            score = unmakeMove(p, move);
            p->currentMove = move + 1;
            continue;
        }
        // p's list is done: back to the parent's next move.
        if (p == rootPly) break;
        --p;
        score = unmakeMove(p, p->currentMove);
        ++p->currentMove;
    }
    runningScore = score;
}

} // namespace brevola
