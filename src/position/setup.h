// Position set-up: the FEN reader, the routines that make the engine ready
// for a game, a search or a perft run, and the step that makes a played move
// part of the game.
#pragma once

#include "core/ply.h"

namespace brevola {

// iterationDepth = 2, setUpPosition, show the board, print a newline.
void newGame();

// Read fenInputText when it is not empty (otherwise keep the board as the
// played moves left it), zero the counters, write the positional values and
// rebuild the ply stack. A text that gives either side no king is refused and
// the board stays as it was.
void setUpPosition();

// Parse a FEN text into the board (already cleared), the piece lists, the
// king links and the history plies. Reads placement, side, castling rights and
// en passant square; never reads past the end of the text.
void readFen(const char *text);

// Load a FEN text as the position of the calling thread's board: the text
// (its first FenBufferSize - 1 characters) is set up with everything set-up
// needs, from a copy of the thread's own, so the console's input text and
// other threads' set-ups are untouched; later set-ups continue from the board
// as played moves leave it. A text that gives either side no king is refused
// with its message.
void loadFen(const char *text);

// The same as a new game: the board is shown after the set-up (newGame).
void newGameFromFen(const char *text);

// The move has been made at the root (makeMove) and becomes part of the game:
// the history plies give the next set-up to the other side, with the square
// of a pawn the move advanced two squares. With no move nothing changes.
void commitMoveToGame(Ply *root, const Move *move);

} // namespace brevola
