/*
 * Plays one self-play game at a time and turns it into "FEN;result" lines for the tuner. A game
 * starts by checking the opening text and setting it up through uci's game, then plays seeded
 * random legal plies, then lets the engine search each ply with a node limit. Before each searched
 * move the position is kept when the side to move is not in check, the score is not a mate and the
 * best move is quiet. The helpers read the shared board and uci's game state, which
 * uci::legalMoveTexts sets up, so gameEndOnBoard runs first in each turn.
 */
#include "tune/selfplay.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/ply.h"
#include "core/settings.h"
#include "eval/evaluate.h"
#include "movegen/attack.h"
#include "position/fen_writer.h"
#include "position/keys.h"
#include "search/move_order.h"
#include "search/search.h"
#include "search/search_record.h"
#include "uci/game.h"
#include "uci/words.h"

namespace brevola::tune {
namespace {

// A small seeded sequence (splitmix64): the same numbers on every system.
struct Random {
    // The whole generator state: each call adds the constant and mixes the sum, so one seed always
    // yields the same sequence.
    uint64_t state;
    uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Takes the remainder, so n must not be zero; playGame only calls it after gameEndOnBoard
    // found legal moves.
    uint64_t below(uint64_t n) { return next() % n; }
};

// An opening line as a checked FEN and its fullmove number: FEN fields, or
// EPD's four fields with the operations hmvc and fmvn for the clocks.
std::optional<std::string> openingFen(const std::string &line, int32_t &fullmove) {
    // Up to six words are taken as FEN fields. When a fifth word does not start with a digit the
    // line is EPD: the first four fields stay, and the word after hmvc or fmvn, less a trailing
    // ';', gives a clock. For example "... - hmvc 3; fmvn 12;" gives 3 and 12, and a missing
    // operation gives 0 or 1.
    std::vector<std::string> words = uci::wordsOf(line);
    std::vector<std::string> fields(words.begin(),
                                    words.begin() + std::min<std::size_t>(words.size(), 6));
    if (words.size() > 4 && !std::isdigit(static_cast<unsigned char>(words[4][0]))) {
        fields.assign(words.begin(), words.begin() + 4);
        std::string halfmove = "0", move = "1";
        for (std::size_t i = 4; i + 1 < words.size(); ++i) {
            std::string value = words[i + 1];
            if (!value.empty() && value.back() == ';') value.pop_back();
            if (words[i] == "hmvc") halfmove = value;
            if (words[i] == "fmvn") move = value;
        }
        fields.push_back(halfmove);
        fields.push_back(move);
    }
    std::optional<std::string> fen = uci::checkedFen(fields);
    if (!fen) return std::nullopt;
    std::vector<std::string> checked = uci::wordsOf(*fen);
    // The fullmove number is read back from the checked FEN's sixth word, not from the input.
    fullmove = std::stoi(checked[5]);
    return fen;
}

// The board's square of a square number (a1 = 0).
Square &squareOf(int sq) { return board[squareIndex(sq % 8, sq / 8 + 1)]; }

// Whether the packed move, on the position on the board, takes something or
// promotes: the quiet positions are those whose best move does neither.
bool capturesOrPromotes(PackedMove move) {
    // Any bit set above the low twelve marks the move as not quiet, whatever the squares hold.
    if (move >> 12) return true;
    const Square &from = squareOf(packedFrom(move)), &to = squareOf(packedTo(move));
    if (to.piece) return true;
    bool pawn = (from.code & PawnBits) != 0;
    // A pawn that changes file without landing on a piece can only be taking en passant. For
    // example 36 to 43 gives -7, not a multiple of 8.
    return pawn && (packedFrom(move) - packedTo(move)) % 8 != 0; // en passant
}

std::string moveText(PackedMove move) {
    // Room for a four- or five-character move and its terminator.
    char text[6];
    packedMoveText(move, text);
    return text;
}

bool whiteToMove() { return (historyToMove()->side & WhiteColourBit) != 0; }

} // namespace

const char *gameEndName(GameEnd end) {
    switch (end) {
    case GameEnd::None:
        return "unfinished";
    case GameEnd::Checkmate:
        return "checkmate";
    case GameEnd::Stalemate:
        return "stalemate";
    case GameEnd::Repetition:
        return "repetition";
    case GameEnd::FiftyMoves:
        return "fifty moves";
    case GameEnd::Insufficient:
        return "insufficient material";
    case GameEnd::Adjudicated:
        return "adjudicated win";
    case GameEnd::LengthCap:
        return "length cap";
    case GameEnd::Dropped:
        return "dropped";
    }
    return "?";
}

GameEnd gameEndOnBoard() {
    std::vector<std::string> legal = uci::legalMoveTexts(); // sets the position up
    // Legal moves are listed first because that call sets the position up for the checks after it;
    // with none, being in check decides mate or stalemate.
    if (legal.empty()) return isInCheck(rootPly()) ? GameEnd::Checkmate : GameEnd::Stalemate;
    if (uci::gameHalfmoveClock() >= 100) return GameEnd::FiftyMoves;
    const std::vector<uint64_t> &keys = uci::gamePositionKeys();
    // A repetition is counted when the latest key appears three or more times among the game's
    // keys.
    if (std::count(keys.begin(), keys.end(), keys.back()) >= 3) return GameEnd::Repetition;
    if (eval::isInsufficientMaterial(eval::stateOfBoard(historyToMove()->side, 0)))
        return GameEnd::Insufficient;
    return GameEnd::None;
}

std::string fenOfBoard(int32_t fullmove) {
    char text[FenBufferSize];
    SideMask side = historyToMove()->side;
    writeFenText(text, side);
    char castling[5];
    writeCastlingField(castling, castlingRights());
    char enPassant[3] = "-"; // only when a pawn stands ready to take
    const Square *pushed = historyMoved()->doublePushSquare;
    // The en passant square is written only when enPassantKey is nonzero for the pushed pawn's
    // square.
    if (pushed && enPassantKey(pushed, side)) writePassedOverSquare(enPassant, pushed, side);
    std::string fen = std::string(text) + " " + castling + " " + enPassant;
    return fen + " " + std::to_string(uci::gameHalfmoveClock()) + " " + std::to_string(fullmove);
}

// The game is Dropped, with no positions, when the opening does not parse, uci::setGame rejects
// it, a random ply meets a game end, or the first search is too lopsided.
GameRecord playGame(const std::string &opening, uint64_t gameSeed, const SelfPlayOptions &options,
                    engine::SearchRecord &record) {
    GameRecord game;
    Random random{gameSeed};
    int32_t fullmove = 1;
    std::optional<std::string> fen = openingFen(opening, fullmove);
    if (!fen) {
        game.end = GameEnd::Dropped;
        return game;
    }
    // The previous game is forgotten before the opening is set, so each game starts from a fresh
    // history.
    uci::forgetGame();
    std::vector<std::string> moves;
    if (!uci::setGame(*fen, moves)) { // the side not to move stands in check
        game.end = GameEnd::Dropped;
        return game;
    }
    // Each move replays the opening with the whole move list. The fullmove number rises when white
    // is to move afterwards, that is after black's move.
    auto play = [&](const std::string &move) {
        moves.push_back(move);
        uci::setGame(*fen, moves); // plays the new move only
        if (whiteToMove()) ++fullmove;
    };

    for (int32_t i = 0; i < options.randomPlies; ++i) {
        if (gameEndOnBoard() != GameEnd::None) {
            game.end = GameEnd::Dropped;
            return game;
        }
        std::vector<std::string> legal = uci::legalMoveTexts();
        // The legal list cannot be empty here, because gameEndOnBoard would have returned
        // checkmate or stalemate.
        play(legal[random.below(legal.size())]);
    }

    engine::newSearchGame(record);
    int32_t winningSide = 0, winningPlies = 0; // +1 white, -1 black
    for (;;) {
        game.end = gameEndOnBoard();
        bool white = whiteToMove();
        // Only checkmate sets a decisive result here; the other rule endings keep the default 0.5.
        // A mate with white to move is a loss for white, so 0.
        if (game.end == GameEnd::Checkmate) game.result = white ? 0.0 : 1.0;
        if (game.end != GameEnd::None) break;
        if (game.plies >= options.maxPlies) {
            game.end = GameEnd::LengthCap;
            break;
        }
        bool inCheck = isInCheck(rootPly());
        std::string position = fenOfBoard(fullmove);

        const std::vector<uint64_t> &keys = uci::gamePositionKeys();
        engine::setGameHistory(record, keys.data(), static_cast<int32_t>(keys.size()) - 1,
                               uci::gameHalfmoveClock());
        engine::Limits limits;
        limits.nodes = options.nodes;
        engine::Result result = engine::think(record, limits, nullptr);
        int32_t score = result.score; // the side to move's
        // Only the first searched ply is checked. With the default limit, a score of 350 for
        // either side drops the game.
        if (game.plies == 0 && std::abs(score) > options.openingScoreLimit) {
            game.end = GameEnd::Dropped;
            return game;
        }
        bool mate = score >= engine::MateBound || score <= -engine::MateBound;
        // The FEN was taken before the search and the move, so the kept position is the one the
        // search scored.
        if (!inCheck && !mate && !capturesOrPromotes(result.bestMove))
            game.positions.push_back(position);

        // The score is from the mover's view: white with +1200 or black with -1200 both give +1. A
        // zero counts for the mover, but only scores of at least winScore are counted.
        int32_t side = (score >= 0) == white ? 1 : -1; // the side the score favours
        // The streak grows while the same side keeps a winning score and restarts at 1 when the
        // side changes. With the defaults, eight searches in a row at 1000 or more end the game.
        if (std::abs(score) >= options.winScore) {
            winningPlies = side == winningSide ? winningPlies + 1 : 1;
            winningSide = side;
        } else {
            winningPlies = 0;
        }
        play(moveText(result.bestMove));
        ++game.plies;
        // The adjudication check comes after the move is played, so that move is counted in plies.
        if (winningPlies >= options.winPlies) {
            game.end = GameEnd::Adjudicated;
            game.result = winningSide > 0 ? 1.0 : 0.0;
            break;
        }
    }
    return game;
}

std::string dataLines(const GameRecord &game) {
    // Any result other than exactly 1 or 0 is written as 0.5.
    const char *result = game.result == 1.0 ? "1" : game.result == 0.0 ? "0" : "0.5";
    std::string lines;
    for (const std::string &position : game.positions) lines += position + ";" + result + "\n";
    return lines;
}

// The index is multiplied by an odd constant and XORed into the run seed; the first output is
// discarded and the second returned, so a seed and an index always give the same game seed.
uint64_t gameSeedOf(uint64_t seed, uint64_t index) {
    Random r{seed ^ (index * 0xD1B54A32D192ED03ull)};
    r.next();
    return r.next();
}

std::vector<std::string> readOpenings(const std::string &path) {
    std::vector<std::string> lines;
    // A file that cannot be opened gives an empty list rather than an error.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped, so files with CRLF line endings read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

} // namespace brevola::tune
