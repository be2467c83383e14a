// The search thread: a "go" starts the engine search on its own thread, a
// watchdog stops it at the time rule's hard limit, "info" lines report each
// iteration and exactly one "bestmove" ends it. "go perft" runs on the input
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "uci/time_plan.h"

namespace brevola::uci {

// Starts a search of the game's position as `go` asks (a perft runs at once
// instead). No search may be running.
void startGo(const GoParameters &go);

// "ponderhit": the expected move was played; a "go ponder" search goes on
// as a search on the clock that go gave, counted from now. Nothing when no
// search ponders.
void ponderHit();

// True from "go" until the search has answered (for "go infinite", until the
// stop that lets it answer).
bool searchIsRunning();

// Search threads of the engine search (option Threads), 1 to
// engine::MaxThreads; set only while no search runs. Their records keep what
// they learned until newSearchGame.
void setSearchThreads(int threads);
int searchThreads();
// Forgets what earlier searches learned: the table, killers and histories.
void newSearchGame();

// Hash (MiB), Clear Hash and Threads: 0 or false leaves one as it is.
struct TableOptions {
    int hashMiB = 0;
    int threads = 0;
    bool clearHash = false;
};
// The table and the threads never change under a search: sent while one
// runs, the change waits until it has sent its bestmove, when its thread
// applies it (not the next go, on the GUI's clock); otherwise it applies now.
void changeTableOptions(const TableOptions &change);

// What the engine search's time rule sets aside per move for the GUI and
// the network (option Move Overhead), 0 to MaxMoveOverheadMs ms. Set only
// while no search runs.
void setMoveOverhead(int32_t ms);

// Play below full strength: with `limit` (UCI_LimitStrength) the skill that
// `elo` (UCI_Elo, MinUciElo to MaxUciElo) stands for, else `skillLevel`
// (Skill Level, 0 to 20; 20 is full strength). Set only while no search runs.
// The scale is measured by games at 10 s + 0.1 s against a reference
// engine's own Elo setting (docs/uci.md, "Playing below full strength"): a skill step is
// worth about EloPerSkillStep, skill 0 stands at EloAtLevelZero.
constexpr int32_t MinUciElo = 1200;
constexpr int32_t MaxUciElo = 1900;
constexpr int32_t DefaultUciElo = 1500;
constexpr int32_t EloAtLevelZero = 659;
constexpr int32_t EloPerSkillStep = 87;
static_assert((MaxUciElo - EloAtLevelZero) * 100 / EloPerSkillStep < 20 * 100,
              "the highest UCI_Elo stays below full strength");
void setStrength(bool limit, int32_t elo, int32_t skillLevel);

// The strength level, in hundredths of a skill step, that `elo` stands for
// (clamped to MinUciElo .. MaxUciElo).
int32_t levelForElo(int32_t elo);

// Lines the engine search reports per iteration (option MultiPV), 1 to
// engine::MaxMultiPv. Set only while no search runs.
void setMultiPv(int lines);

// The search "go" runs: the console's (Classic) or the engine search, the
// default. Set only while no search runs.
void setClassicSearch(bool classic);
bool classicSearch();

// Ends a running search, which then prints its bestmove, and waits for its
// threads; nothing when none runs.
void finishSearch();

// "e2e4: 13160" for each legal root move, then "Nodes searched: N" (a perft
// to `depth` plies, 1 to 63; any other depth does nothing).
void runPerftDivide(int64_t depth);

} // namespace brevola::uci
