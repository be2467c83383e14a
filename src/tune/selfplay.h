// Self-play for the tuner's data: the engine search plays both sides of a
// game from an opening and a few random plies, with a node limit per move,
// and the game's quiet positions are kept with its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brevola::engine {
struct SearchRecord;
}

namespace brevola::tune {

struct SelfPlayOptions {
    uint64_t nodes = 5000;   // per move
    int32_t randomPlies = 4; // random legal moves after the opening
    // A game whose first search scores the position beyond this (centipawns,
    // either side) is dropped: the random plies left it lost.
    int32_t openingScoreLimit = 300;
    // Adjudicated as won once every search of this many plies in a row gave
    // the same side at least this score.
    int32_t winScore = 1000;
    int32_t winPlies = 8;
    int32_t maxPlies = 600; // a draw when the game gets this long
};

// How a game ended.
enum class GameEnd : uint8_t {
    None,         // still going
    Checkmate,    // the side to move is mated
    Stalemate,    // the side to move has no move and is not in check
    Repetition,   // the position stood three times
    FiftyMoves,   // a hundred plies without a capture or pawn move
    Insufficient, // neither side can mate
    Adjudicated,  // won by score (SelfPlayOptions::winScore)
    LengthCap,    // SelfPlayOptions::maxPlies reached: a draw
    Dropped,      // ended in the random plies, or left lopsided by them
};
const char *gameEndName(GameEnd end);

// Whether the game on the board (set by uci::setGame) is over by the rules:
// checkmate, stalemate, the fifty-move rule, threefold repetition or
// insufficient material; GameEnd::None otherwise. Sets the position up.
GameEnd gameEndOnBoard();

// The position on the board as a FEN text (six fields; an en passant square
// only when a pawn stands ready to take), the fullmove number given.
std::string fenOfBoard(int32_t fullmove);

struct GameRecord {
    std::vector<std::string> positions; // quiet positions as FEN texts
    double result = 0.5;                // white's score: 1, 0.5 or 0
    GameEnd end = GameEnd::None;
    int32_t plies = 0; // played by the engine
};

// Plays one game from the opening (a FEN; EPD operations hmvc and fmvn give
// the clocks) with its own random sequence from `gameSeed`. The record is
// the searching thread's; the table is cleared first, so a game depends on
// its opening, its seed and the options alone.
GameRecord playGame(const std::string &opening, uint64_t gameSeed, const SelfPlayOptions &options,
                    engine::SearchRecord &record);

// The game's lines for the data file: "FEN;result" per kept position.
std::string dataLines(const GameRecord &game);

// The seed of game `index` in a run with `seed`.
uint64_t gameSeedOf(uint64_t seed, uint64_t index);

// Openings from an EPD or FEN file, one a line (empty lines and lines
// starting with '#' left out).
std::vector<std::string> readOpenings(const std::string &path);

} // namespace brevola::tune
