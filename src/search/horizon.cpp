#include "search/horizon.h"

#include "movegen/generate.h"
#include "position/quick_move.h"

namespace brevola {

bool runHorizon(Ply *p, HorizonEnd &result) {
    if (p->king->square->piece != p->king) return false;
    PinnedPieces pins;
    if (findCheckAndPins(p, pins)) return false;
    p->kingAttacked = false;
    listMoves(p);
    int32_t entry = runningScore;
    int32_t parentBest = (p - 1)->bestValue;
    Move *start = p->listStart, *end = listEnd(p);

    // The captures: keys of pieces, which are positive; an empty target's
    // key is negative, so four keys whose AND is negative hold none.
    Move *captures[MaxMovesPerPly];
    int captureCount = 0;
    Move *m = end;
    for (;;) {
        while (m - start >= 4 &&
               (m[-1].sortKey & m[-2].sortKey & m[-3].sortKey & m[-4].sortKey) < 0)
            m -= 4;
        if (m == start) break;
        --m;
        int32_t key = m->sortKey;
        if (key == EmptyCode) continue;
        int i = captureCount++;
        for (; i > 0 && captures[i - 1]->sortKey < key; --i) captures[i] = captures[i - 1];
        captures[i] = m;
    }

    uint64_t legal = 0;
    int32_t best = MinusInfinity;
    result = HorizonEnd::AllTried;
    int nextCapture = 0;
    Move *quiet = end;
    for (;;) {
        if (nextCapture < captureCount) {
            m = captures[nextCapture++];
        } else {
            do {
                if (quiet == start) goto done;
                --quiet;
            } while (quiet->sortKey != EmptyCode);
            m = quiet;
        }
        int32_t value;
        if (needsMaking(m->kind)) {
            if (!isLegalMade(p, m, entry, value)) continue;
        } else {
            if (!isLegalUnmade(p, pins, m)) continue;
            value = scoreAfterUnmade(m, entry);
        }
        ++legal;
        if (value <= best) continue;
        best = value;
        if (value == MateValue) {
            result = HorizonEnd::Mate;
            break;
        }
        if (wrapNeg(value) <= parentBest) {
            result = HorizonEnd::Cutoff;
            break;
        }
    }
done:
    p->legalCount = legal;
    legalMoveCount += legal;
    p->bestValue = best;
    return true;
}

} // namespace brevola
