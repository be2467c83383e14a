// The game a GUI sets up: a checked base position and the moves played from
// it, kept on the engine's board; the FEN checks and the UCI move texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ply.h"

namespace brevola::uci {

// A FEN text checked and rewritten for the engine's reader, or nothing when it
// cannot be a position: eight ranks of eight squares, one king each, at most
// 16 pieces a side, no pawn on rank 1 or 8, side "w" or "b". Castling letters
// stay only with the king and that rook on their home squares; an en passant
// square only on the rank a double push passes (rank 6 with White to move,
// rank 3 with Black). The move counters are kept when they are numbers in
// range (the halfmove clock from 0, the move number from 1, both at most
// 100000), otherwise they become "0 1".
std::optional<std::string> checkedFen(const std::vector<std::string> &fields);

// Makes `fen` (checked) and `moves` the game on the board. The moves are
// played up to the first that is not legal, which is reported in an
// "info string". A command that repeats the game's FEN and moves and adds
// some (as GUIs send them during a game) only plays the new moves. False, with
// the game unchanged, when in `fen` the side that is not to move stands in
// check (its king could be taken).
bool setGame(const std::string &fen, const std::vector<std::string> &moves);

// The keys of the game's positions since the last irreversible move (pawn
// move or capture), the current position last, and its halfmove clock (from
// the FEN, counted on through the moves).
const std::vector<uint64_t> &gamePositionKeys();
int32_t gameHalfmoveClock();

// Forgets the game, so the next setGame sets its position up in full even when
// it repeats the last game's FEN (a new session in the same process, whose
// board others may have changed meanwhile).
void forgetGame();

// Sets up the game's position again: its FEN and moves.
void restoreGamePosition();

// Sets up the game's position followed by one more move (a legal move's text).
void setUpGamePlus(const std::string &move);

// The UCI text of a move of the root's list, before it is made: from- and
// to-square, en passant to the square the capturing pawn lands on, castling as
// the king's move (e1g1), a promotion with its lower-case letter (e7e8n).
std::string uciMoveText(const Ply *root, const Move *move);

// The game's current position as a whole FEN text: placement, side,
// castling rights, the en passant square after a double push, the halfmove
// clock and the move number.
std::string gameFen();

// The "d" command's picture: the board with rank and file names, the FEN
// and the position's key.
std::vector<std::string> gamePicture();

// The "eval" command's table: the engine search's evaluation of the
// game's position by groups of terms, middle game and end game for each
// side, the phase and scale, and the value from white's and the side to
// move's view.
std::vector<std::string> evaluationReport();

// The legal moves of the position on the board, as UCI texts in the order of
// the engine's list. Sets up the position (a one-ply perft).
std::vector<std::string> legalMoveTexts();

} // namespace brevola::uci
