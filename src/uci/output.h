// The UCI output: whole lines, flushed at once, from the input thread and the
// search thread alike.
#pragma once

#include <cstdio>
#include <string>

namespace brevola::uci {

// Where the lines go (set by runUci before anything is sent).
void setOutput(std::FILE *stream);

// Writes `line` and a newline, flushed, as one unit.
void send(const std::string &line);

} // namespace brevola::uci
