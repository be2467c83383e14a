#include "eval/evaluate.h"

#include "eval/eval_terms.h"

namespace brevola::eval {
namespace {

// The engine's accumulator: weight x count into each side's middle-game and
// end-game sums, and each side's king-attack units.
struct EvalSum {
    EvalPair sums[2];
    int32_t units[2];

    void add(int at, int colour, int32_t n) {
        EvalPair w = evalWeights.pair[at];
        sums[colour].middle += w.middle * n;
        sums[colour].end += w.end * n;
    }
    void kingAttack(int colour, int kind, int32_t squares) {
        units[colour] += evalWeights.kingAttack[kind] * squares;
    }
    void kingDanger(int colour, int attackers) {
        if (attackers >= 2) sums[colour].middle += terms::kingDanger(units[colour]);
    }
    EvalPair whiteRelative() const { return sums[0] - sums[1]; }
};

PawnEntry pawnEntry(uint64_t whitePawns, uint64_t blackPawns) {
    PawnEntry entry{};
    EvalSum sum{};
    terms::pawnStructure(sum, whitePawns, blackPawns, entry.passed);
    EvalPair total = sum.whiteRelative();
    entry.middle = total.middle;
    entry.end = total.end;
    return entry;
}

} // namespace

int32_t evaluate(const NodeState &s, bool whiteToMove, PawnCache *cache) {
    terms::Side sides[2];
    terms::scanBoard(sides);
    uint64_t whitePawns = sides[0].byKind[PawnKind], blackPawns = sides[1].byKind[PawnKind];

    // Pawn structure, from the cache when the thread has one.
    PawnEntry local;
    const PawnEntry *pawns = nullptr;
    if (cache) {
        PawnEntry &slot = cache->entries[s.pawnKey & (PawnCacheSize - 1)];
        if (slot.key != s.pawnKey || s.pawnKey == 0) {
            slot = pawnEntry(whitePawns, blackPawns);
            slot.key = s.pawnKey;
        }
        pawns = &slot;
    } else {
        local = pawnEntry(whitePawns, blackPawns);
        pawns = &local;
    }

    EvalSum sum{};
    terms::boardTerms(sum, sides, pawns->passed, s.count, whiteToMove);
    EvalPair total = EvalPair{s.middle + pawns->middle, s.end + pawns->end} + sum.whiteRelative();
    int32_t scale = terms::endScale(s.count, sides, total.end >= 0 ? 0 : 1);
    int32_t v = terms::blend(total, s.phase, scale);
    return whiteToMove ? v : -v;
}

namespace {

constexpr const char *GroupNames[TermGroupCount] = {
    "Material",    "Placement", "Pawn structure", "Passed pawns", "Mobility",
    "King safety", "Threats",   "Pieces",         "King shelter", "Tempo"};

int groupOf(int at) {
    if (at < PlacementAt) return 0;
    if (at < PassedRankAt) return 1;
    if (at < PassedStepFreeAt) return 2;
    if (at < BishopPairAt) return 3;
    if (at < ShelterNearAt) return 7; // bishop pair, rooks on files
    if (at < TempoAt) return 8;
    if (at < KnightMobilityAt) return 9;
    if (at < ThreatByPawnAt) return 4;
    return 6;
}

// An accumulator that keeps the sums apart by group.
struct GroupSum {
    EvalBreakdown &out;
    int32_t units[2] = {0, 0};
    void add(int at, int colour, int32_t n) {
        EvalPair w = evalWeights.pair[at];
        TermGroup &g = out.groups[groupOf(at)];
        g.middle[colour] += w.middle * n;
        g.end[colour] += w.end * n;
    }
    void kingAttack(int colour, int kind, int32_t squares) {
        units[colour] += evalWeights.kingAttack[kind] * squares;
    }
    void kingDanger(int colour, int attackers) {
        if (attackers >= 2) out.groups[5].middle[colour] += terms::kingDanger(units[colour]);
    }
};

} // namespace

EvalBreakdown explainEvaluation(const NodeState &s, bool whiteToMove) {
    EvalBreakdown out{};
    for (int g = 0; g < TermGroupCount; ++g) out.groups[g].name = GroupNames[g];
    terms::Side sides[2];
    terms::scanBoard(sides);
    uint64_t passed[2] = {0, 0};
    GroupSum sum{out};
    terms::materialTerms(sum, sides);
    terms::pawnStructure(sum, sides[0].byKind[PawnKind], sides[1].byKind[PawnKind], passed);
    terms::boardTerms(sum, sides, passed, s.count, whiteToMove);
    EvalPair total{0, 0};
    for (const TermGroup &g : out.groups)
        total = total + EvalPair{g.middle[0] - g.middle[1], g.end[0] - g.end[1]};
    out.scale = terms::endScale(s.count, sides, total.end >= 0 ? 0 : 1);
    out.fullScale = terms::FullScale;
    out.fullPhase = terms::fullPhase();
    out.phase = s.phase < out.fullPhase ? s.phase : out.fullPhase;
    out.whiteView = terms::blend(total, s.phase, out.scale);
    out.sideView = whiteToMove ? out.whiteView : -out.whiteView;
    return out;
}

} // namespace brevola::eval
