/*
 * Builds a position's Trace by running the evaluation's term functions with TraceSum as the
 * accumulator, so each term adds a count against a weight index rather than a weight. The counts
 * are netted white minus black, and king-attack squares and king danger are written straight into
 * the trace. traceValue then turns a trace and a set of weights into the engine's integer
 * evaluation, applying king danger, the end-game scale and the phase blend.
 */
#include "tune/trace.h"

#include "eval/eval_terms.h"

namespace brevola::tune {
namespace {

// The tuner's accumulator: counts per weight, white's minus black's.
struct TraceSum {
    // Indexed like EvalWeights::pair; the empty braces at its definition zero it before the terms
    // add to it.
    int32_t counts[eval::PairCount];
    Trace *trace;

    void add(int at, int colour, int32_t n) { counts[at] += colour == 0 ? n : -n; }
    void kingAttack(int colour, int kind, int32_t squares) {
        trace->kingAttack[colour][kind] =
            static_cast<uint8_t>(trace->kingAttack[colour][kind] + squares);
    }
    // Each call overwrites the flag: two or more attackers set it and fewer clear it.
    void kingDanger(int colour, int attackers) { trace->kingDanger[colour] = attackers >= 2; }
};

} // namespace

Trace traceOfBoard(bool whiteToMove) {
    using namespace eval::terms;
    Trace trace{};
    Side sides[2];
    scanBoard(sides);
    TraceSum sum{};
    sum.trace = &trace;
    materialTerms(sum, sides);
    uint64_t passed[2];
    pawnStructure(sum, sides[0].byKind[PawnKind], sides[1].byKind[PawnKind], passed);
    uint8_t pieces[12];
    for (int c = 0; c < 2; ++c)
        for (int kind = 0; kind < 6; ++kind) {
            // Piece counts are stored as white's six kinds, then black's. The phase is the sum of
            // each count times its kind's phaseWeight.
            pieces[6 * c + kind] = static_cast<uint8_t>(count(sides[c].byKind[kind]));
            trace.phase += pieces[6 * c + kind] * eval::evalWeights.phaseWeight[kind];
        }
    boardTerms(sum, sides, passed, pieces, whiteToMove);
    trace.scale[0] = endScale(pieces, sides, 0);
    trace.scale[1] = endScale(pieces, sides, 1);
    // Only nonzero net counts are stored, in rising index order, so a count that cancels between
    // the sides takes no space.
    for (int at = 0; at < eval::PairCount; ++at)
        if (sum.counts[at])
            trace.coefficients.push_back(
                {static_cast<uint16_t>(at), static_cast<int16_t>(sum.counts[at])});
    return trace;
}

int32_t traceValue(const Trace &trace, const eval::EvalWeights &weights) {
    eval::EvalPair total{0, 0};
    for (const Coefficient &c : trace.coefficients) total = total + weights.pair[c.at] * c.n;
    for (int side = 0; side < 2; ++side) {
        if (!trace.kingDanger[side]) continue;
        int32_t units = 0;
        for (int kind = 0; kind < 6; ++kind)
            units += weights.kingAttack[kind] * trace.kingAttack[side][kind];
        // King danger from the summed attack units goes into the middle-game sum only: added for
        // white, subtracted for black.
        int32_t danger = eval::terms::kingDanger(units, weights);
        total.middle += side == 0 ? danger : -danger;
    }
    // The end-game sum's sign picks the scale: 0 or more uses white's (index 0), and for example
    // -35 uses black's.
    int32_t scale = trace.scale[total.end >= 0 ? 0 : 1];
    return eval::terms::blend(total, trace.phase, scale, weights);
}

} // namespace brevola::tune
