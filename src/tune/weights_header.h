// The text of the weights' header (src/eval/eval_weights.h) for a weights
// record: every pair under its group's name, the king-attack weights and the
// held constants, after an opening comment that says where it came from.
#pragma once

#include <string>
#include <vector>

#include "eval/eval_layout.h"

namespace brevola::tune {

std::string weightsHeaderText(const eval::EvalWeights &weights,
                              const std::vector<std::string> &provenance);

// Writes the text to `path`; false when the file cannot be written.
bool writeWeightsHeader(const std::string &path, const eval::EvalWeights &weights,
                        const std::vector<std::string> &provenance);

} // namespace brevola::tune
