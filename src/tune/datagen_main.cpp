// brevola-datagen: self-play games of the engine search for the tuner's
// data. Each game starts from an opening of the openings file, chosen by the
// game's seed, plays a few random plies and then the engine's moves at a node
// limit; its quiet positions are written as "FEN;result" lines, white's
// result. The output depends on the options alone: game i always comes out
// the same, whatever the number of parts that play the games.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/output.h"
#include "search/search.h"
#include "search/search_record.h"
#include "search/transposition_table.h"
#include "tune/selfplay.h"
#include "tune/workers.h"

using namespace brevola;
using namespace brevola::tune;

namespace {

struct Run {
    int64_t games = 100;
    uint64_t seed = 1;
    int threads = 1;
    int hashMiB = 16;
    double maxSeconds = 0; // 0: no limit
    std::string output;
    std::string openingsPath = "tools/data/openings.epd";
    std::vector<std::string> openings;
    SelfPlayOptions play;
};

void usage() {
    std::fprintf(stderr,
                 "usage: brevola-datagen --output FILE [options]\n"
                 "  --games N          games to play (100)\n"
                 "  --nodes N          nodes per move (5000)\n"
                 "  --seed N           seed of the games' openings and random plies (1)\n"
                 "  --threads N        games played at a time, each part in a process of its own\n"
                 "                     where the system has them (1); the output is the same\n"
                 "  --openings FILE    EPD or FEN openings, one a line (tools/data/openings.epd)\n"
                 "  --random-plies N   random moves after the opening (4)\n"
                 "  --hash MIB         transposition table per process (16)\n"
                 "  --max-seconds S    start no game after S seconds (no limit)\n");
}

std::string partPath(const Run &run, int part) {
    return run.threads == 1 ? run.output : run.output + ".part" + std::to_string(part);
}

struct Tally {
    int64_t games = 0, positions = 0, plies = 0;
    int64_t white = 0, draws = 0, black = 0;
    int64_t ends[static_cast<int>(GameEnd::Dropped) + 1] = {};
};

void printTally(const char *what, const Tally &t, double seconds) {
    std::fprintf(stderr, "%s: %lld games, %lld positions, %lld plies, +%lld =%lld -%lld, %.0f s\n",
                 what, static_cast<long long>(t.games), static_cast<long long>(t.positions),
                 static_cast<long long>(t.plies), static_cast<long long>(t.white),
                 static_cast<long long>(t.draws), static_cast<long long>(t.black), seconds);
}

bool playPart(int part, void *context) {
    const Run &run = *static_cast<const Run *>(context);
    consoleOut = traceSink();
    engine::resizeTable(run.hashMiB);
    auto record = std::make_unique<engine::SearchRecord>();
    std::string path = partPath(run, part);
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "brevola-datagen: cannot write %s\n", path.c_str());
        return false;
    }
    int64_t first = run.games * part / run.threads, last = run.games * (part + 1) / run.threads;
    auto start = std::chrono::steady_clock::now();
    auto seconds = [&start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    Tally tally;
    bool ok = true;
    for (int64_t i = first; i < last; ++i) {
        if (run.maxSeconds > 0 && seconds() >= run.maxSeconds) break;
        uint64_t gameSeed = gameSeedOf(run.seed, static_cast<uint64_t>(i));
        const std::string &opening = run.openings[gameSeed % run.openings.size()];
        GameRecord game = playGame(opening, gameSeed, run.play, *record);
        std::string lines = dataLines(game);
        if (std::fwrite(lines.data(), 1, lines.size(), out) != lines.size() || std::fflush(out)) {
            std::fprintf(stderr, "brevola-datagen: cannot write %s\n", path.c_str());
            ok = false;
            break;
        }
        ++tally.games;
        ++tally.ends[static_cast<int>(game.end)];
        if (game.end != GameEnd::Dropped) {
            tally.positions += static_cast<int64_t>(game.positions.size());
            tally.plies += game.plies;
            if (game.result == 1.0)
                ++tally.white;
            else if (game.result == 0.0)
                ++tally.black;
            else
                ++tally.draws;
        }
        if (tally.games % 20 == 0) {
            std::string what = "part " + std::to_string(part) + " so far";
            printTally(what.c_str(), tally, seconds());
        }
    }
    if (std::fclose(out) != 0) ok = false;
    std::string what = "part " + std::to_string(part) + " (games " + std::to_string(first) +
                       " to " + std::to_string(first + tally.games - 1) + ")";
    printTally(what.c_str(), tally, seconds());
    for (int e = static_cast<int>(GameEnd::Checkmate); e <= static_cast<int>(GameEnd::Dropped); ++e)
        if (tally.ends[e])
            std::fprintf(stderr, "  %s: %lld\n", gameEndName(static_cast<GameEnd>(e)),
                         static_cast<long long>(tally.ends[e]));
    return ok;
}

// The parts' files, in order, into the output file.
bool mergeParts(const Run &run) {
    std::FILE *out = std::fopen(run.output.c_str(), "w");
    if (!out) return false;
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (int part = 0; part < run.threads; ++part) {
        std::string path = partPath(run, part);
        std::FILE *in = std::fopen(path.c_str(), "r");
        if (!in) {
            ok = false;
            continue;
        }
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            if (std::fwrite(buffer.data(), 1, n, out) != n) ok = false;
        std::fclose(in);
        std::remove(path.c_str());
    }
    return std::fclose(out) == 0 && ok;
}

bool readNumber(const char *text, int64_t least, int64_t &value) {
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (!*text || *end || v < least) return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char **argv) {
    Run run;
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
        int64_t n = 0;
        bool ok = true;
        if (option == "--games")
            ok = readNumber(value, 1, run.games);
        else if (option == "--nodes")
            ok = readNumber(value, 1, n), run.play.nodes = static_cast<uint64_t>(n);
        else if (option == "--seed")
            ok = readNumber(value, 0, n), run.seed = static_cast<uint64_t>(n);
        else if (option == "--threads")
            ok = readNumber(value, 1, n) && n <= 256, run.threads = static_cast<int>(n);
        else if (option == "--random-plies")
            ok = readNumber(value, 0, n) && n <= 100,
            run.play.randomPlies = static_cast<int32_t>(n);
        else if (option == "--hash")
            ok = readNumber(value, 1, n) && n <= engine::MaxHashMiB,
            run.hashMiB = static_cast<int>(n);
        else if (option == "--max-seconds")
            ok = readNumber(value, 1, n), run.maxSeconds = static_cast<double>(n);
        else if (option == "--output")
            run.output = value;
        else if (option == "--openings")
            run.openingsPath = value;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "brevola-datagen: bad option %s %s\n", option.c_str(), value);
            usage();
            return 2;
        }
    }
    if (run.output.empty()) {
        usage();
        return 2;
    }
    run.openings = readOpenings(run.openingsPath);
    if (run.openings.empty()) {
        std::fprintf(stderr, "brevola-datagen: no openings in %s\n", run.openingsPath.c_str());
        return 1;
    }
    if (run.threads > run.games) run.threads = static_cast<int>(run.games);
    bool ok = runParts(run.threads, playPart, &run);
    if (run.threads > 1 && !mergeParts(run)) {
        std::fprintf(stderr, "brevola-datagen: cannot write %s\n", run.output.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
