// The shape of the evaluation's weights: one record, EvalWeights, whose
// values live in the generated header eval_weights.h. Every additive term is
// a pair (a middle-game and an end-game weight) at a fixed index of
// EvalWeights::pair; the king-attack weights feed the king-danger square and
// are scalars; the rest (phase weights, the end-game scale's rule) are held
// as they are and only copied when the header is written again.
//
// The evaluation (eval_terms.h) names weights by these indices only, so the
// engine and the tuner read the same list.
#pragma once

#include <cstdint>

namespace brevola::eval {

struct EvalPair {
    int32_t middle;
    int32_t end;
};
constexpr EvalPair operator+(EvalPair a, EvalPair b) {
    return {a.middle + b.middle, a.end + b.end};
}
constexpr EvalPair operator-(EvalPair a, EvalPair b) {
    return {a.middle - b.middle, a.end - b.end};
}
constexpr EvalPair operator*(EvalPair a, int32_t k) { return {a.middle * k, a.end * k}; }

// Sizes of the mobility tables: squares a piece of the kind can reach, 0 to
// the most it ever can.
constexpr int KnightMobilityCount = 9;
constexpr int BishopMobilityCount = 14;
constexpr int RookMobilityCount = 15;
constexpr int QueenMobilityCount = 28;

// Where each additive weight stands in EvalWeights::pair. A weight counts
// once for each time its feature occurs, white's occurrences minus black's.
// Penalties are negative weights.
enum EvalIndex : int {
    // Material by kind: king, queen, rook, bishop, knight, pawn.
    PieceValueAt = 0,
    // Placement by kind and square as its owner sees the board (a1 = 0 for
    // white, a8 = 0 for black): 6 x 64.
    PlacementAt = PieceValueAt + 6,
    // Pawn structure: passed pawns by relative rank (0 the first rank), a
    // pawn behind another of its side on its file, a pawn with no pawn of its
    // side on the neighbouring files.
    PassedRankAt = PlacementAt + 6 * 64,
    DoubledAt = PassedRankAt + 8,
    IsolatedAt,
    // Passed pawns on the board, by relative rank: the square ahead empty;
    // the way to the last rank free of pieces and of the opponent's attacks.
    PassedStepFreeAt,
    PassedPathFreeAt = PassedStepFreeAt + 8,
    // The kings' distances to the square ahead of a passed pawn from the
    // fourth rank on, each counted (relative rank - 2) times.
    PassedTheirKingAt = PassedPathFreeAt + 8,
    PassedOurKingAt,
    BishopPairAt,
    // A rook on a file without own pawns: without any pawns (open), with
    // enemy pawns only (half-open).
    OpenFileRookAt,
    HalfOpenFileRookAt,
    // Own pawns in front of a king on its first two ranks: on the next rank,
    // else the one after.
    ShelterNearAt,
    ShelterFarAt,
    // The side to move.
    TempoAt,
    // Mobility by the number of squares attacked that hold no own pawn or
    // king and that no enemy pawn attacks.
    KnightMobilityAt,
    BishopMobilityAt = KnightMobilityAt + KnightMobilityCount,
    RookMobilityAt = BishopMobilityAt + BishopMobilityCount,
    QueenMobilityAt = RookMobilityAt + RookMobilityCount,
    // Threats: an enemy piece attacked by a pawn, a rook or queen attacked by
    // a minor piece, a queen attacked by a rook, an enemy piece attacked and
    // not defended.
    ThreatByPawnAt = QueenMobilityAt + QueenMobilityCount,
    ThreatByMinorAt,
    ThreatByRookAt,
    HangingAt,
    PairCount
};

constexpr int placementAt(int kind, int ownSquare) { return PlacementAt + kind * 64 + ownSquare; }

struct EvalWeights {
    EvalPair pair[PairCount];
    // Attack units per square next to the enemy king (or the king's own
    // square) that a piece of the kind attacks; from two attackers on, a
    // side's units u cost the enemy king min(u * u / kingDangerDivisor,
    // kingDangerCap) in the middle game. Tuned through that square.
    int32_t kingAttack[6];
    // Held as they are:
    int32_t kingDangerDivisor;
    int32_t kingDangerCap;
    // Phase weight by kind: the middle game's share is the sum over the
    // pieces, at most a full board's.
    int32_t phaseWeight[6];
    // The end game's scale (out of 64). Material by kind for the scale's
    // rule; a side with no pawns and no more than scaleMinorWorth above the
    // other gets scaleNoPawns (0 when it has no more than that in all);
    // bishops of opposite colours alone get scaleOppositeBishops.
    int32_t scaleMaterial[6];
    int32_t scaleMinorWorth;
    int32_t scaleNoPawns;
    int32_t scaleOppositeBishops;
};

// What each stretch of EvalWeights::pair is, for the tuner's report and the
// header it writes: a name, where it starts, its length and how many pairs
// go on one line of the header.
struct EvalGroup {
    const char *name;
    int at;
    int count;
    int perLine;
};
inline constexpr EvalGroup evalGroups[] = {
    {"PieceValue", PieceValueAt, 6, 6},
    {"Placement king", placementAt(0, 0), 64, 8},
    {"Placement queen", placementAt(1, 0), 64, 8},
    {"Placement rook", placementAt(2, 0), 64, 8},
    {"Placement bishop", placementAt(3, 0), 64, 8},
    {"Placement knight", placementAt(4, 0), 64, 8},
    {"Placement pawn", placementAt(5, 0), 64, 8},
    {"PassedRank", PassedRankAt, 8, 8},
    {"Doubled", DoubledAt, 1, 1},
    {"Isolated", IsolatedAt, 1, 1},
    {"PassedStepFree", PassedStepFreeAt, 8, 8},
    {"PassedPathFree", PassedPathFreeAt, 8, 8},
    {"PassedTheirKing", PassedTheirKingAt, 1, 1},
    {"PassedOurKing", PassedOurKingAt, 1, 1},
    {"BishopPair", BishopPairAt, 1, 1},
    {"OpenFileRook", OpenFileRookAt, 1, 1},
    {"HalfOpenFileRook", HalfOpenFileRookAt, 1, 1},
    {"ShelterNear", ShelterNearAt, 1, 1},
    {"ShelterFar", ShelterFarAt, 1, 1},
    {"Tempo", TempoAt, 1, 1},
    {"KnightMobility", KnightMobilityAt, KnightMobilityCount, 8},
    {"BishopMobility", BishopMobilityAt, BishopMobilityCount, 8},
    {"RookMobility", RookMobilityAt, RookMobilityCount, 8},
    {"QueenMobility", QueenMobilityAt, QueenMobilityCount, 8},
    {"ThreatByPawn", ThreatByPawnAt, 1, 1},
    {"ThreatByMinor", ThreatByMinorAt, 1, 1},
    {"ThreatByRook", ThreatByRookAt, 1, 1},
    {"Hanging", HangingAt, 1, 1},
};

constexpr bool groupsCoverEveryPair() {
    int next = 0;
    for (const EvalGroup &g : evalGroups) {
        if (g.at != next) return false;
        next += g.count;
    }
    return next == PairCount;
}
static_assert(groupsCoverEveryPair(), "the groups list every pair once, in order");

} // namespace brevola::eval
