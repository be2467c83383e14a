#include "uci/info.h"

#include <algorithm>

#include "core/ply.h"
#include "search/search.h"

namespace brevola::uci {
namespace {

constexpr int32_t MateThreshold = MateValue - 256 * ScoreUnit;

} // namespace

std::string scoreText(UciScore score) {
    return (score.mate ? "mate " : "cp ") + std::to_string(score.value);
}

bool isMateValue(int32_t value) { return value >= MateThreshold || value <= -MateThreshold; }

UciScore classicScore(int32_t value, int32_t mateDepth) {
    if (value >= MateThreshold) return {true, std::max(1, mateDepth / 2)};
    if (value <= -MateThreshold) return {true, -std::max(1, mateDepth / 2 - 1)};
    int64_t cp = static_cast<int64_t>(value) * 100 / (256 * int64_t{ScoreUnit});
    return {false, static_cast<int32_t>(cp)};
}

UciScore engineScore(int32_t score) {
    if (score >= engine::MateBound) return {true, (engine::MateScore - score + 1) / 2};
    if (score <= -engine::MateBound) return {true, -((engine::MateScore + score) / 2)};
    return {false, score};
}

std::string infoLineText(const InfoLine &info) {
    uint64_t nps = info.nodes * 1000 / static_cast<uint64_t>(std::max(1, info.timeMs));
    std::string text =
        "depth " + std::to_string(info.depth) + " seldepth " + std::to_string(info.seldepth) +
        (info.multipv ? " multipv " + std::to_string(info.multipv) : "") + " score " +
        scoreText(engineScore(info.score)) + (*info.bound ? std::string(" ") + info.bound : "") +
        " nodes " + std::to_string(info.nodes) + " nps " + std::to_string(nps) + " hashfull " +
        std::to_string(info.hashfull) + " time " + std::to_string(info.timeMs);
    if (!info.pv.empty()) {
        text += " pv";
        for (const std::string &move : info.pv) text += " " + move;
    }
    return text;
}

} // namespace brevola::uci
