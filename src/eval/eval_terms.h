// The evaluation's terms, written once for every reader of them. Each term
// hands its weight index, the side it counts for and how often it occurs to
// an accumulator policy `Acc`:
//
//   acc.add(at, colour, n)             weight `at` counts n times for colour
//                                      (0 white, 1 black: white-relative sums)
//   acc.kingAttack(colour, kind, n)    a piece of the kind attacks n squares
//                                      around the enemy king
//   acc.kingDanger(colour, attackers)  the colour's attacks on the enemy king
//                                      are complete, by this many pieces
//
// The engine's policy (evaluate.cpp) adds weight x count into middle-game and
// end-game sums; the tuner's records the counts per weight. The nonlinear
// parts, king danger, the end-game scale and the phase blend, are the plain
// functions at the end, used by both.
#pragma once

#include <bit>
#include <cstdint>

#include "core/board.h"
#include "eval/eval_layout.h"
#include "eval/eval_weights.h"
#include "position/keys.h"

namespace brevola::eval::terms {

// ---------------------------------------------------------------------------
// Geometry on 64-bit sets, a1 = bit 0, h8 = bit 63.

constexpr uint64_t FileA = 0x0101010101010101ull;
constexpr uint64_t FileH = FileA << 7;
constexpr uint64_t bit(int sq) { return uint64_t{1} << sq; }
// The number of bits set. A build for a processor with the popcnt
// instruction (x86-64-v3) counts with it; the portable build counts in the
// register, as the library's routine there is a call per count.
constexpr int count(uint64_t set) {
#if defined(__POPCNT__)
    return std::popcount(set);
#else
    set -= (set >> 1) & 0x5555555555555555ull;
    set = (set & 0x3333333333333333ull) + ((set >> 2) & 0x3333333333333333ull);
    set = (set + (set >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((set * 0x0101010101010101ull) >> 56);
#endif
}
static_assert(count(0) == 0 && count(~uint64_t{0}) == 64 && count(0x8000000000000001ull) == 2);
inline int pop(uint64_t &set) {
    int sq = std::countr_zero(set);
    set &= set - 1;
    return sq;
}
constexpr int distance(int a, int b) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    df = df < 0 ? -df : df;
    dr = dr < 0 ? -dr : dr;
    return df > dr ? df : dr;
}

// The squares in front of a pawn on its own and the two next files (the
// squares an enemy pawn must not stand on for it to be passed), and the
// squares on its own file ahead of it, per colour.
struct PawnMasks {
    uint64_t passed[2][64];
    uint64_t ahead[2][64];
    uint64_t adjacentFiles[8];
};
constexpr PawnMasks makePawnMasks() {
    PawnMasks m{};
    for (int f = 0; f < 8; ++f) {
        uint64_t files = 0;
        if (f > 0) files |= FileA << (f - 1);
        if (f < 7) files |= FileA << (f + 1);
        m.adjacentFiles[f] = files;
    }
    for (int sq = 0; sq < 64; ++sq) {
        int f = sq & 7, r = sq >> 3;
        for (int rr = 0; rr < 8; ++rr)
            for (int ff = f - 1; ff <= f + 1; ++ff) {
                if (ff < 0 || ff > 7) continue;
                if (rr > r) m.passed[0][sq] |= bit(rr * 8 + ff);
                if (rr < r) m.passed[1][sq] |= bit(rr * 8 + ff);
                if (ff == f && rr > r) m.ahead[0][sq] |= bit(rr * 8 + ff);
                if (ff == f && rr < r) m.ahead[1][sq] |= bit(rr * 8 + ff);
            }
    }
    return m;
}
inline constexpr PawnMasks pawnMasks = makePawnMasks();

constexpr uint64_t pawnAttacks(uint64_t pawns, int colour) {
    return colour == 0 ? ((pawns & ~FileA) << 7) | ((pawns & ~FileH) << 9)
                       : ((pawns & ~FileA) >> 9) | ((pawns & ~FileH) >> 7);
}

constexpr int KnightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
constexpr int KingSteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
constexpr int DiagonalSteps[4] = {-11, -9, 9, 11};
constexpr int StraightSteps[4] = {-10, -1, 1, 10};

inline uint64_t stepAttacks(const Square *from, const int (&steps)[8]) {
    uint64_t set = 0;
    for (int d : steps) {
        int sq = squareMap.of[from + d - board];
        if (sq >= 0) set |= bit(sq);
    }
    return set;
}

inline uint64_t slideAttacks(const Square *from, const int (&steps)[4]) {
    uint64_t set = 0;
    for (int d : steps)
        for (const Square *t = from + d;; t += d) {
            int sq = squareMap.of[t - board];
            if (sq < 0) break;
            set |= bit(sq);
            if (t->code >= 0) break; // a piece stops the line
        }
    return set;
}

// ---------------------------------------------------------------------------
// What one scan of the board finds for each side (0 white, 1 black).

struct Side {
    uint64_t byKind[6];     // king, queen, rook, bishop, knight, pawn
    uint64_t attackedBy[6]; // squares attacked by the side's pieces of each kind
    uint64_t attacked;      // by any of them
    uint64_t occupied;
    int king; // square of the king
    const Square *pieces[16];
    int pieceCount; // queens, rooks, bishops and knights in `pieces`
};

inline void scanSide(Side &side, const PieceList &list, int colour) {
    side = Side{};
    for (const PieceEntry *e = list; e->square; ++e) {
        if (e->square->piece != e) continue;
        int sq = sq64(e->square);
        PieceKindIndex kind = pieceKindOf(e->square->code);
        if (kind == NoPiece) continue;
        side.byKind[kind] |= bit(sq);
        side.occupied |= bit(sq);
        if (kind == KingKind)
            side.king = sq;
        else if (kind != PawnKind && side.pieceCount < 16)
            side.pieces[side.pieceCount++] = e->square;
    }
    side.attackedBy[PawnKind] = pawnAttacks(side.byKind[PawnKind], colour);
    const Square *king = colour == 0 ? whiteKing->square : blackKing->square;
    side.attackedBy[KingKind] = stepAttacks(king, KingSteps);
    side.attacked = side.attackedBy[PawnKind] | side.attackedBy[KingKind];
}

// Both sides of the position on the board.
inline void scanBoard(Side sides[2]) {
    scanSide(sides[0], whitePieces, 0);
    scanSide(sides[1], blackPieces, 1);
}

// ---------------------------------------------------------------------------
// The terms.

// Material and placement from the board. The engine keeps the same sums
// incrementally (NodeState, evaluate.h), from the same weights.
template <class Acc> void materialTerms(Acc &acc, const Side sides[2]) {
    for (int c = 0; c < 2; ++c)
        for (int kind = 0; kind < 6; ++kind)
            for (uint64_t set = sides[c].byKind[kind]; set;) {
                int sq = pop(set);
                acc.add(PieceValueAt + kind, c, 1);
                acc.add(placementAt(kind, c == 0 ? sq : sq ^ 56), c, 1);
            }
}

// The pawn structure of both sides: passed, doubled and isolated pawns; the
// passed pawns' sets go to `passed` for the terms that read the board.
template <class Acc>
void pawnStructure(Acc &acc, uint64_t whitePawns, uint64_t blackPawns, uint64_t passed[2]) {
    uint64_t pawns[2] = {whitePawns, blackPawns};
    for (int c = 0; c < 2; ++c) {
        passed[c] = 0;
        uint64_t own = pawns[c], their = pawns[1 - c];
        for (uint64_t set = own; set;) {
            int sq = pop(set);
            int f = sq & 7, relativeRank = c == 0 ? sq >> 3 : 7 - (sq >> 3);
            if (!(pawnMasks.passed[c][sq] & their)) {
                acc.add(PassedRankAt + relativeRank, c, 1);
                passed[c] |= bit(sq);
            }
            if (!(pawnMasks.adjacentFiles[f] & own)) acc.add(IsolatedAt, c, 1);
            if (pawnMasks.ahead[c][sq] & own) acc.add(DoubledAt, c, 1); // one behind another
        }
    }
}

// The terms of one side's pieces against the other: mobility, attacks on
// the king's squares, rooks on open files. `us` gets its attack sets filled.
template <int colour, class Acc>
void pieceTerms(Acc &acc, Side &us, const Side &them, int &kingAttackers) {
    uint64_t area = ~(us.byKind[PawnKind] | us.byKind[KingKind] | them.attackedBy[PawnKind]);
    uint64_t zone = them.attackedBy[KingKind] | bit(them.king);
    uint64_t allPawns = us.byKind[PawnKind] | them.byKind[PawnKind];
    for (int i = 0; i < us.pieceCount; ++i) {
        const Square *from = us.pieces[i];
        PieceKindIndex kind = pieceKindOf(from->code);
        uint64_t attacks = 0;
        int sq = sq64(from);
        switch (kind) {
        case KnightKind:
            attacks = stepAttacks(from, KnightSteps);
            acc.add(KnightMobilityAt + count(attacks & area), colour, 1);
            break;
        case BishopKind:
            attacks = slideAttacks(from, DiagonalSteps);
            acc.add(BishopMobilityAt + count(attacks & area), colour, 1);
            break;
        case RookKind: {
            attacks = slideAttacks(from, StraightSteps);
            acc.add(RookMobilityAt + count(attacks & area), colour, 1);
            uint64_t file = FileA << (sq & 7);
            if (!(file & us.byKind[PawnKind]))
                acc.add((file & allPawns) ? HalfOpenFileRookAt : OpenFileRookAt, colour, 1);
            break;
        }
        case QueenKind:
            attacks = slideAttacks(from, DiagonalSteps) | slideAttacks(from, StraightSteps);
            acc.add(QueenMobilityAt + count(attacks & area), colour, 1);
            break;
        default:
            break;
        }
        us.attackedBy[kind] |= attacks;
        us.attacked |= attacks;
        if (attacks & zone) {
            ++kingAttackers;
            acc.kingAttack(colour, kind, count(attacks & zone));
        }
    }
}

// What `us` threatens among `them`'s pieces (both sides' attack sets done).
template <int colour, class Acc> void threats(Acc &acc, const Side &us, const Side &them) {
    uint64_t pieces = them.byKind[QueenKind] | them.byKind[RookKind] | them.byKind[BishopKind] |
                      them.byKind[KnightKind];
    uint64_t heavy = them.byKind[QueenKind] | them.byKind[RookKind];
    uint64_t minorAttacks = us.attackedBy[KnightKind] | us.attackedBy[BishopKind];
    acc.add(ThreatByPawnAt, colour, count(us.attackedBy[PawnKind] & pieces));
    acc.add(ThreatByMinorAt, colour, count(minorAttacks & heavy));
    acc.add(ThreatByRookAt, colour, count(us.attackedBy[RookKind] & them.byKind[QueenKind]));
    acc.add(HangingAt, colour, count(us.attacked & pieces & ~them.attacked));
}

// Passed pawns on the board: how free their way is and where the kings stand.
template <int colour, class Acc>
void passedPawns(Acc &acc, uint64_t passed, const Side &us, const Side &them) {
    uint64_t occupied = us.occupied | them.occupied;
    for (uint64_t set = passed; set;) {
        int sq = pop(set);
        int relativeRank = colour == 0 ? sq >> 3 : 7 - (sq >> 3);
        int front = colour == 0 ? sq + 8 : sq - 8;
        if (front < 0 || front > 63) continue;
        uint64_t path = pawnMasks.ahead[colour][sq];
        if (!(occupied & bit(front))) acc.add(PassedStepFreeAt + relativeRank, colour, 1);
        if (!(path & (occupied | them.attacked)))
            acc.add(PassedPathFreeAt + relativeRank, colour, 1);
        int weight = relativeRank >= 3 ? relativeRank - 2 : 0;
        acc.add(PassedTheirKingAt, colour, weight * distance(them.king, front));
        acc.add(PassedOurKingAt, colour, weight * distance(us.king, front));
    }
}

// Own pawns in front of a king still on its first two ranks.
template <int colour, class Acc> void shelter(Acc &acc, const Side &us) {
    int king = us.king, f = king & 7, r = colour == 0 ? king >> 3 : 7 - (king >> 3);
    if (r > 1) return;
    int forward = colour == 0 ? 8 : -8;
    for (int ff = f - 1; ff <= f + 1; ++ff) {
        if (ff < 0 || ff > 7) continue;
        int near = king - f + ff + forward, far = near + forward;
        if (us.byKind[PawnKind] & bit(near))
            acc.add(ShelterNearAt, colour, 1);
        else if (far >= 0 && far < 64 && (us.byKind[PawnKind] & bit(far)))
            acc.add(ShelterFarAt, colour, 1);
    }
}

// Everything read from the board but material, placement and the pawn
// structure: pieces (mobility, rook files, king attacks), threats, king
// danger, passed pawns on the board, shelter, the bishop pair and the tempo.
// `passed` holds both sides' passed pawns, `count` the piece counts by index.
template <class Acc>
void boardTerms(Acc &acc, Side sides[2], const uint64_t passed[2], const uint8_t count[12],
                bool whiteToMove) {
    int attackers[2] = {0, 0};
    pieceTerms<0>(acc, sides[0], sides[1], attackers[0]);
    pieceTerms<1>(acc, sides[1], sides[0], attackers[1]);
    threats<0>(acc, sides[0], sides[1]);
    threats<1>(acc, sides[1], sides[0]);
    acc.kingDanger(0, attackers[0]);
    acc.kingDanger(1, attackers[1]);
    passedPawns<0>(acc, passed[0], sides[0], sides[1]);
    passedPawns<1>(acc, passed[1], sides[1], sides[0]);
    shelter<0>(acc, sides[0]);
    shelter<1>(acc, sides[1]);
    if (count[BishopKind] >= 2) acc.add(BishopPairAt, 0, 1);
    if (count[6 + BishopKind] >= 2) acc.add(BishopPairAt, 1, 1);
    acc.add(TempoAt, whiteToMove ? 0 : 1, 1);
}

// ---------------------------------------------------------------------------
// The nonlinear parts.

// What a side's king-attack units cost the enemy king in the middle game.
constexpr int32_t kingDanger(int32_t units, const EvalWeights &w = evalWeights) {
    int32_t danger = units * units / w.kingDangerDivisor;
    return danger < w.kingDangerCap ? danger : w.kingDangerCap;
}

constexpr int32_t FullScale = 64;

// The end game's scale, out of 64, when `strong` (0 white, 1 black) has the
// better end-game sum: bishops of opposite colours alone halve it; with no
// pawns and no more than a minor piece's worth of extra material it is
// little or nothing.
inline int32_t endScale(const uint8_t count[12], const Side sides[2], int strong,
                        const EvalWeights &w = evalWeights) {
    const uint8_t *sc = count + 6 * strong, *wc = count + 6 * (1 - strong);
    const int32_t *m = w.scaleMaterial;
    int32_t strongMaterial = sc[1] * m[1] + sc[2] * m[2] + sc[3] * m[3] + sc[4] * m[4];
    int32_t weakMaterial = wc[1] * m[1] + wc[2] * m[2] + wc[3] * m[3] + wc[4] * m[4];
    if (sc[5] == 0 && strongMaterial - weakMaterial <= w.scaleMinorWorth)
        return strongMaterial <= w.scaleMinorWorth ? 0 : w.scaleNoPawns;
    const uint8_t *c = count;
    if (c[3] == 1 && c[9] == 1 && c[1] + c[2] + c[4] + c[7] + c[8] + c[10] == 0) {
        constexpr uint64_t DarkSquares = 0xAA55AA55AA55AA55ull;
        bool whiteDark = (sides[0].byKind[BishopKind] & DarkSquares) != 0;
        bool blackDark = (sides[1].byKind[BishopKind] & DarkSquares) != 0;
        if (whiteDark != blackDark) return w.scaleOppositeBishops;
    }
    return FullScale;
}

// A full board's phase: every piece of the start position.
constexpr int32_t fullPhase(const EvalWeights &w = evalWeights) {
    const int32_t *p = w.phaseWeight;
    return 2 * (p[0] + p[1] + 2 * p[2] + 2 * p[3] + 2 * p[4] + 8 * p[5]);
}

// The middle-game and end-game sums blended by the phase (at most a full
// board's), the end game's part scaled first: white's view.
constexpr int32_t blend(EvalPair total, int32_t phase, int32_t scale,
                        const EvalWeights &w = evalWeights) {
    int32_t full = fullPhase(w);
    if (phase > full) phase = full;
    int32_t end = total.end * scale / FullScale;
    return (total.middle * phase + end * (full - phase)) / full;
}

} // namespace brevola::eval::terms
