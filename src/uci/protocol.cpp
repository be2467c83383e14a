#include "uci/protocol.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/output.h"
#include "core/ply.h"
#include "core/settings.h"
#include "core/system.h"
#include "core/version.h"
#include "search/search.h"
#include "search/transposition_table.h"
#include "uci/game.h"
#include "uci/output.h"
#include "uci/search_thread.h"
#include "uci/time_plan.h"
#include "uci/words.h"

namespace brevola::uci {
namespace {

// Where the engine's console trace goes: the sink, or standard error after
// "debug on". Switched only while no search runs.
struct TraceRoute {
    std::FILE *sink = nullptr;
    bool debugOn = false;
};
TraceRoute trace;

void routeEngineOutput() { consoleOut = trace.debugOn || !trace.sink ? stderr : trace.sink; }

// The engine search's threads: option Threads.
constexpr int DefaultThreads = 1;
constexpr int MaxThreadsOption = engine::MaxThreads;

// The strength options as the GUI set them (read together by setStrength).
struct StrengthOptions {
    bool limit = false;
    int32_t elo = DefaultUciElo;
    int32_t skill = engine::MaxSkill;
};
StrengthOptions strength;

using Words = std::vector<std::string>;

// One handler per command; `at` is the index of the command's first argument.
// False ends the session.
using Handler = bool (*)(const Words &words, std::size_t at);

bool onUci(const Words &, std::size_t) {
    send(std::string("id name Brevola ") + Version);
    send("id author the Brevola authors");
    send("option name Hash type spin default " + std::to_string(engine::DefaultHashMiB) + " min " +
         std::to_string(engine::MinHashMiB) + " max " + std::to_string(engine::MaxHashMiB));
    send("option name Clear Hash type button");
    send("option name Threads type spin default " + std::to_string(DefaultThreads) + " min 1 max " +
         std::to_string(MaxThreadsOption));
    send("option name MultiPV type spin default 1 min 1 max " + std::to_string(engine::MaxMultiPv));
    send("option name Ponder type check default false");
    send("option name Move Overhead type spin default " + std::to_string(EngineReserveMs) +
         " min 0 max " + std::to_string(MaxMoveOverheadMs));
    send("option name UCI_LimitStrength type check default false");
    send("option name UCI_Elo type spin default " + std::to_string(DefaultUciElo) + " min " +
         std::to_string(MinUciElo) + " max " + std::to_string(MaxUciElo));
    send("option name Skill Level type spin default 20 min 0 max 20");
    send("option name Classic type check default false");
    send("uciok");
    return true;
}

bool onIsReady(const Words &, std::size_t) {
    // A search that has ended has applied the options sent while it ran.
    if (!searchIsRunning()) finishSearch();
    send("readyok");
    return true;
}

bool onStop(const Words &, std::size_t) {
    finishSearch();
    return true;
}

bool onQuit(const Words &, std::size_t) {
    finishSearch();
    return false;
}

bool onDebug(const Words &words, std::size_t at) {
    if (at < words.size()) trace.debugOn = words[at] == "on";
    return true;
}

bool onNewGame(const Words &, std::size_t) {
    finishSearch();
    newSearchGame();
    routeEngineOutput();
    forgetGame();
    setGame(StartPositionFen, {});
    return true;
}

bool onPosition(const Words &words, std::size_t at) {
    finishSearch();
    routeEngineOutput();
    if (at >= words.size()) return true;
    std::string fen;
    std::size_t next = at + 1;
    if (words[at] == "startpos") {
        fen = StartPositionFen;
    } else if (words[at] == "fen") {
        Words fields;
        while (next < words.size() && words[next] != "moves") fields.push_back(words[next++]);
        std::optional<std::string> checked = checkedFen(fields);
        if (!checked) {
            send("info string invalid FEN, the position is unchanged");
            return true;
        }
        fen = *checked;
    } else {
        return true;
    }
    Words moves;
    if (next < words.size() && words[next] == "moves")
        moves.assign(words.begin() + static_cast<std::ptrdiff_t>(next) + 1, words.end());
    if (!setGame(fen, moves))
        send("info string invalid FEN (the side not to move is in check), the position is "
             "unchanged");
    return true;
}

bool onGo(const Words &words, std::size_t at) {
    finishSearch();
    routeEngineOutput();
    std::string rest;
    for (std::size_t i = at; i < words.size(); ++i) rest += words[i] + " ";
    startGo(parseGo(rest));
    return true;
}

// "setoption name N [value V]": the name may have several words; names and
// check values are read in any case. Unknown options and bad values are
// ignored. A search that runs goes on; what it would change waits for it.
bool onSetOption(const Words &words, std::size_t at) {
    if (at >= words.size() || lowerCase(words[at]) != "name") return true;
    std::string name, value;
    std::size_t i = at + 1;
    for (; i < words.size() && lowerCase(words[i]) != "value"; ++i) {
        if (!name.empty()) name.push_back(' ');
        name.append(lowerCase(words[i]));
    }
    for (++i; i < words.size(); ++i) {
        if (!value.empty()) value.push_back(' ');
        value.append(words[i]);
    }
    if (name == "classic") {
        std::string v = lowerCase(value);
        if (v == "true" || v == "false") setClassicSearch(v == "true");
    } else if (name == "hash") {
        int64_t mib = 0;
        if (parseWholeNumber(value, mib))
            changeTableOptions({static_cast<int>(
                std::clamp<int64_t>(mib, engine::MinHashMiB, engine::MaxHashMiB))});
    } else if (name == "move overhead") {
        int64_t ms = 0;
        if (parseWholeNumber(value, ms))
            setMoveOverhead(static_cast<int32_t>(std::clamp<int64_t>(ms, 0, MaxMoveOverheadMs)));
    } else if (name == "uci_limitstrength") {
        std::string v = lowerCase(value);
        if (v == "true" || v == "false") strength.limit = v == "true";
        setStrength(strength.limit, strength.elo, strength.skill);
    } else if (name == "uci_elo") {
        int64_t elo = 0;
        if (parseWholeNumber(value, elo))
            strength.elo = static_cast<int32_t>(std::clamp<int64_t>(elo, MinUciElo, MaxUciElo));
        setStrength(strength.limit, strength.elo, strength.skill);
    } else if (name == "skill level") {
        int64_t level = 0;
        if (parseWholeNumber(value, level))
            strength.skill = static_cast<int32_t>(std::clamp<int64_t>(level, 0, engine::MaxSkill));
        setStrength(strength.limit, strength.elo, strength.skill);
    } else if (name == "multipv") {
        int64_t lines = 0;
        if (parseWholeNumber(value, lines))
            setMultiPv(static_cast<int>(std::clamp<int64_t>(lines, 1, engine::MaxMultiPv)));
    } else if (name == "clear hash") {
        changeTableOptions({0, 0, true});
    } else if (name == "threads") {
        int64_t threads = 0;
        if (parseWholeNumber(value, threads))
            changeTableOptions(
                {0, static_cast<int>(std::clamp<int64_t>(threads, 1, MaxThreadsOption))});
    }
    return true;
}

bool onIgnored(const Words &, std::size_t) { return true; }

// "eval": the engine search's evaluation of the game's position, term by
// term, in centipawns.
bool onEvaluate(const Words &, std::size_t) {
    for (const std::string &line : evaluationReport()) send(line);
    return true;
}

// "d": the position the next go searches, drawn, with its FEN and key.
bool onDisplay(const Words &, std::size_t) {
    for (const std::string &line : gamePicture()) send(line);
    return true;
}

bool onPonderHit(const Words &, std::size_t) {
    ponderHit();
    return true;
}

struct Command {
    const char *name;
    Handler handler;
};
constexpr Command Commands[] = {
    {"uci", onUci},
    {"isready", onIsReady},
    {"ucinewgame", onNewGame},
    {"position", onPosition},
    {"go", onGo},
    {"stop", onStop},
    {"quit", onQuit},
    {"debug", onDebug},
    {"setoption", onSetOption},
    {"register", onIgnored},
    {"ponderhit", onPonderHit},
    {"d", onDisplay},
    {"eval", onEvaluate},
};

// One line; false after "quit". An unknown word before a command is skipped,
// as the protocol asks.
bool handleLine(const std::string &line) {
    Words words = wordsOf(line);
    for (std::size_t at = 0; at < words.size(); ++at)
        for (const Command &command : Commands)
            if (words[at] == command.name) return command.handler(words, at + 1);
    return true;
}

// The next line of `in`, of any length, with its newline (none at the end of
// input); false when nothing is left.
bool readLine(std::FILE *in, std::string &line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

} // namespace

int runUci(std::FILE *in, std::FILE *out) {
    setOutput(out);
    trace.sink = openDiscardStream();
    trace.debugOn = false;
    fenInputText = fenInputBuffer;
    fenOutputText = fenOutputBuffer;
    runningScore = 0;
    setClassicSearch(false);
    setSearchThreads(DefaultThreads);
    setMultiPv(1);
    setMoveOverhead(EngineReserveMs);
    strength = StrengthOptions{};
    setStrength(false, DefaultUciElo, engine::MaxSkill);
    if (engine::tableSizeMiB() != engine::DefaultHashMiB)
        engine::resizeTable(engine::DefaultHashMiB);
    newSearchGame();
    routeEngineOutput();
    forgetGame();
    setGame(StartPositionFen, {});

    std::string line;
    while (readLine(in, line))
        if (!handleLine(line)) break;
    finishSearch();

    consoleOut = stdout;
    if (trace.sink) std::fclose(trace.sink);
    trace.sink = nullptr;
    setOutput(stdout);
    return 0;
}

} // namespace brevola::uci
