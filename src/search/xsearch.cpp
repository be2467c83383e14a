#include "search/xsearch.h"

#include <cstring>

#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "position/setup.h"
#include "search/evaluate.h"
#include "search/keys.h"
#include "search/search.h"
#include "search/xtable.h"

namespace brevola::xs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MaxPly = MaxSearchPly;
constexpr int HistoryCap = 512;
constexpr int32_t Tried = INT32_MIN; // ordering score of a move tried or left out

// One node of the explicit stack: the window and depth its parent gave it,
// what it found so far and the move it is trying.
enum Stage : uint8_t { TryingMoves, TryingNullMove };
struct Frame {
    int32_t alpha;
    int32_t beta;
    int32_t depth;
    int32_t originalAlpha;
    int32_t best;
    int32_t staticEval;
    int32_t legal;     // legal moves tried so far
    int32_t reduction; // plies the current move's search was reduced by
    uint64_t key;
    Move *current; // the move made here, while moveMade
    PackedMove currentPacked;
    PackedMove bestMove;
    PackedMove tableMove;
    Stage stage;
    bool inCheck;
    bool pv;
    bool quiescence;
    bool moveMade;
    bool nullWindow; // the current move was searched with a null window at a PV node
    bool quiet;      // the current move neither captures nor promotes
    bool childInCheck;
};

struct SearchState {
    Frame frames[MaxPly + 2];
    NodeState states[MaxPly + 2];
    // Keys of the game's positions before the root, then one per ply.
    uint64_t keys[HistoryCap + MaxPly + 2];
    int32_t historyCount;
    int32_t rootHalfmove;
    int32_t order[MoveStackSize + MoveStackSlack];
    PackedMove killers[MaxPly + 2][2];
    int32_t history[2][64][64];
    PackedMove pv[MaxPly + 2][MaxPly + 2];
    int32_t pvLength[MaxPly + 2];
    PackedMove lastPv[MaxPly + 2];
    int32_t lastPvLength;
    // This search's limits and counters.
    Limits limits;
    uint64_t nodeLimit;
    uint64_t nodes;
    int32_t seldepth;
    bool aborted;
};
SearchState S;

constexpr int32_t VictimOrder[7] = {6, 5, 4, 3, 2, 1, 0}; // king .. pawn, none
constexpr int32_t CaptureValue[7] = {0, 1000, 500, 330, 320, 100, 0};

inline int packedFrom(PackedMove m) { return m & 63; }
inline int packedTo(PackedMove m) { return (m >> 6) & 63; }
inline bool isWhite(const Ply *p) { return (p->side & WhiteColourBit) != 0; }

bool timeIsUp() {
    if (stopRequested.load(std::memory_order_relaxed)) return true;
    if (S.limits.hardMs == NoTimeLimit) return false;
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - S.limits.start)
            .count();
    return elapsed >= S.limits.hardMs;
}

int32_t elapsedSince(Clock::time_point start) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (ms < 1) return 1;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

// Draw by the fifty-move rule, by insufficient material, or by repetition
// since the last irreversible move: a position that stood on the search path
// before (from the root on) is scored as a draw at once, since the side that
// could repeat it could go on repeating; one from the game before the root
// only at its third occurrence.
bool isDrawn(int ply, const NodeState &s, const Frame &f) {
    if (s.halfmove >= 100 && !f.inCheck) return true;
    if (isInsufficientMaterial(s)) return true;
    int index = S.historyCount + ply;
    int earlier = 0;
    for (int back = 4; back <= s.halfmove && index - back >= 0; back += 2) {
        if (S.keys[index - back] != f.key) continue;
        if (index - back >= S.historyCount || ++earlier == 2) return true;
    }
    return false;
}

