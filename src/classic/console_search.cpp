#include "classic/console_search.h"

#include <cstdio>

#include "classic/horizon.h"
#include "classic/select.h"
#include "core/clock.h"
#include "core/output.h"
#include "core/settings.h"
#include "diag/print.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "position/setup.h"

namespace brevola {
namespace {

constexpr uint64_t ClockCheckMask = (uint64_t{1} << 20) - 1; // every 1,048,576 nodes
constexpr uint64_t StopCheckMask = (uint64_t{1} << 16) - 1;  // every 65,536 nodes

// The check made every 65,536 nodes: every 1,048,576 nodes it prints the
// clock check's "." and reads the clock. True when the search must end: the
// move's time is used up or a stop was requested.
bool stopCheckEndsSearch() {
    bool out = false;
    if ((nodeCount & ClockCheckMask) == 0) {
        outChar('.');
        out = elapsedMs() >= static_cast<int32_t>(moveTimeMs);
    }
    return out || stopRequested.load(std::memory_order_relaxed);
}

// Unwind after a time-out: unmake the current move of every ply from p's
// parent down to the root.
int32_t unwindToRoot(Ply *p) {
    int32_t score = runningScore;
    for (Ply *q = p - 1; q >= rootPly(); --q) score = unmakeMove(q, q->currentMove);
    return score;
}

// End of an iteration: list the root's moves with their values (which order
// the next iteration) and mark the first of the highest as the root's best.
void listIterationValues() {
    if (runningScore != 0)
        std::fprintf(consoleOut, "\n> Errore ebp<>0: %ld\n", static_cast<long>(runningScore));
    outText("\n\n");
    int32_t best = MinusInfinity;
    for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m) {
        m->sortKey = m->searchValue;
        printMove(rootPly(), m);
        if (m->searchValue > best) {
            best = m->searchValue;
            rootPly()->bestMove = m;
            outText("<---");
        }
        outChar('\n');
    }
    outChar('\n');
    printMove(rootPly(), rootPly()->bestMove);
}

// A ply's move loop starts with no value, no best move and no move made.
void startMoveLoop(Ply *p) {
    p->bestValue = MinusInfinity;
    p->bestMove = nullptr;
    p->currentMove = nullptr;
}

} // namespace

void prepareThink(int32_t depth, uint32_t moveMs, std::chrono::steady_clock::time_point start) {
    timedOut = 0;
    stopRequested.store(false);
    depthLimit = depth;
    moveTimeMs = moveMs;
    clockStart = start;
}

Move *search(IterationHook onIteration) {
    newGame();
    runningScore = 0;
    Ply *p = rootPly();
    int32_t value = 0; // the value being backed up at p, seen from p's side
    Move *move = nullptr;

    enum class Step { Visit, NextMove, BackUp, PlyDone, EndIteration };
    Step step = Step::Visit;
    for (;;) {
        switch (step) {
        case Step::Visit:
            // A stop request is seen within 65,536 nodes; the clock, whose
            // "." is part of the trace, only every 1,048,576.
            ++nodeCount;
            if ((nodeCount & StopCheckMask) == 0 && stopCheckEndsSearch()) {
                // Abandon p: it generates nothing and its parent backs up
                // with a value just below its own best.
                timedOut = 1;
                --p;
                value = p->bestValue == MinusInfinity ? MinusInfinity : wrapSub(p->bestValue, 1);
                step = Step::BackUp;
                break;
            }
            if (timedOut) {
                outText("\n> ____! TIME OUT !____\n");
                runningScore = unwindToRoot(p);
                step = Step::EndIteration;
                break;
            }
            startMoveLoop(p);
            if (HorizonEnd end; p == horizonPly && runHorizon(p, end)) {
                // The move loop ran in one go; go on as its last move left it.
                step = Step::PlyDone;
                if (end == HorizonEnd::Cutoff) {
                    --p;
                    value = wrapSub(p->bestValue, 1);
                    step = Step::BackUp;
                }
                break;
            }
            generateMoves(p);
            step = Step::NextMove;
            break;

        case Step::NextMove:
            // Try the best untried move; an illegal one is taken back and marked.
            move = selectNextMove(p);
            if (!move) {
                step = Step::PlyDone;
                break;
            }
            runningScore = makeMove(move, p, runningScore);
            if (leftKingAttacked(p)) {
                runningScore = unmakeMove(p, move);
                move->searchValue = MinusInfinity;
                break;
            }
            if (p == rootPly()) {
                outChar(' ');
                printMove(p, move);
            }
            ++p->legalCount;
            ++legalMoveCount;
            if (p < horizonPly) {
                runningScore = wrapNeg(runningScore);
                (p + 1)->entryScore = runningScore;
                ++p;
                step = Step::Visit;
            } else {
                value = runningScore;
                step = Step::BackUp;
            }
            break;

        case Step::BackUp:
            // p's current move is worth `value` to p's side.
            move = p->currentMove;
            runningScore = unmakeMove(p, move);
            move->searchValue = value;
            step = Step::NextMove;
            if (value <= p->bestValue) break;
            if (p == rootPly()) {
                outText("\n^");
                printMove(p, move);
                outChar('\n');
            }
            p->bestValue = value;
            p->bestMove = move;
            if (value == MateValue) {
                step = Step::PlyDone;
            } else if (wrapNeg(value) <= (p - 1)->bestValue) {
                // Cut-off: the parent already has something at least as good.
                --p;
                value = wrapSub(p->bestValue, 1);
                step = Step::BackUp;
            }
            break;

        case Step::PlyDone: {
            // No further move at p: its best value, or mate / stalemate.
            int32_t result = p->bestValue;
            if (p->legalCount == 0) result = p->kingAttacked ? wrapNeg(MateValue) : 0;
            if (p == rootPly()) {
                step = Step::EndIteration;
                break;
            }
            --p;
            value = wrapNeg(result);
            step = Step::BackUp;
            break;
        }

        case Step::EndIteration:
            listIterationValues();
            runningScore = 0;
            if (timedOut) {
                rootPly()->bestMove = rootPly()->lastIterationBest;
                goto endOfSearch;
            }
            rootPly()->lastIterationBest = rootPly()->bestMove;
            if (onIteration) {
                const Move *best = rootPly()->bestMove;
                IterationReport report{iterationDepth, best ? best->searchValue : MinusInfinity,
                                       best, nodeCount};
                if (!onIteration(report)) goto endOfSearch;
            }
            iterationDepth += 2;
            horizonPly += 2;
            if (iterationDepth > depthLimit) goto endOfSearch;
            std::fprintf(consoleOut,
                         "\n> ___________________ Iterazione %ld - inizio %ld ms / %ld\n",
                         static_cast<long>(iterationDepth), static_cast<long>(elapsedMs()),
                         static_cast<long>(static_cast<int32_t>(moveTimeMs)));
            p = rootPly();
            startMoveLoop(p);
            step = Step::NextMove;
            break;
        }
    }

endOfSearch:
    if (!rootPly()->bestMove) rootPly()->bestMove = selectBestMove(rootPly());
    return rootPly()->bestMove;
}

} // namespace brevola
