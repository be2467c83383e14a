// The main thread's reports, handed to the caller's hook: every line of a
// completed iteration, a root search that fell outside its aspiration
// window, and each root move as it is taken up. The search never prints.
#include "search/search_parts.h"

namespace brevola::engine {
namespace {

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

constexpr int32_t QuietReportsMs = 1000; // no bound or current-move reports before

} // namespace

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

} // namespace brevola::engine
