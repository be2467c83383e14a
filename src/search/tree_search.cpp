// The tree walk of the search, on an explicit stack instead of recursion:
// each node's limits, draws, table probe, stand-pat and pruning (null move,
// reverse futility, razoring), its moves in order with late-move reductions,
// move-count and exchange pruning, the principal variation search of each
// child, the quiescence search of captures and promotions, and the learning
// from cut-offs (killers, counter moves and the histories).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "eval/evaluate.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "search/move_order.h"
#include "search/search_parts.h"
#include "search/see.h"
#include "search/transposition_table.h"

namespace brevola::engine {
namespace {

constexpr int32_t CaptureValue[7] = {0, 1000, 500, 330, 320, 100, 0};

// Whether the side to move at `ply` has a legal move; its list is left as
// if none had been generated.
bool hasLegalMove(int ply) {
    Ply *p = rootPly() + ply;
    generateMoves(p);
    bool found = false;
    for (Move *m = p->listStart; m < listEnd(p) && !found; ++m) found = isLegalMove(p, m);
    (p + 1)->listStart = p->listStart;
    return found;
}

// Draw by the fifty-move rule (after the hundredth halfmove, in check too
// unless it is mate), by insufficient material, or by repetition
// since the last irreversible move: a position that stood on the search path
// before (from the root on) is scored as a draw at once, since the side that
// could repeat it could go on repeating; one from the game before the root
// only at its third occurrence.
bool isDrawn(const SearchRecord &S, int ply, const eval::NodeState &s, const Frame &f) {
    if (s.halfmove >= 100 && (!f.inCheck || hasLegalMove(ply))) return true; // unless mated
    if (eval::isInsufficientMaterial(s)) return true;
    int index = S.historyCount + ply;
    int earlier = 0;
    for (int back = 4; back <= s.halfmove && index - back >= 0; back += 2) {
        if (S.keys[index - back] != f.key) continue;
        if (index - back >= S.historyCount || ++earlier == 2) return true;
    }
    return false;
}

// Moves an entry towards +-HistoryMax by `bonus`, the less the nearer it is.
void nudge(int16_t &entry, int32_t bonus) {
    int32_t magnitude = bonus < 0 ? -bonus : bonus;
    int32_t v = entry + bonus - entry * magnitude / HistoryMax;
    entry = static_cast<int16_t>(v > HistoryMax ? HistoryMax : v < -HistoryMax ? -HistoryMax : v);
}

void nudgeQuiet(SearchRecord &S, int ply, bool white, PackedMove move, int pieceTo, int32_t bonus) {
    nudge(S.history[white ? 0 : 1][packedFrom(move)][packedTo(move)], bonus);
    for (int back = 1; back <= 2 && back <= ply; ++back) {
        int previous = S.frames[ply - back].pieceTo;
        if (previous >= 0) nudge(S.continuation[previous][pieceTo], bonus);
    }
}

// The node's best move `f.current` (made at `ply`) was good enough for a
// cut-off or the best of a PV node: it is rewarded, and the moves searched
// before it of its kind (every capture tried before it) are penalised.
void rememberBestMove(SearchRecord &S, int ply, int32_t depth) {
    Frame &f = S.frames[ply];
    bool white = isWhite(rootPly() + ply);
    int32_t bonus = historyBonus(depth);
    if (f.quiet) {
        PackedMove move = f.currentPacked;
        if (S.killers[ply][0] != move) {
            S.killers[ply][1] = S.killers[ply][0];
            S.killers[ply][0] = move;
        }
        if (ply > 0 && S.frames[ply - 1].pieceTo >= 0)
            S.counterMoves[S.frames[ply - 1].pieceTo] = move;
        nudgeQuiet(S, ply, white, move, f.pieceTo, bonus);
        for (int i = 0; i < f.quietCount; ++i) {
            int32_t tried = S.quietsTried[ply][i];
            nudgeQuiet(S, ply, white, static_cast<PackedMove>(tried & 0xFFFF), tried >> 16, -bonus);
        }
    } else if (f.currentVictim >= 0) {
        nudge(S.captureHistory[f.pieceTo][f.currentVictim], bonus);
    }
    for (int i = 0; i < f.captureCount; ++i) {
        int32_t tried = S.capturesTried[ply][i];
        nudge(S.captureHistory[tried >> 3][tried & 7], -bonus);
    }
}

// A move searched without refuting the node, kept for the penalties.
void rememberTried(SearchRecord &S, int ply) {
    Frame &f = S.frames[ply];
    if (f.quiet) {
        if (f.quietCount < TriedCap)
            S.quietsTried[ply][f.quietCount++] = f.currentPacked | f.pieceTo << 16;
    } else if (f.currentVictim >= 0 && f.captureCount < TriedCap) {
        S.capturesTried[ply][f.captureCount++] = f.pieceTo << 3 | f.currentVictim;
    }
}

// Late-move reductions by depth and move number: 0.75 + ln d x ln n / 2.25.
struct ReductionTable {
    int8_t plies[64][64];
};
ReductionTable makeReductionTable() {
    ReductionTable t{};
    for (int d = 1; d < 64; ++d)
        for (int n = 1; n < 64; ++n)
            t.plies[d][n] = static_cast<int8_t>(0.75 + std::log(d) * std::log(n) / 2.25);
    return t;
}
const ReductionTable reductions = makeReductionTable();
int32_t baseReduction(int32_t depth, int32_t moveNumber) {
    return reductions.plies[depth < 63 ? depth : 63][moveNumber < 63 ? moveNumber : 63];
}

// Takes back every move still made on the stack below `ply`.
void unwind(SearchRecord &S, int ply) {
    for (int q = ply - 1; q >= 0; --q) {
        Frame &f = S.frames[q];
        if (f.moveMade) {
            unmakeMove(rootPly() + q, f.current);
            f.moveMade = false;
        }
    }
}

enum Step { EnterNode, TryNextMove, TakeChildValue, ReturnValue, Abandon };

struct Walk {
    SearchRecord &S;
    int ply;
    int32_t value; // the value a returning node hands to its parent
};

// Goes one ply up into the child of the move (or null move) just made, to be
// searched with the window (alpha, beta) to `depth`.
Step descend(Walk &w, int32_t alpha, int32_t beta, int32_t depth, bool inCheck) {
    Frame &c = w.S.frames[w.ply + 1];
    c.alpha = alpha;
    c.beta = beta;
    c.depth = depth;
    c.inCheck = inCheck;
    ++w.ply;
    return EnterNode;
}

// The node's search is over: `value` goes back to its parent.
Step returnValue(Walk &w, int32_t value) {
    w.value = value;
    return ReturnValue;
}

// A node is entered: limits, draws, the mate-distance window, the table, the
// stand-pat and the pruning that may end it at once; then its moves.
Step enterNode(Walk &w) {
    SearchRecord &S = w.S;
    const int ply = w.ply;
    Frame &f = S.frames[ply];
    Ply *p = rootPly() + ply;
    eval::NodeState &s = S.states[ply];
    f.moveMade = false;
    // No limit ends the main thread's first iteration: every search answers
    // with a move it searched (depth 1 takes well under a millisecond).
    if ((S.completedDepth > 0 || S.threadIndex > 0) &&
        (S.nodes >= S.nodeLimit || ((S.nodes & 1023) == 0 && checkpointEndsSearch(S)))) {
        S.aborted = true;
        unwind(S, ply);
        return Abandon;
    }
    ++S.nodes;
    if (ply + 1 > S.seldepth) S.seldepth = ply + 1;
    S.pvLength[ply] = 0;
    (p + 1)->listStart = p->listStart; // no list yet
    bool white = isWhite(p);
    f.key = s.pieceKey ^ keyTables.castling[castlingRights()] ^
            enPassantKey((p - 1)->doublePushSquare, p->side);
    S.keys[S.historyCount + ply] = f.key;
    f.legal = 0;
    f.bestMove = 0;
    f.best = -Infinite;
    f.stage = TryingMoves;
    f.reduction = 0;
    f.nullWindow = false;
    f.quietCount = 0;
    f.captureCount = 0;
    f.pieceTo = -1;
    S.killers[ply + 2][0] = S.killers[ply + 2][1] = 0; // the grandchildren start afresh

    // --- Draws, the ply limit, the mate-distance window.
    if (ply > 0) {
        if (isDrawn(S, ply, s, f)) return returnValue(w, 0);
        if (ply >= MaxPly) return returnValue(w, eval::evaluate(s, white, &S.pawnCache));
        int32_t a = f.alpha > -MateScore + ply ? f.alpha : -MateScore + ply;
        int32_t b = f.beta < MateScore - ply - 1 ? f.beta : MateScore - ply - 1;
        if (a >= b) return returnValue(w, a);
        f.alpha = a;
        f.beta = b;
    }
    if (f.inCheck) f.depth = f.depth > 0 ? f.depth + 1 : 1; // check extension
    f.quiescence = f.depth <= 0;
    if (f.quiescence) f.depth = 0;
    f.pv = f.beta - f.alpha > 1;
    f.originalAlpha = f.alpha;

    // --- The table: a cut-off at a non-PV node, the move to try first, the
    // static evaluation.
    f.tableMove = 0;
    TableEntry e;
    bool hit = probeTable(f.key, e);
    int32_t tableValue = hit ? valueFromTable(e.value, ply) : 0;
    if (hit) {
        f.tableMove = e.move;
        if (ply > 0 && !f.pv && e.depth >= f.depth &&
            (e.bound == ExactBound || (e.bound == LowerBound && tableValue >= f.beta) ||
             (e.bound == UpperBound && tableValue <= f.alpha)))
            return returnValue(w, tableValue);
    }
    f.staticEval = f.inCheck ? -Infinite : hit ? e.eval : eval::evaluate(s, white, &S.pawnCache);
    f.eval = f.staticEval;
    if (hit && !f.inCheck && tableValue > -MateBound && tableValue < MateBound &&
        (e.bound & (tableValue > f.eval ? LowerBound : UpperBound)))
        f.eval = tableValue;
    if (f.inCheck) {
        f.improving = false;
    } else if (ply >= 2 && S.frames[ply - 2].staticEval != -Infinite) {
        f.improving = f.staticEval > S.frames[ply - 2].staticEval;
    } else if (ply >= 4 && S.frames[ply - 4].staticEval != -Infinite) {
        f.improving = f.staticEval > S.frames[ply - 4].staticEval;
    } else {
        f.improving = true;
    }

    // --- Quiescence: the side to move may stand pat.
    if (f.quiescence && !f.inCheck) {
        if (f.eval >= f.beta) return returnValue(w, f.eval);
        if (f.eval > f.alpha) f.alpha = f.eval;
        f.best = f.eval;
    } else if (ply > 0 && !f.pv && !f.inCheck) {
        // --- Reverse futility: far enough above beta not far from the horizon.
        if (f.depth <= 8 && f.eval - 75 * (f.depth - (f.improving ? 1 : 0)) >= f.beta &&
            f.eval < MateBound && f.beta > -MateBound)
            return returnValue(w, f.eval);
        // --- Null move: let the opponent move twice; if that still fails
        // high, so would a real move (not with king and pawns alone:
        // zugzwang). The further above beta, the shallower the check.
        if (f.depth >= 3 && f.eval >= f.beta && f.staticEval >= f.beta - 20 * f.depth + 160 &&
            eval::hasPieces(s, white) && S.frames[ply - 1].stage != TryingNullMove &&
            f.beta > -MateBound) {
            int32_t over = (f.eval - f.beta) / 200;
            int32_t r = 3 + f.depth / 3 + (over < 3 ? over : 3);
            p->currentMove = nullptr;
            p->doublePushSquare = nullptr;
            eval::NodeState &child = S.states[ply + 1];
            child = s;
            child.pieceKey ^= keyTables.blackToMove;
            child.halfmove = 0; // no repetition reaches across a null move
            f.stage = TryingNullMove;
            return descend(w, -f.beta, -f.beta + 1, f.depth - r, false);
        }
    }
    // --- Internal iterative reduction: no move from the table, a little less deep.
    if (!f.quiescence && f.tableMove == 0 && f.depth >= 4) --f.depth;
    orderMoves(S, ply);
    return TryNextMove;
}

// The next move of the node is made and its child entered, or, with no move
// left, the node's value is stored and returned.
Step tryNextMove(Walk &w) {
    SearchRecord &S = w.S;
    const int ply = w.ply;
    Frame &f = S.frames[ply];
    Ply *p = rootPly() + ply;
    for (;;) {
        int32_t order = 0;
        Move *m = nextMove(S, ply, order);
        if (!m) {
            int32_t v;
            if (f.legal == 0 && !f.quiescence)
                v = f.inCheck ? -MateScore + ply : 0; // mated, or stalemate
            else if (f.legal == 0 && f.inCheck)
                v = -MateScore + ply;
            else
                v = f.best;
            storeInTable(f.key, valueToTable(v, ply), f.bestMove, f.depth,
                         v > f.originalAlpha ? ExactBound : UpperBound, f.staticEval);
            return returnValue(w, v);
        }
        Square *from = m->mover->square;
        Square *to = from + m->delta;
        bool capture = to->piece != nullptr || m->kind == EnPassant;
        bool promotion = isPromotion(m->kind);
        bool quiet = !capture && !promotion;
        PackedMove packed = packMove(m, p);
        if (ply == 0 && !rootMoveAllowed(S, packed)) continue;
        int victim = capture ? (m->kind == EnPassant ? PawnKind : pieceKindOf(to->code)) : -1;
        if (f.quiescence && !f.inCheck) {
            // Captures that lose material by the exchange are not tried, nor
            // those that cannot lift the score near alpha.
            if (order < 0) {
                // Only losing captures are left.
                f.cursor = listEnd(p);
                continue;
            }
            if (!promotion && f.staticEval + CaptureValue[victim] + 200 <= f.alpha) continue;
        }
        int pieceTo = pieceIndexOf(from->code) * 64 + packedTo(packed);
        bool mayPrune = !f.quiescence && ply > 0 && f.legal > 0 && f.best > -MateBound;
        int32_t lmrDepth = f.depth - 1 - baseReduction(f.depth, f.legal + 1);
        if (lmrDepth < 0) lmrDepth = 0;
        int32_t historyScore = quiet ? quietScore(S, ply, isWhite(p), packed, pieceTo) : 0;
        // Moves that lose too much material by the exchange, near the
        // horizon: captures at once, quiet moves unless they give check.
        if (mayPrune && !quiet && f.depth <= 6 && order < KillerScore &&
            !exchangeAtLeast(m, p, -100 * f.depth))
            continue;
        // The quiet move's pruning rules, all but "gives check" known before
        // it is made; its exchange is counted only when nothing cheaper
        // already prunes it.
        bool lateMove = false, cheapPrune = false, losingQuiet = false;
        if (mayPrune && quiet && !f.inCheck) {
            int32_t limit = (3 + f.depth * f.depth) / (f.improving ? 1 : 2);
            lateMove = f.depth <= 8 && f.legal + 1 > limit;
            cheapPrune = lateMove ||
                         (lmrDepth <= 8 && f.staticEval + 100 + 120 * lmrDepth <= f.alpha) ||
                         (lmrDepth < 4 && historyScore < -3000 * f.depth);
            losingQuiet =
                !cheapPrune && lmrDepth <= 8 && !exchangeAtLeast(m, p, -30 * lmrDepth * lmrDepth);
        }
        eval::stateAfterMove(S.states[ply], S.states[ply + 1], m, p);
        makeMove(m, p, 0);
        if (leftKingAttacked(p)) {
            unmakeMove(p, m);
            continue;
        }
        ++f.legal;
        f.moveMade = true;
        f.current = m;
        f.currentPacked = packed;
        f.quiet = quiet;
        f.pieceTo = pieceTo;
        f.currentVictim = victim;
        f.childInCheck = isInCheck(p + 1);
        if (ply == 0 && S.hook) reportCurrentMove(S, packed, f.legal);
        // A quiet move that gives no check is dropped near the horizon when it
        // comes late (move-count pruning), cannot bring the score to alpha
        // (futility), is one the histories call bad, or loses material.
        if ((cheapPrune || losingQuiet) && !f.childInCheck) {
            unmakeMove(p, m);
            f.moveMade = false; // it still counts in the move number
            // Past the count, no quiet move is tried here (told apart on
            // the node's own board, with the move taken back).
            if (lateMove) skipQuietMoves(S, ply);
            continue;
        }
        int32_t newDepth = f.depth - 1;
        int32_t r = 0;
        if (!f.quiescence && f.depth >= 3 && f.legal > 1 + (f.pv ? 1 : 0) && quiet &&
            !f.childInCheck) {
            r = baseReduction(f.depth, f.legal);
            if (!f.pv) ++r;
            if (!f.improving) ++r;
            if (f.tableCapture) ++r;
            if (order >= KillerScore) --r; // killers and the counter move
            if (quiet) r -= historyScore / 8192;
            if (r > newDepth - 1) r = newDepth - 1;
            if (r < 0) r = 0;
        }
        f.reduction = r;
        if (f.legal == 1 || f.quiescence) {
            f.nullWindow = false;
            return descend(w, -f.beta, -f.alpha, newDepth - r, f.childInCheck);
        }
        f.nullWindow = f.pv;
        return descend(w, -f.alpha - 1, -f.alpha, newDepth - r, f.childInCheck);
    }
}

// A child's value comes back: after the null move a cut-off or the real moves;
// after a reduced or null-window search that beat alpha, the same move again
// with the full depth or window; otherwise the move is taken back and its
// value compared with the best so far.
Step takeChildValue(Walk &w) {
    SearchRecord &S = w.S;
    const int ply = w.ply;
    Frame &f = S.frames[ply];
    Ply *p = rootPly() + ply;
    int32_t v = -w.value;
    if (f.stage == TryingNullMove) {
        f.stage = TryingMoves;
        if (v >= f.beta) return returnValue(w, v >= MateBound ? f.beta : v);
        if (!f.quiescence && f.tableMove == 0 && f.depth >= 4) --f.depth;
        orderMoves(S, ply);
        return TryNextMove;
    }
    if (f.reduction > 0 && v > f.alpha) {
        // The reduced search beat alpha: search it again at full depth.
        f.reduction = 0;
        return descend(w, -f.alpha - 1, -f.alpha, f.depth - 1, f.childInCheck);
    }
    if (f.nullWindow && v > f.alpha && v < f.beta) {
        // Better than the principal variation: search it with the full window.
        f.nullWindow = false;
        return descend(w, -f.beta, -f.alpha, f.depth - 1, f.childInCheck);
    }
    unmakeMove(p, f.current);
    f.moveMade = false;
    if (v > f.best) {
        f.best = v;
        if (v > f.alpha) {
            f.bestMove = f.currentPacked;
            if (f.pv) {
                S.pv[ply][0] = f.currentPacked;
                int32_t n = S.pvLength[ply + 1];
                if (n > MaxPly - ply) n = MaxPly - ply;
                for (int32_t i = 0; i < n; ++i) S.pv[ply][i + 1] = S.pv[ply + 1][i];
                S.pvLength[ply] = n + 1;
            }
            if (v >= f.beta) {
                if (!f.quiescence) rememberBestMove(S, ply, f.depth);
                storeInTable(f.key, valueToTable(v, ply), f.bestMove, f.depth, LowerBound,
                             f.staticEval);
                return returnValue(w, v);
            }
            f.alpha = v;
        }
    }
    if (!f.quiescence) rememberTried(S, ply);
    return TryNextMove;
}

} // namespace

// Whether the root move may be searched: one of "searchmoves" when they were
// given, and not the first move of a line this iteration already found.
bool rootMoveAllowed(const SearchRecord &S, PackedMove move) {
    for (int32_t i = 0; i < S.rootExcludedCount; ++i)
        if (S.rootExcluded[i] == move) return false;
    if (S.limits.rootMoveCount == 0) return true;
    for (int32_t i = 0; i < S.limits.rootMoveCount; ++i)
        if (S.limits.rootMoves[i] == move) return true;
    return false;
}

// Killers, counter moves and histories back to nothing.
void forgetLearning(SearchRecord &S) {
    std::memset(S.killers, 0, sizeof S.killers);
    std::memset(S.history, 0, sizeof S.history);
    std::memset(S.captureHistory, 0, sizeof S.captureHistory);
    std::memset(S.continuation, 0, sizeof S.continuation);
    std::memset(S.counterMoves, 0, sizeof S.counterMoves);
}

// One search of the tree from the root with the window (alpha, beta) to
// `depth` plies: the root's value, or 0 with S.aborted set when a limit cut
// it short (the board is then back at the root).
int32_t searchTree(SearchRecord &S, int32_t alpha, int32_t beta, int32_t depth) {
    Frame &root = S.frames[0];
    root.alpha = alpha;
    root.beta = beta;
    root.depth = depth;
    root.inCheck = isInCheck(rootPly());
    // No line yet: should a limit end this search at the root's entry, the
    // line the last search left here must not pass for this one's.
    S.pvLength[0] = 0;
    Walk w{S, 0, 0};
    Step step = EnterNode;
    for (;;) {
        switch (step) {
        case EnterNode:
            step = enterNode(w);
            break;
        case TryNextMove:
            step = tryNextMove(w);
            break;
        case TakeChildValue:
            step = takeChildValue(w);
            break;
        case ReturnValue:
            if (w.ply == 0) return w.value;
            --w.ply;
            step = TakeChildValue;
            break;
        case Abandon:
            return 0;
        }
    }
}

} // namespace brevola::engine
