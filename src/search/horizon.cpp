#include "search/horizon.h"

#include "position/quick_move.h"

namespace brevola {

HorizonEnd runHorizon(Ply *p) {
    int32_t entry = runningScore;
    int32_t parentBest = (p - 1)->bestValue;
    PinnedPieces pins;
    findPins(p, pins);
    Move *start = p->listStart, *end = listEnd(p);

    Move *captures[MaxMovesPerPly];
    int captureCount = 0;
    for (Move *m = end; m-- > start;) {
        int32_t key = m->sortKey;
        if (key == EmptyCode) continue;
        int i = captureCount++;
        for (; i > 0 && captures[i - 1]->sortKey < key; --i) captures[i] = captures[i - 1];
        captures[i] = m;
    }

    uint64_t legal = 0;
    int32_t best = MinusInfinity;
    HorizonEnd result = HorizonEnd::AllTried;
    int nextCapture = 0;
    Move *quiet = end;
    for (;;) {
        Move *m;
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
    return result;
}

} // namespace brevola
