#include "tune/fit.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/ply.h"
#include "eval/eval_terms.h"
#include "movegen/attack.h"
#include "position/setup.h"
#include "uci/game.h"
#include "uci/words.h"

namespace brevola::tune {
namespace {

constexpr double Ln10Over400 = 2.302585092994046 / 400.0;

// What the model needs of a position besides its coefficients: the phase
// share of the middle game and the king-danger units, from the parameters.
struct Parts {
    double middle;
    double end;
    double units[2];
    bool danger[2]; // counted and below the cap
    double phaseShare;
    double endShare; // with the scale
    double value;
};

Parts modelParts(const Dataset &data, const PackedPosition &p, const double *w,
                 const eval::EvalWeights &held) {
    Parts parts{};
    const Coefficient *c = data.coefficients.data() + p.first;
    for (int i = 0; i < p.count; ++i) {
        parts.middle += c[i].n * w[2 * c[i].at];
        parts.end += c[i].n * w[2 * c[i].at + 1];
    }
    for (int side = 0; side < 2; ++side) {
        if (!(p.kingDanger & (1 << side))) continue;
        double u = 0;
        for (int kind = 0; kind < 6; ++kind)
            u += w[kingAttackParameter(kind)] * p.kingAttack[side][kind];
        double danger = u * u / held.kingDangerDivisor;
        parts.danger[side] = danger < held.kingDangerCap;
        if (!parts.danger[side]) danger = held.kingDangerCap;
        parts.units[side] = u;
        parts.middle += side == 0 ? danger : -danger;
    }
    double full = eval::terms::fullPhase(held);
    double phase = p.phase < full ? p.phase : full;
    int scale = p.scale[parts.end >= 0 ? 0 : 1];
    parts.phaseShare = phase / full;
    parts.endShare = (full - phase) / full * scale / eval::terms::FullScale;
    parts.value = parts.middle * parts.phaseShare + parts.end * parts.endShare;
    return parts;
}

} // namespace

bool addDataLine(Dataset &data, const std::string &text, std::string &why) {
    std::string line = text;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t semicolon = line.rfind(';');
    if (semicolon == std::string::npos) {
        why = "no ';' before the result";
        return false;
    }
    std::vector<std::string> resultWords = uci::wordsOf(line.substr(semicolon + 1));
    char *end = nullptr;
    double result = resultWords.size() == 1 ? std::strtod(resultWords[0].c_str(), &end) : -1;
    if (resultWords.size() != 1 || *end || (result != 0 && result != 0.5 && result != 1)) {
        why = "the result is not 1, 0.5 or 0";
        return false;
    }
    std::optional<std::string> fen = uci::checkedFen(uci::wordsOf(line.substr(0, semicolon)));
    if (!fen) {
        why = "not a position";
        return false;
    }
    loadFen(fen->c_str());
    if (isInCheck(historyMoved())) {
        why = "the side not to move is in check";
        return false;
    }
    Trace trace = traceOfBoard(historyToMove()->side == WhiteSide);
    PackedPosition p{};
    p.first = static_cast<uint32_t>(data.coefficients.size());
    p.count = static_cast<uint16_t>(trace.coefficients.size());
    p.phase = static_cast<uint8_t>(trace.phase);
    p.kingDanger =
        static_cast<uint8_t>((trace.kingDanger[0] ? 1 : 0) | (trace.kingDanger[1] ? 2 : 0));
    p.scale[0] = static_cast<uint8_t>(trace.scale[0]);
    p.scale[1] = static_cast<uint8_t>(trace.scale[1]);
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < 6; ++kind)
            p.kingAttack[side][kind] = trace.kingAttack[side][kind];
    p.result = static_cast<float>(result);
    data.coefficients.insert(data.coefficients.end(), trace.coefficients.begin(),
                             trace.coefficients.end());
    data.positions.push_back(p);
    return true;
}

bool readDataset(const std::string &path, Dataset &data, int64_t limit, int64_t &skipped,
                 std::FILE *log) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, why;
    int64_t number = 0;
    skipped = 0;
    while (std::getline(in, line)) {
        ++number;
        if (limit > 0 && static_cast<int64_t>(data.positions.size()) >= limit) break;
        if (line.empty() || line == "\r") continue;
        if (addDataLine(data, line, why)) continue;
        if (++skipped <= 5 && log)
            std::fprintf(log, "%s:%lld: left out: %s\n", path.c_str(),
                         static_cast<long long>(number), why.c_str());
    }
    return !in.bad();
}

