/*
 * Renders EvalWeights as the text of a C++ header that defines eval::evalWeights, and writes that
 * text to a file. The provenance lines go into the opening comment. The pairs follow
 * eval::evalGroups, with each group's name and g.perLine pairs a row, and the scalar and list
 * fields follow them.
 */
#include "tune/weights_header.h"

#include <cstdio>

namespace brevola::tune {
namespace {

// Writes n values as a brace list, such as {1, 2, 3}.
std::string list(const int32_t *values, int n) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) {
        if (i) text += ", ";
        text += std::to_string(values[i]);
    }
    return text + "}";
}

} // namespace

std::string weightsHeaderText(const eval::EvalWeights &w,
                              const std::vector<std::string> &provenance) {
    std::string t;
    t += "// The evaluation's weights (the record's shape and what each entry means:\n";
    t += "// eval_layout.h). Written by brevola-tune, which reads the values compiled\n";
    t += "// into it and writes them back with the fitted ones in place.\n";
    for (const std::string &line : provenance) t += "// " + line + "\n";
    t += "#pragma once\n\n#include \"eval/eval_layout.h\"\n\nnamespace brevola::eval {\n\n";
    t += "// clang-format off\n";
    t += "inline constexpr EvalWeights evalWeights = {\n    .pair = {\n";
    char cell[40];
    // A row ends after perLine pairs or at the group's last pair, so a 64-entry group with 8 a
    // line takes 8 rows.
    for (const eval::EvalGroup &g : eval::evalGroups) {
        t += "        // " + std::string(g.name);
        if (g.count == 64) t += " (rank 1 first, files a to h, as its owner sees the board)";
        t += "\n";
        for (int i = 0; i < g.count; ++i) {
            if (i % g.perLine == 0) t += "        ";
            const eval::EvalPair &p = w.pair[g.at + i];
            // Each value is padded to four characters so the columns line up.
            std::snprintf(cell, sizeof cell, "{%4d, %4d},", static_cast<int>(p.middle),
                          static_cast<int>(p.end));
            t += cell;
            t += (i % g.perLine == g.perLine - 1 || i == g.count - 1) ? "\n" : " ";
        }
    }
    t += "    },\n";
    t += "    .kingAttack = " + list(w.kingAttack, 6) + ",\n";
    t += "    .kingDangerDivisor = " + std::to_string(w.kingDangerDivisor) + ",\n";
    t += "    .kingDangerCap = " + std::to_string(w.kingDangerCap) + ",\n";
    t += "    .phaseWeight = " + list(w.phaseWeight, 6) + ",\n";
    t += "    .scaleMaterial = " + list(w.scaleMaterial, 6) + ",\n";
    t += "    .scaleMinorWorth = " + std::to_string(w.scaleMinorWorth) + ",\n";
    t += "    .scaleNoPawns = " + std::to_string(w.scaleNoPawns) + ",\n";
    t += "    .scaleOppositeBishops = " + std::to_string(w.scaleOppositeBishops) + ",\n";
    t += "};\n// clang-format on\n\n} // namespace brevola::eval\n";
    return t;
}

bool writeWeightsHeader(const std::string &path, const eval::EvalWeights &weights,
                        const std::vector<std::string> &provenance) {
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::string text = weightsHeaderText(weights, provenance);
    // Success requires the whole text to be written and the close to succeed, so an error that
    // only shows when the file is flushed on close is still reported.
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace brevola::tune