// Generates the node's moves and gives each its ordering score: the table's
// move, captures by victim then attacker, queen promotions, killers, then
// quiet moves by history. In the quiescence search, unless in check, quiet
// moves and under-promotions are left out.
void generateAndOrder(int ply) {
    Ply *p = rootPly + ply;
    Frame &f = S.frames[ply];
    generateMoves(p);
    bool onlyTactical = f.quiescence && !f.inCheck;
    const int32_t(*hist)[64] = S.history[isWhite(p) ? 0 : 1];
    for (Move *m = p->listStart; m < listEnd(p); ++m) {
        int32_t &score = S.order[m - moveStack];
        PackedMove packed = packMove(m, p);
        Square *from = m->mover->square;
        Square *to = from + m->delta;
        bool capture = to->piece != nullptr || m->kind == EnPassant;
        bool promotion = isPromotion(m->kind);
        if (packed == f.tableMove) {
            score = 1 << 30;
        } else if (capture) {
            int victim = m->kind == EnPassant ? PawnKind : pieceKindOf(to->code);
            int attacker = pieceKindOf(from->code);
            score = (1 << 28) + VictimOrder[victim] * 64 - VictimOrder[attacker] +
                    (promotion && (m->kind & QueenBits) ? 32 : 0);
            if (promotion && !(m->kind & QueenBits)) score = onlyTactical ? Tried : -(1 << 20);
        } else if (promotion) {
            if (m->kind & QueenBits)
                score = (1 << 28) + 48;
            else
                score = onlyTactical ? Tried : -(1 << 20);
        } else if (onlyTactical) {
            score = Tried;
        } else if (packed == S.killers[ply][0]) {
            score = (1 << 27) + 1;
        } else if (packed == S.killers[ply][1]) {
            score = 1 << 27;
        } else {
            score = hist[packedFrom(packed)][packedTo(packed)];
        }
    }
}

// The untried move with the highest ordering score (the first of equals), or
// null; it is marked tried.
Move *nextMove(const Ply *p) {
    Move *chosen = nullptr;
    int32_t best = Tried;
    for (Move *m = p->listStart; m < listEnd(p); ++m) {
        int32_t score = S.order[m - moveStack];
        if (score > best) {
            best = score;
            chosen = m;
        }
    }
    if (chosen) S.order[chosen - moveStack] = Tried;
    return chosen;
}

void rememberQuietCutoff(int ply, PackedMove move, int32_t depth, bool white) {
    if (S.killers[ply][0] != move) {
        S.killers[ply][1] = S.killers[ply][0];
        S.killers[ply][0] = move;
    }
    int32_t &h = S.history[white ? 0 : 1][packedFrom(move)][packedTo(move)];
    h += depth * depth;
    if (h > (1 << 24))
        for (auto &side : S.history)
            for (auto &row : side)
                for (int32_t &v : row) v /= 2;
}

// Takes back every move still made on the stack below `ply`.
void unwind(int ply) {
    for (int q = ply - 1; q >= 0; --q) {
        Frame &f = S.frames[q];
        if (f.moveMade) {
            unmakeMove(rootPly + q, f.current);
            f.moveMade = false;
        }
    }
}