Trace unpack(const Dataset &data, std::size_t i) {
    const PackedPosition &p = data.positions[i];
    Trace trace{};
    trace.coefficients.assign(data.coefficients.begin() + p.first,
                              data.coefficients.begin() + p.first + p.count);
    for (int side = 0; side < 2; ++side) {
        trace.kingDanger[side] = (p.kingDanger & (1 << side)) != 0;
        trace.scale[side] = p.scale[side];
        for (int kind = 0; kind < 6; ++kind)
            trace.kingAttack[side][kind] = p.kingAttack[side][kind];
    }
    trace.phase = p.phase;
    return trace;
}

std::vector<double> parametersOf(const eval::EvalWeights &weights) {
    std::vector<double> w(ParameterCount);
    for (int i = 0; i < eval::PairCount; ++i) {
        w[2 * i] = weights.pair[i].middle;
        w[2 * i + 1] = weights.pair[i].end;
    }
    for (int kind = 0; kind < 6; ++kind) w[kingAttackParameter(kind)] = weights.kingAttack[kind];
    return w;
}

eval::EvalWeights weightsOf(const std::vector<double> &w, const eval::EvalWeights &base) {
    eval::EvalWeights weights = base;
    auto whole = [](double x) { return static_cast<int32_t>(std::lround(x)); };
    for (int i = 0; i < eval::PairCount; ++i)
        weights.pair[i] = {whole(w[2 * i]), whole(w[2 * i + 1])};
    for (int kind = 0; kind < 6; ++kind)
        weights.kingAttack[kind] = whole(w[kingAttackParameter(kind)]);
    return weights;
}

double modelValue(const Dataset &data, const PackedPosition &p, const double *parameters,
                  const eval::EvalWeights &held) {
    return modelParts(data, p, parameters, held).value;
}

double winProbability(double k, double value) {
    return 1.0 / (1.0 + std::pow(10.0, -k * value / 400.0));
}

double modelError(const Dataset &data, Range range, const std::vector<double> &parameters, double k,
                  const eval::EvalWeights &held) {
    double total = 0;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const PackedPosition &p = data.positions[i];
        double e = p.result - winProbability(k, modelValue(data, p, parameters.data(), held));
        total += e * e;
    }
    return range.end > range.begin ? total / static_cast<double>(range.end - range.begin) : 0;
}

double engineError(const Dataset &data, Range range, const eval::EvalWeights &weights, double k) {
    double total = 0;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        double e =
            data.positions[i].result - winProbability(k, traceValue(unpack(data, i), weights));
        total += e * e;
    }
    return range.end > range.begin ? total / static_cast<double>(range.end - range.begin) : 0;
}

double errorGradient(const Dataset &data, Range range, const std::vector<double> &parameters,
                     double k, const eval::EvalWeights &held, std::vector<double> &gradient) {
    gradient.assign(ParameterCount, 0.0);
    double *g = gradient.data();
    const double *w = parameters.data();
    double total = 0;
    for (std::size_t i = range.begin; i < range.end; ++i) {
        const PackedPosition &p = data.positions[i];
        Parts parts = modelParts(data, p, w, held);
        double probability = winProbability(k, parts.value);
        double e = probability - p.result;
        total += e * e;
        // d(e^2)/d(value)
        double slope = 2 * e * probability * (1 - probability) * k * Ln10Over400;
        double middle = slope * parts.phaseShare, end = slope * parts.endShare;
        const Coefficient *c = data.coefficients.data() + p.first;
        for (int j = 0; j < p.count; ++j) {
            g[2 * c[j].at] += middle * c[j].n;
            g[2 * c[j].at + 1] += end * c[j].n;
        }
        for (int side = 0; side < 2; ++side) {
            if (!parts.danger[side]) continue;
            // d(u^2 / divisor)/d(weight of kind) = 2 u n(kind) / divisor
            double factor =
                middle * (side == 0 ? 1 : -1) * 2 * parts.units[side] / held.kingDangerDivisor;
            for (int kind = 0; kind < 6; ++kind)
                g[kingAttackParameter(kind)] += factor * p.kingAttack[side][kind];
        }
    }
    double n = static_cast<double>(range.end > range.begin ? range.end - range.begin : 1);
    for (double &x : gradient) x /= n;
    return total / n;
}

