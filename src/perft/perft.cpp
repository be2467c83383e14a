#include "perft/perft.h"

#include "core/output.h"
#include "core/settings.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "movegen/generators.h"
#include "position/make_move.h"
#include "position/quick_move.h"
#include "position/setup.h"

namespace brevola {
namespace {

// The last ply of a perft deeper than one, where the board decides its moves
// (the caller has zeroed legalCount and noted kingAttacked): count the legal
// moves without playing them, leaving the counts that generating and making
// each would leave (the illegal ones never reach generatedCount). Each piece's
// moves are generated in turn over the same records; those of a piece that is
// neither the king nor pinned are all legal and only counted. En passant and
// castling are made, tested and taken back.
void countLastPly(Ply *p, int32_t score) {
    PinnedPieces pins;
    findPins(p, pins);
    SideMask side = p->side;
    Move *start = p->listStart;
    uint64_t legal = 0;
    int32_t after;
    if ((p - 1)->doublePushSquare) {
        Move *end = generateEnPassant(p, start);
        for (Move *m = start; m < end; ++m) legal += isLegalMade(p, m, score, after);
    }
    for (PieceEntry *entry = p->pieces; entry->square; ++entry) {
        Square *from = entry->square;
        if (from->piece != entry) continue;
        Move *end = entry->generator(side, entry, from, start);
        bool free = entry != p->king;
        for (int i = 0; i < pins.count; ++i) free = free && pins.square[i] != from;
        if (free) {
            legal += static_cast<uint64_t>(end - start);
            continue;
        }
        for (Move *m = start; m < end; ++m) legal += isLegalUnmade(p, pins, m);
    }
    Move *end = generateCastling(p, start);
    for (Move *m = start; m < end; ++m) legal += isLegalMade(p, m, score, after);
    p->generatedCount += legal;
    p->legalCount = legal;
    legalMoveCount += legal;
    (p + 1)->listStart = start;
    p->currentMove = start;
}

} // namespace

void perft() { perftTo(depthLimit); }

void perftTo(int32_t depth) {
    iterationDepth = depth;
    setUpPosition();
    runningScore = 0;
    Ply *p = rootPly();
    int32_t score = 0;

    // Nodes are the positions expanded, so the last ply's positions (made,
    // tested and unmade without an expansion) are not nodes.
expand:
    ++nodeCount;
    if (p != rootPly() && p->plyIndex == iterationDepth - 1) {
        p->legalCount = 0;
        p->kingAttacked = isInCheck(p);
        if (boardDecidesMoves(p)) {
            countLastPly(p, score); // the cursor is left at the end of an empty list
        } else {
            generateMoves(p);
            p->currentMove = p->listStart;
        }
    } else {
        generateMoves(p);
        p->currentMove = p->listStart;
    }

    for (;;) {
        Move *move = p->currentMove;
        if (move < listEnd(p)) {
            if (p == rootPly()) outChar('.');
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
        if (p == rootPly()) break;
        --p;
        score = unmakeMove(p, p->currentMove);
        ++p->currentMove;
    }
    runningScore = score;
}

} // namespace brevola
