#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "position/position_image.h"
#include "position/setup.h"
#include "eval/evaluate.h"
#include "search/move_order.h"
#include "search/search_record.h"
#include "search/see.h"
#include "search/transposition_table.h"

namespace brevola::engine {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t CaptureValue[7] = {0, 1000, 500, 330, 320, 100, 0};

int32_t elapsedSince(Clock::time_point start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (ms < 1) return 1;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// ---------------------------------------------------------------------------
// Limits, read every 1,024 nodes and between iterations.

bool stopSignalled(const SearchRecord &S) {
    if (S.limits.stop && S.limits.stop->load(std::memory_order_relaxed)) return true;
    return S.team && S.threadIndex > 0 && S.team->helpersStop.load(std::memory_order_relaxed);
}

// The nodes of every thread of the search: this thread's exact count and the
// others' as they last shared them.
uint64_t teamNodes(const SearchRecord &S) {
    if (!S.team) return S.nodes;
    uint64_t total = S.nodes;
    for (const auto &other : S.team->records)
        if (other.get() != &S) total += other->sharedNodes.load(std::memory_order_relaxed);
    return total;
}

bool ponderingNow(const SearchRecord &S) {
    return S.limits.pondering && S.limits.pondering->load(std::memory_order_relaxed);
}
int32_t timeShift(const SearchRecord &S) {
    return S.limits.timeShiftMs ? S.limits.timeShiftMs->load(std::memory_order_relaxed) : 0;
}

// True once this thread must stop: a stop request, the main thread's hard
// limit, or (with helpers) the nodes of all threads spent.
bool checkpointEndsSearch(SearchRecord &S) {
    S.sharedNodes.store(S.nodes, std::memory_order_relaxed);
    if (stopSignalled(S)) return true;
    if (S.team && S.limits.nodes && teamNodes(S) >= S.limits.nodes) return true;
    if (S.limits.hardMs == NoTimeLimit || ponderingNow(S)) return false;
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - S.limits.start)
            .count();
    return elapsed - timeShift(S) >= S.limits.hardMs;
}

// ---------------------------------------------------------------------------
// Draws and move ordering.

// Draw by the fifty-move rule, by insufficient material, or by repetition
// since the last irreversible move: a position that stood on the search path
// before (from the root on) is scored as a draw at once, since the side that
// could repeat it could go on repeating; one from the game before the root
// only at its third occurrence.
bool isDrawn(const SearchRecord &S, int ply, const eval::NodeState &s, const Frame &f) {
    if (s.halfmove >= 100 && !f.inCheck) return true;
    if (eval::isInsufficientMaterial(s)) return true;
    int index = S.historyCount + ply;
    int earlier = 0;
    for (int back = 4; back <= s.halfmove && index - back >= 0; back += 2) {
        if (S.keys[index - back] != f.key) continue;
        if (index - back >= S.historyCount || ++earlier == 2) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Reports of the main thread.

Report reportBase(const SearchRecord &S, ReportKind kind, int32_t depth, int32_t score) {
    Report r{};
    r.kind = kind;
    r.multipv = 1;
    r.bound = ExactBound;
    r.depth = depth;
    r.seldepth = S.seldepth;
    r.score = score;
    r.nodes = teamNodes(S);
    r.timeMs = elapsedSince(S.limits.start);
    r.hashfull = hashfullPermille();
    return r;
}

// A line of a completed iteration (the last completed one again, `final`,
// when the search was cut short).
void sendLine(const SearchRecord &S, int32_t multipv, const PackedMove *pv, int32_t length,
              int32_t depth, int32_t score, bool final) {
    if (!S.hook) return;
    Report r = reportBase(S, IterationLine, depth, score);
    r.multipv = multipv;
    r.pv = pv;
    r.pvLength = length;
    r.final = final;
    S.hook(r);
}

constexpr int32_t QuietReportsMs = 1000; // no bound or current-move reports before

// The root's search fell outside its window: the line so far with its bound.
void sendWindowBound(const SearchRecord &S, int32_t depth, int32_t score, Bound bound) {
    if (!S.hook || elapsedSince(S.limits.start) < QuietReportsMs) return;
    Report r = reportBase(S, WindowBound, depth, score);
    r.bound = bound;
    r.multipv = S.rootExcludedCount + 1;
    r.pv = S.pv[0];
    r.pvLength = S.pvLength[0];
    S.hook(r);
}

void reportCurrentMove(const SearchRecord &S, PackedMove move, int32_t number) {
    if (elapsedSince(S.limits.start) < QuietReportsMs) return;
    Report r = reportBase(S, CurrentMove, S.frames[0].depth, 0);
    r.move = move;
    r.moveNumber = number + S.rootExcludedCount;
    S.hook(r);
}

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

// ---------------------------------------------------------------------------
// Learning from cut-offs: killers, counter moves and the histories.

// The reward of a move that refuted a node searched to `depth`.
int32_t historyBonus(int32_t depth) {
    int32_t bonus = (12 * depth + 282) * depth - 349;
    return bonus < 0 ? 0 : bonus > 1594 ? 1594 : bonus;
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

// ---------------------------------------------------------------------------
// The walk of one tree on the explicit stack. Each step looks at the frame
// of the current ply and names the step that follows: a node is entered, its
// moves are tried one by one, each child's value is taken back, and a node's
// value is returned to its parent.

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
    if (S.nodes >= S.nodeLimit || ((S.nodes & 1023) == 0 && checkpointEndsSearch(S))) {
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
            losingQuiet = !cheapPrune && lmrDepth <= 8 &&
                          !exchangeAtLeast(m, p, -30 * lmrDepth * lmrDepth);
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

// One search of the tree from the root with the window (alpha, beta) to
// `depth` plies: the root's value, or 0 with S.aborted set when a limit cut
// it short (the board is then back at the root).
int32_t searchTree(SearchRecord &S, int32_t alpha, int32_t beta, int32_t depth) {
    Frame &root = S.frames[0];
    root.alpha = alpha;
    root.beta = beta;
    root.depth = depth;
    root.inCheck = isInCheck(rootPly());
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

// ---------------------------------------------------------------------------
// Iterative deepening.

int32_t mateDistanceMoves(int32_t score) { // moves to the mate, > 0 given, < 0 suffered
    if (score >= MateBound) return (MateScore - score + 1) / 2;
    if (score <= -MateBound) return -(MateScore + score) / 2;
    return 0;
}

// How long the main thread goes on, on a clock: the soft limit stretched
// while the best move keeps changing or the score falls, shortened while the
// best move stands, never past the hard limit.
struct TimeStretch {
    PackedMove lastBest = 0;
    int32_t lastScore = 0;
    int32_t changes = 0;   // best-move changes, each worth 100, halved every iteration
    int32_t stableFor = 0; // iterations since the best move last changed
};

int32_t stretchedSoftLimit(TimeStretch &t, const Limits &limits, int32_t depth,
                           const Result &result) {
    t.changes /= 2;
    if (depth > 1 && result.bestMove != t.lastBest) {
        t.changes += 100;
        t.stableFor = 0;
    } else {
        ++t.stableFor;
    }
    int32_t drop = depth > 1 ? t.lastScore - result.score : 0;
    t.lastBest = result.bestMove;
    t.lastScore = result.score;
    if (limits.softMs >= limits.hardMs) return limits.softMs; // movetime: all of it
    int32_t percent = 100 + t.changes;
    if (drop > 25) percent += drop > 75 ? 60 : 30;
    if (t.stableFor >= 5) percent -= 35;
    percent = percent < 50 ? 50 : percent > 250 ? 250 : percent;
    int64_t soft = static_cast<int64_t>(limits.softMs) * percent / 100;
    return static_cast<int32_t>(soft < limits.hardMs ? soft : limits.hardMs);
}

// Helper threads stagger their depths: helper i leaves out the depths d with
// ((d + SkipPhase[i]) / SkipSize[i]) odd, so that neighbours search different
// depths at the same time.
constexpr int SkipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SkipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
bool skipsDepth(const SearchRecord &S, int32_t depth) {
    if (S.threadIndex == 0) return false;
    int i = (S.threadIndex - 1) % 20;
    return ((depth + SkipPhase[i]) / SkipSize[i]) % 2 != 0;
}

// What a search begins with in its own record: the limits, no nodes yet,
// no killers; the histories go on from the last search.
void beginSearch(SearchRecord &S, const Limits &limits) {
    S.limits = limits;
    S.nodeLimit = limits.nodes ? limits.nodes : UINT64_MAX;
    S.nodes = 0;
    S.sharedNodes.store(0, std::memory_order_relaxed);
    S.seldepth = 0;
    S.aborted = false;
    S.lastPvLength = 0;
    S.completedDepth = 0;
    S.completedScore = 0;
    S.hook = nullptr;
    S.rootExcludedCount = 0;
    S.rootMovesAllowed = 1;
    if (S.limits.multiPv < 1) S.limits.multiPv = 1;
    S.reportedLines = S.limits.multiPv;
    if (S.limits.skill < MaxSkill && S.limits.multiPv < WeakLines) S.limits.multiPv = WeakLines;
    if (S.limits.multiPv > MaxMultiPv) S.limits.multiPv = MaxMultiPv;
    std::memset(S.killers, 0, sizeof S.killers);
    S.states[0] = eval::stateOfBoard(historyToMove()->side, S.rootHalfmove);
    S.frames[0].stage = TryingMoves;
}

// Killers, counter moves and histories back to nothing.
void forgetLearning(SearchRecord &S) {
    std::memset(S.killers, 0, sizeof S.killers);
    std::memset(S.history, 0, sizeof S.history);
    std::memset(S.captureHistory, 0, sizeof S.captureHistory);
    std::memset(S.continuation, 0, sizeof S.continuation);
    std::memset(S.counterMoves, 0, sizeof S.counterMoves);
}

// The first legal root move the search may play, 0 with none; counts them.
// Root moves to search of which none is legal count as none given.
PackedMove firstLegalMove(SearchRecord &S) {
    generateMoves(rootPly());
    PackedMove first = 0;
    for (int pass = 0; pass < 2 && !first; ++pass) {
        if (pass == 1) S.limits.rootMoveCount = 0;
        S.rootMovesAllowed = 0;
        for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m) {
            if (!isLegalMove(rootPly(), m)) continue;
            PackedMove move = packMove(m, rootPly());
            if (!rootMoveAllowed(S, move)) continue;
            if (!first) first = move;
            ++S.rootMovesAllowed;
        }
    }
    return first;
}

// One iteration's search of the root for the line after those found
// already, in an aspiration window around the line's last score (from depth
// 5 on), widened on the side it fails until the score falls inside.
int32_t searchLine(SearchRecord &S, int32_t depth, int32_t previous) {
    int32_t delta = 25;
    int32_t alpha = -Infinite, beta = Infinite;
    if (depth >= 5) {
        alpha = previous - delta > -Infinite ? previous - delta : -Infinite;
        beta = previous + delta < Infinite ? previous + delta : Infinite;
    }
    for (;;) {
        int32_t score = searchTree(S, alpha, beta, depth);
        if (S.aborted) return score;
        if (score <= alpha && alpha > -Infinite) {
            sendWindowBound(S, depth, score, UpperBound);
            beta = (alpha + beta) / 2;
            alpha = score - delta > -Infinite ? score - delta : -Infinite;
        } else if (score >= beta && beta < Infinite) {
            sendWindowBound(S, depth, score, LowerBound);
            beta = score + delta < Infinite ? score + delta : Infinite;
        } else {
            return score;
        }
        delta *= 2;
        if (delta > 800) {
            alpha = -Infinite;
            beta = Infinite;
        }
    }
}

// Iterative deepening of one thread on its board, set up at the root; the
// main thread (or a thread alone) reports, keeps to the soft limit and finds
// as many lines as MultiPV asks.
Result deepen(SearchRecord &S, Result result) {
    const Limits &limits = S.limits;
    bool main = S.threadIndex == 0;
    int32_t maxDepth = limits.depth > 0 && limits.depth < MaxPly ? limits.depth : MaxPly;
    int32_t lineCount = main ? limits.multiPv : 1;
    if (lineCount > S.rootMovesAllowed) lineCount = S.rootMovesAllowed;
    if (lineCount < 1) lineCount = 1;
    S.lineCount = lineCount;
    int32_t previous[MaxMultiPv] = {};
    TimeStretch stretch;
    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        if (skipsDepth(S, depth)) continue;
        S.seldepth = 0;
        int32_t found = 0;
        for (; found < lineCount; ++found) {
            S.rootExcludedCount = found;
            int32_t score = searchLine(S, depth, previous[found]);
            if (S.aborted) break;
            SearchRecord::Line &line = S.found[found];
            line.length = S.pvLength[0];
            line.score = score;
            std::memcpy(line.pv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
            S.rootExcluded[found] = S.pv[0][0];
        }
        S.rootExcludedCount = 0;
        if (S.aborted) {
            // A move that beat the window in the unfinished iteration is
            // still the better choice.
            if (found == 0 && S.pvLength[0] > 0 && result.depth > 0) {
                result.bestMove = S.pv[0][0];
                if (S.pv[0][0] != S.lastPv[0]) {
                    S.lastPvLength = S.pvLength[0];
                    std::memcpy(S.lastPv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
                }
            }
            break;
        }
        // The lines best first (a later line may have come out better).
        std::copy(S.found, S.found + lineCount, S.lines);
        std::stable_sort(S.lines, S.lines + lineCount,
                         [](const SearchRecord::Line &x, const SearchRecord::Line &y) {
                             return x.score > y.score;
                         });
        for (int32_t k = 0; k < lineCount; ++k) previous[k] = S.lines[k].score;
        const SearchRecord::Line &best = S.lines[0];
        result.score = best.score;
        result.depth = depth;
        result.bestMove = best.pv[0];
        S.completedDepth = depth;
        S.completedScore = best.score;
        S.lastPvLength = best.length;
        std::memcpy(S.lastPv, best.pv, sizeof(PackedMove) * best.length);
        if (!main) {
            if (stopSignalled(S)) break;
            continue;
        }
        for (int32_t k = 0; k < lineCount && k < S.reportedLines; ++k)
            sendLine(S, k + 1, S.lines[k].pv, S.lines[k].length, depth, S.lines[k].score, false);
        if (limits.mateMoves > 0 && best.score >= MateBound &&
            mateDistanceMoves(best.score) <= limits.mateMoves)
            break;
        int32_t soft = stretchedSoftLimit(stretch, limits, depth, result);
        if (limits.softMs != NoTimeLimit && !ponderingNow(S) &&
            elapsedSince(limits.start) - timeShift(S) >= soft)
            break;
        if (stopSignalled(S)) break;
    }
    if (main && S.aborted && result.depth > 0)
        sendLine(S, 1, S.lastPv, S.lastPvLength, result.depth, result.score, true);
    S.sharedNodes.store(S.nodes, std::memory_order_relaxed);
    return result;
}

// Below full strength: one of the lines of the last iteration, each line's
// score raised by a random part of the error the skill allows and by a
// fixed part that favours the weaker lines the more, the lower the skill
// (so a weak player misses what a strong one sees, but never plays at
// random among all moves, nor a line that loses more than 40 cp plus 20 cp
// for each step below full skill: a free queen is always taken).
void chooseWeakerLine(const SearchRecord &S, Result &result) {
    if (S.limits.skill >= MaxSkill || result.depth == 0 || S.lineCount < 2) return;
    int32_t skill = S.limits.skill < 0 ? 0 : S.limits.skill;
    int32_t weakness = 120 - 2 * skill;
    int32_t maxLoss = 40 + 20 * (MaxSkill - skill);
    int32_t top = S.lines[0].score;
    int32_t spread = top - S.lines[S.lineCount - 1].score;
    if (spread > 100) spread = 100;
    uint64_t x = S.limits.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    int32_t bestValue = INT32_MIN;
    for (int32_t k = 0; k < S.lineCount; ++k) {
        const SearchRecord::Line &line = S.lines[k];
        // No line that loses more than the skill could overlook.
        if (line.length == 0 || line.score <= -MateBound || top - line.score > maxLoss) continue;
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        int32_t random = static_cast<int32_t>((x * 0x2545F4914F6CDD1Dull) >> 33) % weakness;
        int32_t value = line.score + (weakness * (top - line.score) + spread * random) / 128;
        if (value > bestValue) {
            bestValue = value;
            result.bestMove = line.pv[0];
            result.score = line.score;
            result.ponderMove = line.length >= 2 ? line.pv[1] : 0;
        }
    }
}

// The main thread's (or a lone thread's) start: the table, the position on
// its board set up, a new age, its record begun; the first legal move stands
// in should no iteration complete (0 with none).
Result beginMainSearch(SearchRecord &S, SearchTeam *team, const Limits &limits, ReportHook report) {
    if (tableSizeMiB() == 0) resizeTable(DefaultHashMiB);
    setUpPosition();
    ageTable();
    S.threadIndex = 0;
    S.team = team;
    beginSearch(S, limits);
    S.hook = report;
    return Result{firstLegalMove(S), 0, 0, 0, 0};
}

// A helper thread: the team's root position on this thread's board, then the
// same deepening as the main thread's, without reports, until told to stop.
void runHelper(SearchTeam *team, int index, Limits limits) {
    SearchRecord &S = *team->records[static_cast<std::size_t>(index)];
    adoptImage(team->root);
    setUpPosition();
    limits.softMs = NoTimeLimit;
    limits.hardMs = NoTimeLimit;
    beginSearch(S, limits);
    deepen(S, Result{0, 0, 0, 0, 0}); // its result is read from its record
}

} // namespace

PackedMove packMove(const Move *move, const Ply *ply) {
    const Square *from = move->mover->square;
    const Square *to = from + move->delta;
    if (move->kind == EnPassant) to += ply->pawnStep;
    int promotion = 0;
    if (isPromotion(move->kind)) {
        MoveKind k = move->kind;
        promotion = (k & QueenBits) ? 4 : (k & StraightBits) ? 3 : (k & DiagonalBits) ? 2 : 1;
    }
    return static_cast<PackedMove>(sq64(from) | sq64(to) << 6 | promotion << 12);
}

void packedMoveText(PackedMove move, char *text) {
    int from = packedFrom(move), to = packedTo(move), promotion = move >> 12;
    text[0] = static_cast<char>('a' + from % 8);
    text[1] = static_cast<char>('1' + from / 8);
    text[2] = static_cast<char>('a' + to % 8);
    text[3] = static_cast<char>('1' + to / 8);
    text[4] = promotion ? " nbrq"[promotion] : '\0';
    text[5] = '\0';
}

void setGameHistory(SearchRecord &S, const uint64_t *keys, int32_t count, int32_t halfmove) {
    if (count > HistoryCap) {
        keys += count - HistoryCap;
        count = HistoryCap;
    }
    if (count < 0) count = 0;
    if (count > 0) std::memcpy(S.keys, keys, sizeof(uint64_t) * static_cast<std::size_t>(count));
    S.historyCount = count;
    S.rootHalfmove = halfmove < 0 ? 0 : halfmove;
}

void newSearchGame(SearchRecord &S) {
    if (tableSizeMiB() == 0)
        resizeTable(DefaultHashMiB);
    else
        clearTable();
    forgetLearning(S);
}

Result think(SearchRecord &S, const Limits &limits, ReportHook report) {
    Result result = beginMainSearch(S, nullptr, limits, report);
    if (!result.bestMove) return result;
    result = deepen(S, result);
    result.nodes = S.nodes;
    result.ponderMove = S.lastPvLength >= 2 && S.lastPv[0] == result.bestMove ? S.lastPv[1] : 0;
    chooseWeakerLine(S, result);
    return result;
}

void resizeTeam(SearchTeam &team, int threads) {
    if (threads < 1) threads = 1;
    if (threads > MaxThreads) threads = MaxThreads;
    auto count = static_cast<std::size_t>(threads);
    while (team.records.size() > count) team.records.pop_back();
    while (team.records.size() < count) {
        team.records.push_back(std::make_unique<SearchRecord>());
        SearchRecord &added = *team.records.back();
        forgetLearning(added);
        added.historyCount = 0;
        added.rootHalfmove = 0;
    }
}

int teamSize(const SearchTeam &team) { return static_cast<int>(team.records.size()); }

void setGameHistory(SearchTeam &team, const uint64_t *keys, int32_t count, int32_t halfmove) {
    for (auto &record : team.records) setGameHistory(*record, keys, count, halfmove);
}

void newSearchGame(SearchTeam &team) {
    for (auto &record : team.records) newSearchGame(*record);
}

Result think(SearchTeam &team, const Limits &limits, ReportHook report) {
    if (team.records.empty()) resizeTeam(team, 1);
    SearchRecord &S = *team.records[0];
    if (team.records.size() == 1) return think(S, limits, report);

    Result result = beginMainSearch(S, &team, limits, report);
    if (!result.bestMove) return result;

    // The helpers start from the main thread's position, as it stands now.
    takeImage(team.root);
    team.helpersStop.store(false);
    int helperCount = teamSize(team) - 1;
    for (int i = 1; i <= helperCount; ++i) {
        SearchRecord &helper = *team.records[static_cast<std::size_t>(i)];
        helper.threadIndex = i;
        helper.team = &team;
        helper.sharedNodes.store(0, std::memory_order_relaxed);
    }
    std::thread helpers[MaxThreads];
    for (int i = 1; i <= helperCount; ++i) helpers[i] = std::thread(runHelper, &team, i, limits);

    result = deepen(S, result);

    team.helpersStop.store(true);
    for (int i = 1; i <= helperCount; ++i) helpers[i].join();
    // A helper that completed a deeper iteration with a better score speaks
    // for the team.
    const SearchRecord *chosen = &S;
    for (int i = 1; i <= helperCount; ++i) {
        const SearchRecord &h = *team.records[static_cast<std::size_t>(i)];
        if (h.completedDepth > chosen->completedDepth && h.completedScore > result.score &&
            h.lastPvLength > 0 && result.depth > 0 && S.limits.multiPv == 1)
            chosen = &h;
    }
    if (chosen != &S) {
        result.bestMove = chosen->lastPv[0];
        result.score = chosen->completedScore;
        result.depth = chosen->completedDepth;
        S.lastPvLength = chosen->lastPvLength;
        std::memcpy(S.lastPv, chosen->lastPv, sizeof(PackedMove) * chosen->lastPvLength);
        sendLine(S, 1, S.lastPv, S.lastPvLength, result.depth, result.score, true);
    }
    result.nodes = teamNodes(S);
    result.ponderMove = S.lastPvLength >= 2 && S.lastPv[0] == result.bestMove ? S.lastPv[1] : 0;
    chooseWeakerLine(S, result);
    return result;
}

} // namespace brevola::engine