// One search of the tree from the root with the window (alpha, beta) to
// `depth` plies: the root's value, or 0 with S.aborted set when a limit cut
// it short (the board is then back at the root).
int32_t searchTree(int32_t alpha, int32_t beta, int32_t depth) {
    enum Action { Enter, Next, Resume, Return };
    Action action = Enter;
    int32_t ret = 0;
    int ply = 0;
    {
        Frame &root = S.frames[0];
        root.alpha = alpha;
        root.beta = beta;
        root.depth = depth;
        root.inCheck = isInCheck(rootPly);
    }
    for (;;) {
        Frame &f = S.frames[ply];
        Ply *p = rootPly + ply;
        NodeState &s = S.states[ply];
        switch (action) {
        case Enter: {
            f.moveMade = false;
            if (S.nodes >= S.nodeLimit || ((S.nodes & 1023) == 0 && timeIsUp())) {
                S.aborted = true;
                unwind(ply);
                return 0;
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
            if (ply > 0) {
                if (isDrawn(ply, s, f)) {
                    ret = 0;
                    action = Return;
                    break;
                }
                if (ply >= MaxPly) {
                    ret = evaluate(s, white);
                    action = Return;
                    break;
                }
                // No line from here can beat a mate already found nearer the root.
                int32_t a = f.alpha > -MateScore + ply ? f.alpha : -MateScore + ply;
                int32_t b = f.beta < MateScore - ply - 1 ? f.beta : MateScore - ply - 1;
                if (a >= b) {
                    ret = a;
                    action = Return;
                    break;
                }
                f.alpha = a;
                f.beta = b;
            }
            if (f.inCheck) f.depth = f.depth > 0 ? f.depth + 1 : 1; // check extension
            f.quiescence = f.depth <= 0;
            if (f.quiescence) f.depth = 0;
            f.pv = f.beta - f.alpha > 1;
            f.originalAlpha = f.alpha;
            f.tableMove = 0;
            if (TableEntry e; probeTable(f.key, e)) {
                f.tableMove = e.move;
                if (ply > 0 && !f.pv && e.depth >= f.depth) {
                    int32_t v = valueFromTable(e.value, ply);
                    if (e.bound == ExactBound || (e.bound == LowerBound && v >= f.beta) ||
                        (e.bound == UpperBound && v <= f.alpha)) {
                        ret = v;
                        action = Return;
                        break;
                    }
                }
            }
            f.staticEval = f.inCheck ? -Infinite : evaluate(s, white);
            if (f.quiescence && !f.inCheck) {
                // Stand pat: the side to move need not capture.
                if (f.staticEval >= f.beta) {
                    ret = f.staticEval;
                    action = Return;
                    break;
                }
                if (f.staticEval > f.alpha) f.alpha = f.staticEval;
                f.best = f.staticEval;
            } else if (ply > 0 && !f.pv && !f.inCheck) {
                // Far enough above beta near the horizon: a cut-off.
                if (f.depth <= 3 && f.staticEval - 100 * f.depth >= f.beta && f.beta < MateBound &&
                    f.beta > -MateBound) {
                    ret = f.staticEval;
                    action = Return;
                    break;
                }
                // Null move: let the opponent move twice; if that still fails
                // high, so will a real move (not in pawn endings: zugzwang).
                if (f.depth >= 2 && f.staticEval >= f.beta && hasPieces(s, white) &&
                    S.frames[ply - 1].stage != TryingNullMove) {
                    p->currentMove = nullptr;
                    p->doublePushSquare = nullptr;
                    NodeState &child = S.states[ply + 1];
                    child = s;
                    child.pieceKey ^= keyTables.blackToMove;
                    child.halfmove = 0; // no repetition reaches across a null move
                    Frame &c = S.frames[ply + 1];
                    c.alpha = -f.beta;
                    c.beta = -f.beta + 1;
                    c.depth = f.depth - 3 - f.depth / 4;
                    c.inCheck = false;
                    f.stage = TryingNullMove;
                    ++ply;
                    action = Enter;
                    break;
                }
            }
            generateAndOrder(ply);
            action = Next;
            break;
        }

        case Resume: {
            int32_t v = -ret;
            if (f.stage == TryingNullMove) {
                f.stage = TryingMoves;
                if (v >= f.beta) {
                    ret = v >= MateBound ? f.beta : v;
                    action = Return;
                    break;
                }
                generateAndOrder(ply);
                action = Next;
                break;
            }
            Frame &c = S.frames[ply + 1];
            if (f.reduction > 0 && v > f.alpha) {
                // The reduced search beat alpha: search it again at full depth.
                f.reduction = 0;
                c.alpha = -f.alpha - 1;
                c.beta = -f.alpha;
                c.depth = f.depth - 1;
                c.inCheck = f.childInCheck;
                ++ply;
                action = Enter;
                break;
            }
            if (f.nullWindow && v > f.alpha && v < f.beta) {
                // Better than the principal variation: search it with the full window.
                f.nullWindow = false;
                c.alpha = -f.beta;
                c.beta = -f.alpha;
                c.depth = f.depth - 1;
                c.inCheck = f.childInCheck;
                ++ply;
                action = Enter;
                break;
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
                        if (f.quiet) rememberQuietCutoff(ply, f.currentPacked, f.depth, isWhite(p));
                        storeInTable(f.key, valueToTable(v, ply), f.bestMove, f.depth, LowerBound);
                        ret = v;
                        action = Return;
                        break;
                    }
                    f.alpha = v;
                }
            }
            action = Next;
            break;
        }

        case Next: {
            Move *m = nextMove(p);
            if (!m) {
                if (f.legal == 0 && !f.quiescence)
                    ret = f.inCheck ? -MateScore + ply : 0; // mated, or stalemate
                else if (f.legal == 0 && f.inCheck)
                    ret = -MateScore + ply;
                else
                    ret = f.best;
                storeInTable(f.key, valueToTable(ret, ply), f.bestMove, f.depth,
                             ret > f.originalAlpha ? ExactBound : UpperBound);
                action = Return;
                break;
            }
            Square *from = m->mover->square;
            Square *to = from + m->delta;
            bool capture = to->piece != nullptr || m->kind == EnPassant;
            bool promotion = isPromotion(m->kind);
            // Delta pruning: a capture that cannot lift the score near alpha.
            if (f.quiescence && !f.inCheck && !promotion) {
                int victim = m->kind == EnPassant ? PawnKind : pieceKindOf(to->code);
                if (f.staticEval + CaptureValue[victim] + 200 <= f.alpha) break;
            }
            PackedMove packed = packMove(m, p);
            stateAfterMove(s, S.states[ply + 1], m, p);
            makeMove(m, p, 0);
            if (leftKingAttacked(p)) {
                unmakeMove(p, m);
                break;
            }
            ++f.legal;
            f.moveMade = true;
            f.current = m;
            f.currentPacked = packed;
            f.quiet = !capture && !promotion;
            f.childInCheck = isInCheck(p + 1);
            // Futility: a quiet move near the horizon that cannot reach alpha.
            if (!f.quiescence && !f.pv && !f.inCheck && f.quiet && !f.childInCheck && f.legal > 1 &&
                f.depth <= 2 && f.staticEval + 120 * f.depth <= f.alpha) {
                unmakeMove(p, m);
                f.moveMade = false;
                break;
            }
            int32_t newDepth = f.depth - 1;
            int32_t r = 0;
            if (!f.quiescence && f.depth >= 3 && f.legal > 3 && f.quiet && !f.inCheck &&
                !f.childInCheck && packed != S.killers[ply][0] && packed != S.killers[ply][1]) {
                r = 1 + (f.legal > 8) + (f.depth > 6) - (f.pv ? 1 : 0);
                if (r > newDepth - 1) r = newDepth - 1;
                if (r < 0) r = 0;
            }
            f.reduction = r;
            Frame &c = S.frames[ply + 1];
            if (f.legal == 1 || f.quiescence) {
                c.alpha = -f.beta;
                c.beta = -f.alpha;
                f.nullWindow = false;
            } else {
                c.alpha = -f.alpha - 1;
                c.beta = -f.alpha;
                f.nullWindow = f.pv;
            }
            c.depth = newDepth - r;
            c.inCheck = f.childInCheck;
            ++ply;
            action = Enter;
            break;
        }

        case Return:
            if (ply == 0) return ret;
            --ply;
            action = Resume;
            break;
        }
    }
}

