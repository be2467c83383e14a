// The thread team (Lazy SMP): helper threads search copies of the root
// position at staggered depths, sharing only the transposition table, while
// the calling thread searches, keeps the clock and reports.
#include <cstring>
#include <memory>
#include <thread>

#include "position/position_image.h"
#include "position/setup.h"
#include "search/search_parts.h"

namespace brevola::engine {
namespace {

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
