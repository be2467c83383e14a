// Weaker play (Skill Level, UCI_Elo): the search finds several lines and
// plays one of them with an error that grows as the skill falls.
#include "search/search_parts.h"

namespace brevola::engine {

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

} // namespace brevola::engine
