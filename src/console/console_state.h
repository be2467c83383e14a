// The console's own globals: the game clock, the move counter, the typed line
// and the input stream. Written by the console front end only.
#pragma once

#include <cstdint>
#include <cstdio>

namespace brevola {

constexpr int PromptLineSize = 10;  // a read takes at most 9 characters
constexpr int AnswerReadSize = 510; // answers: at most 509 characters

inline uint32_t gameTimeMs = 0;   // milliseconds left on the game clock; 0 = no game clock
inline int32_t movesPlayed = 0;   // time-control move counter; reset by F, never advanced
inline char *typedLine = nullptr; // the line last read at the prompt

// The one console input stream (standard input by default).
inline std::FILE *consoleIn = stdin;

} // namespace brevola