double fitK(const Dataset &data, Range range, const std::vector<double> &parameters,
            const eval::EvalWeights &held) {
    // The values once; then the error as a function of K alone, searched on
    // ever finer steps around the best.
    std::vector<double> values;
    values.reserve(range.end - range.begin);
    for (std::size_t i = range.begin; i < range.end; ++i)
        values.push_back(modelValue(data, data.positions[i], parameters.data(), held));
    auto error = [&](double k) {
        double total = 0;
        for (std::size_t i = range.begin; i < range.end; ++i) {
            double e = data.positions[i].result - winProbability(k, values[i - range.begin]);
            total += e * e;
        }
        return total;
    };
    double best = 1.0, bestError = error(best);
    for (double step = 0.5; step > 1e-4; step /= 10) {
        for (bool improved = true; improved;) {
            improved = false;
            for (double candidate : {best - step, best + step}) {
                if (candidate <= 0) continue;
                double e = error(candidate);
                if (e < bestError) {
                    best = candidate;
                    bestError = e;
                    improved = true;
                }
            }
        }
    }
    return best;
}

std::vector<double> adam(const Dataset &data, Range training, Range validation,
                         std::vector<double> parameters, double k, const eval::EvalWeights &held,
                         const AdamOptions &options, std::FILE *log) {
    std::vector<double> m(ParameterCount, 0.0), v(ParameterCount, 0.0), gradient;
    const std::vector<double> origin = parameters;
    bool validate = validation.end > validation.begin;
    std::vector<double> best = parameters;
    double bestError = validate ? modelError(data, validation, parameters, k, held) : 0;
    int bestEpoch = 0;
    double beta1Power = 1, beta2Power = 1;
    for (int epoch = 1; epoch <= options.epochs; ++epoch) {
        double error = errorGradient(data, training, parameters, k, held, gradient);
        beta1Power *= options.beta1;
        beta2Power *= options.beta2;
        for (int i = 0; i < ParameterCount; ++i) {
            gradient[i] += 2 * options.l2 * (parameters[i] - origin[i]);
            m[i] = options.beta1 * m[i] + (1 - options.beta1) * gradient[i];
            v[i] = options.beta2 * v[i] + (1 - options.beta2) * gradient[i] * gradient[i];
            double mHat = m[i] / (1 - beta1Power), vHat = v[i] / (1 - beta2Power);
            parameters[i] -= options.rate * mHat / (std::sqrt(vHat) + 1e-8);
        }
        if (epoch % options.checkEvery != 0 && epoch != options.epochs) continue;
        double heldOut = validate ? modelError(data, validation, parameters, k, held) : 0;
        if (log)
            std::fprintf(log, "epoch %5d  training error %.6f  validation error %.6f\n", epoch,
                         error, heldOut);
        if (!validate || heldOut < bestError) {
            best = parameters;
            bestError = heldOut;
            bestEpoch = epoch;
        }
    }
    if (log && validate)
        std::fprintf(log, "kept the weights of epoch %d (validation error %.6f)\n", bestEpoch,
                     bestError);
    return best;
}

void centrePlacement(eval::EvalWeights &weights) {
    for (int kind = 0; kind < 6; ++kind) {
        int first = kind == PawnKind ? 8 : 0, last = kind == PawnKind ? 56 : 64;
        int64_t middle = 0, end = 0;
        for (int sq = first; sq < last; ++sq) {
            middle += weights.pair[eval::placementAt(kind, sq)].middle;
            end += weights.pair[eval::placementAt(kind, sq)].end;
        }
        double n = last - first;
        eval::EvalPair mean{static_cast<int32_t>(std::lround(static_cast<double>(middle) / n)),
                            static_cast<int32_t>(std::lround(static_cast<double>(end) / n))};
        for (int sq = first; sq < last; ++sq)
            weights.pair[eval::placementAt(kind, sq)] =
                weights.pair[eval::placementAt(kind, sq)] - mean;
        if (kind != KingKind)
            weights.pair[eval::PieceValueAt + kind] =
                weights.pair[eval::PieceValueAt + kind] + mean;
    }
}

} // namespace brevola::tune
