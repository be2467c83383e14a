// brevola-tune: fits the evaluation's weights to the results of the games
// whose positions a data file holds ("FEN;result" lines, as brevola-datagen
// writes them). It starts from the weights compiled in, fits the scaling
// constant K, then every weight by Adam on the mean squared error between
// sigmoid(K x evaluation) and the results (with a small penalty for each
// weight's distance from where it started), and writes the weights' header.
// The last part of the data (by default a tenth) is held out: the weights
// kept are those with the least error there.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/output.h"
#include "eval/eval_weights.h"
#include "tune/fit.h"
#include "tune/weights_header.h"
#include "tune/workers.h"

using namespace brevola;
using namespace brevola::tune;

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: brevola-tune --data FILE [options]\n"
        "  --output FILE    the weights' header to write (src/eval/eval_weights.h);\n"
        "                   without it nothing is written\n"
        "  --epochs N       Adam steps over the whole training data (1000)\n"
        "  --rate X         Adam's step in centipawns (1)\n"
        "  --l2 X           penalty X x (w - w0)^2 per weight for leaving its start (3e-8)\n"
        "  --holdout X      share of the data, from its end, held out (0.1)\n"
        "  --limit N        read at most N positions (all)\n"
        "  --k X            the scaling constant, instead of fitting it\n"
        "  --note TEXT      a line for the header's opening comment (repeatable)\n");
}

// Rejects empty text, trailing characters and values outside [least, most]; NaN fails the range
// test too. For example --rate 1e-9 is refused.
bool readNumber(const char *text, double least, double most, double &value) {
    char *end = nullptr;
    double v = std::strtod(text, &end);
    if (!*text || *end || !(v >= least && v <= most)) return false;
    value = v;
    return true;
}

std::string baseName(const std::string &path) {
    // Both slash kinds count as separators.
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char **argv) {
    std::string dataPath, output;
    std::vector<std::string> notes;
    AdamOptions adamOptions;
    double holdout = 0.1, limit = 0, fixedK = 0;
    // Every option except help takes the next argument as its value. An option left without one
    // prints the usage and exits with 2.
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char *value = argv[++i];
        double x = 0;
        bool ok = true;
        // Epochs are read as a real number and truncated, so "2.7" runs 2. An unknown option fails
        // like a bad value.
        if (option == "--data")
            dataPath = value;
        else if (option == "--output")
            output = value;
        else if (option == "--note")
            notes.push_back(value);
        else if (option == "--epochs")
            ok = readNumber(value, 0, 1e7, x), adamOptions.epochs = static_cast<int>(x);
        else if (option == "--rate")
            ok = readNumber(value, 1e-6, 1e4, adamOptions.rate);
        else if (option == "--l2")
            ok = readNumber(value, 0, 1, adamOptions.l2);
        else if (option == "--holdout")
            ok = readNumber(value, 0, 0.9, holdout);
        else if (option == "--limit")
            ok = readNumber(value, 0, 4e9, limit);
        else if (option == "--k")
            ok = readNumber(value, 1e-3, 100, fixedK);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "brevola-tune: bad option %s %s\n", option.c_str(), value);
            usage();
            return 2;
        }
    }
    if (dataPath.empty()) {
        usage();
        return 2;
    }
    // The settings in effect, for the header's opening comment.
    char settings[200];
    std::snprintf(settings, sizeof settings, " --epochs %d --rate %g --l2 %g --holdout %g",
                  adamOptions.epochs, adamOptions.rate, adamOptions.l2, holdout);
    // The data path is reduced to its base name. The limit and K are added to the recorded command
    // only when they were given.
    std::string command = "brevola-tune --data " + baseName(dataPath) + settings;
    if (limit > 0) command += " --limit " + std::to_string(static_cast<int64_t>(limit));
    if (fixedK > 0) command += " --k " + std::to_string(fixedK);
    consoleOut = traceSink();

    Dataset data;
    int64_t skipped = 0;
    // A limit of 0 reads every position.
    if (!readDataset(dataPath, data, static_cast<int64_t>(limit), skipped, stderr)) {
        std::fprintf(stderr, "brevola-tune: cannot read %s\n", dataPath.c_str());
        return 1;
    }
    std::size_t n = data.positions.size();
    if (n == 0) {
        std::fprintf(stderr, "brevola-tune: no positions in %s\n", dataPath.c_str());
        return 1;
    }
    // The held-out size is truncated. With 1005 positions and 0.1, it is 100: training is [0, 905)
    // and validation is [905, 1005). A holdout of 0 leaves validation empty.
    std::size_t validationSize = static_cast<std::size_t>(static_cast<double>(n) * holdout);
    Range training{0, n - validationSize}, validation{n - validationSize, n};
    std::printf("positions: %zu (training %zu, held out %zu), lines left out: %lld, "
                "coefficients: %zu\n",
                n, training.end, validationSize, static_cast<long long>(skipped),
                data.coefficients.size());

    const eval::EvalWeights &start = eval::evalWeights;
    std::vector<double> parameters = parametersOf(start);
    // K is fitted on the training range with the starting weights, unless --k gave one.
    double k = fixedK > 0 ? fixedK : fitK(data, training, parameters, start);
    // The before and after errors use the engine's integer evaluation, so they are comparable with
    // the rounded tuned weights.
    double trainingBefore = engineError(data, training, start, k);
    double validationBefore = engineError(data, validation, start, k);
    std::printf("K: %.4f%s\n", k, fixedK > 0 ? " (given)" : " (fitted)");
    std::printf("error before: training %.6f, held out %.6f\n", trainingBefore, validationBefore);
    std::fflush(stdout);

    parameters = adam(data, training, validation, parameters, k, start, adamOptions, stdout);
    // The parameters are rounded into a copy of the compiled weights and then centred, so the
    // after errors and the header both reflect the centred weights.
    eval::EvalWeights tuned = weightsOf(parameters, start);
    centrePlacement(tuned);
    double trainingAfter = engineError(data, training, tuned, k);
    double validationAfter = engineError(data, validation, tuned, k);
    std::printf("error after:  training %.6f, held out %.6f\n", trainingAfter, validationAfter);
    // This refitted K is only printed; the header records the K used for tuning.
    std::printf("K for the new weights: %.4f\n", fitK(data, training, parametersOf(tuned), tuned));

    // Without --output the run ends here, after printing its figures.
    if (output.empty()) return 0;
    char figures[200];
    std::snprintf(
        figures, sizeof figures,
        "%zu positions (%zu held out), K %.4f; error %.6f -> %.6f (held out %.6f -> %.6f).", n,
        validationSize, k, trainingBefore, trainingAfter, validationBefore, validationAfter);
    // The recorded command comes first, then the error figures, then each --note in the order
    // given.
    std::vector<std::string> provenance = {"Fitted by: " + command, figures};
    provenance.insert(provenance.end(), notes.begin(), notes.end());
    if (!writeWeightsHeader(output, tuned, provenance)) {
        std::fprintf(stderr, "brevola-tune: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("wrote %s\n", output.c_str());
    return 0;
}