int32_t mateDistanceMoves(int32_t score) { // moves to the mate, > 0 given, < 0 suffered
    if (score >= MateBound) return (MateScore - score + 1) / 2;
    if (score <= -MateBound) return -(MateScore + score) / 2;
    return 0;
}

void sendReport(ReportHook hook, int32_t depth, int32_t score, bool final) {
    if (!hook) return;
    Report r;
    r.depth = depth;
    r.seldepth = S.seldepth;
    r.score = score;
    r.nodes = S.nodes;
    r.timeMs = elapsedSince(S.limits.start);
    r.hashfull = hashfullPermille();
    r.pv = S.lastPv;
    r.pvLength = S.lastPvLength;
    r.final = final;
    hook(r);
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

void setGameHistory(const uint64_t *keys, int32_t count, int32_t halfmove) {
    if (count > HistoryCap) {
        keys += count - HistoryCap;
        count = HistoryCap;
    }
    if (count < 0) count = 0;
    if (count > 0) std::memcpy(S.keys, keys, sizeof(uint64_t) * static_cast<std::size_t>(count));
    S.historyCount = count;
    S.rootHalfmove = halfmove < 0 ? 0 : halfmove;
}

void newSearchGame() {
    if (tableSizeMiB() == 0)
        resizeTable(DefaultHashMiB);
    else
        clearTable();
    std::memset(S.killers, 0, sizeof S.killers);
    std::memset(S.history, 0, sizeof S.history);
}

Result think(const Limits &limits, ReportHook report) {
    if (tableSizeMiB() == 0) resizeTable(DefaultHashMiB);
    setUpPosition();
    S.limits = limits;
    S.nodeLimit = limits.nodes ? limits.nodes : UINT64_MAX;
    S.nodes = 0;
    S.seldepth = 0;
    S.aborted = false;
    S.lastPvLength = 0;
    ageTable();
    std::memset(S.killers, 0, sizeof S.killers);
    for (auto &side : S.history)
        for (auto &row : side)
            for (int32_t &v : row) v /= 4;
    S.states[0] = stateOfBoard(historyToMove->side, S.rootHalfmove);
    S.frames[0].stage = TryingMoves;

    // The first legal move stands in should no iteration complete.
    Result result{0, 0, 0, 0};
    generateMoves(rootPly);
    for (Move *m = rootPly->listStart; m < listEnd(rootPly); ++m) {
        if (isLegalMove(rootPly, m)) {
            result.bestMove = packMove(m, rootPly);
            break;
        }
    }
    if (!result.bestMove) return result;

    int32_t maxDepth = limits.depth > 0 && limits.depth < MaxPly ? limits.depth : MaxPly;
    if (limits.mateMoves > 0 && limits.depth == 0 && 2 * limits.mateMoves < maxDepth)
        maxDepth = 2 * limits.mateMoves;
    int32_t previous = 0;
    for (int32_t depth = 1; depth <= maxDepth; ++depth) {
        S.seldepth = 0;
        int32_t delta = 25;
        int32_t alpha = -Infinite, beta = Infinite;
        if (depth >= 5) {
            alpha = previous - delta > -Infinite ? previous - delta : -Infinite;
            beta = previous + delta < Infinite ? previous + delta : Infinite;
        }
        int32_t score = 0;
        for (;;) {
            score = searchTree(alpha, beta, depth);
            if (S.aborted) break;
            if (score <= alpha && alpha > -Infinite) {
                beta = (alpha + beta) / 2;
                alpha = score - delta > -Infinite ? score - delta : -Infinite;
            } else if (score >= beta && beta < Infinite) {
                beta = score + delta < Infinite ? score + delta : Infinite;
            } else {
                break;
            }
            delta *= 2;
            if (delta > 800) {
                alpha = -Infinite;
                beta = Infinite;
            }
        }
        if (S.aborted) {
            // A move that beat the window in the unfinished iteration is
            // still the better choice.
            if (S.pvLength[0] > 0 && result.depth > 0) {
                result.bestMove = S.pv[0][0];
                if (S.pv[0][0] != S.lastPv[0]) {
                    S.lastPvLength = S.pvLength[0];
                    std::memcpy(S.lastPv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
                }
            }
            break;
        }
        previous = score;
        result.score = score;
        result.depth = depth;
        result.bestMove = S.pv[0][0];
        S.lastPvLength = S.pvLength[0];
        std::memcpy(S.lastPv, S.pv[0], sizeof(PackedMove) * S.pvLength[0]);
        sendReport(report, depth, score, false);
        if (limits.mateMoves > 0 && score >= MateBound &&
            mateDistanceMoves(score) <= limits.mateMoves)
            break;
        if (limits.softMs != NoTimeLimit && elapsedSince(limits.start) >= limits.softMs) break;
        if (stopRequested.load(std::memory_order_relaxed)) break;
    }
    if (S.aborted && result.depth > 0) sendReport(report, result.depth, result.score, true);
    result.nodes = S.nodes;
    return result;
}

} // namespace brevola::xs
