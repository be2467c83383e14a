// The UCI front end: the Universal Chess Interface on an input and an output
// stream, for chess GUIs and match runners. It drives the same engine as the
// console (set-up, move generation, make/unmake, search, perft); the engine's
// console trace goes to a discarding stream, or to standard error after
// "debug on".
#pragma once

#include <cstdio>

namespace brevola::uci {

// Reads UCI commands from `in` until "quit" or the end of input and answers
// on `out`, one flushed line at a time. A search runs on its own thread, so
// "isready" and "stop" are answered while it runs. Returns 0; the engine's
// console stream is standard output again afterwards.
int runUci(std::FILE *in, std::FILE *out);

} // namespace brevola::uci
