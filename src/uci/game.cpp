#include "uci/game.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/print.h"
#include "eval/evaluate.h"
#include "movegen/attack.h"
#include "perft/perft.h"
#include "position/fen_writer.h"
#include "position/keys.h"
#include "position/make_move.h"
#include "position/packed_move.h"
#include "position/setup.h"
#include "uci/output.h"
#include "uci/time_plan.h"
#include "uci/words.h"

namespace brevola::uci {
namespace {

// The position as the last accepted "position" command left it: a (checked)
// FEN text and the moves played from it. Perft and a refused FEN go back to it.
struct Game {
    std::string baseFen;
    std::vector<std::string> playedMoves;
    // The keys of the positions since the last irreversible move (the
    // current one last) and the current halfmove clock.
    std::vector<uint64_t> keys;
    int32_t halfmove = 0;
};
Game game;

// The halfmove clock of a checked FEN (its fifth field).
int32_t halfmoveOf(const std::string &fen) {
    std::vector<std::string> fields = wordsOf(fen);
    if (fields.size() < 5) return 0;
    return std::atoi(fields[4].c_str());
}

// The game's record of positions starts again at the position on the board.
void startHistory(int32_t halfmove) {
    game.keys.assign(1, positionKeyOfBoard());
    game.halfmove = halfmove;
}

// The legal move of the position on the board with this UCI text, or null.
// A four-character text that names a promotion means the queen.
Move *findLegalMove(const std::string &text) {
    countRootMoves();
    for (const std::string &wanted : {text, text.size() == 4 ? text + "q" : std::string()}) {
        if (wanted.empty()) continue;
        for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m)
            if (uciMoveText(rootPly(), m) == wanted) return isLegalMove(rootPly(), m) ? m : nullptr;
    }
    return nullptr;
}

// Plays moves[from...] on the position on the board up to the first that is
// not legal; appends the moves played to `played` and, with `keep`, the
// positions to the game's record.
void playMoves(const std::vector<std::string> &moves, std::size_t from,
               std::vector<std::string> &played, bool keep) {
    for (std::size_t i = from; i < moves.size(); ++i) {
        std::string text = lowerCase(moves[i]);
        Move *move = findLegalMove(text);
        if (!move) {
            send("info string illegal move " + moves[i] + ", the rest of the line is ignored");
            return;
        }
        const Square *target = move->mover->square + move->delta;
        bool irreversible = (move->mover->square->code & PawnBits) != 0 || target->piece;
        runningScore = makeMove(move, rootPly(), runningScore);
        commitMoveToGame(rootPly(), move);
        played.push_back(text);
        if (!keep) continue;
        if (irreversible) {
            game.keys.clear();
            game.halfmove = 0;
        } else {
            ++game.halfmove;
        }
        game.keys.push_back(positionKeyOfBoard());
    }
}

// Sets up `fen` (already checked) and plays `moves` up to the first that is
// not legal.
void playLine(const std::string &fen, const std::vector<std::string> &moves) {
    loadFen(fen.c_str());
    std::vector<std::string> played;
    playMoves(moves, 0, played, false);
}

} // namespace

bool setGame(const std::string &fen, const std::vector<std::string> &moves) {
    if (fen == game.baseFen && moves.size() >= game.playedMoves.size() &&
        std::equal(game.playedMoves.begin(), game.playedMoves.end(), moves.begin(),
                   [](const std::string &a, const std::string &b) { return a == lowerCase(b); })) {
        playMoves(moves, game.playedMoves.size(), game.playedMoves, true);
        return true;
    }
    loadFen(fen.c_str());
    if (isInCheck(historyMoved())) {
        restoreGamePosition();
        return false;
    }
    game.baseFen = fen;
    game.playedMoves.clear();
    startHistory(halfmoveOf(fen));
    playMoves(moves, 0, game.playedMoves, true);
    return true;
}

void forgetGame() {
    game.baseFen.clear();
    game.playedMoves.clear();
}

const std::vector<uint64_t> &gamePositionKeys() { return game.keys; }
int32_t gameHalfmoveClock() { return game.halfmove; }

void restoreGamePosition() { playLine(game.baseFen, game.playedMoves); }

void setUpGamePlus(const std::string &move) {
    std::vector<std::string> line = game.playedMoves;
    line.push_back(move);
    playLine(game.baseFen, line);
}

std::optional<std::string> checkedFen(const std::vector<std::string> &fields) {
    if (fields.empty()) return std::nullopt;
    char squares[8][8]; // [0] is rank 8
    std::memset(squares, ' ', sizeof squares);
    int row = 0, column = 0, whiteCount = 0, blackCount = 0, whiteKings = 0, blackKings = 0;
    for (char c : fields[0]) {
        if (c == '/') {
            if (column != 8 || row == 7) return std::nullopt;
            ++row;
            column = 0;
        } else if (c >= '1' && c <= '8') {
            column += c - '0';
            if (column > 8) return std::nullopt;
        } else if (std::strchr("KQRBNPkqrbnp", c)) {
            if (column >= 8) return std::nullopt;
            if ((c == 'P' || c == 'p') && (row == 0 || row == 7)) return std::nullopt;
            squares[row][column++] = c;
            if (std::isupper(static_cast<unsigned char>(c)))
                ++whiteCount;
            else
                ++blackCount;
            whiteKings += c == 'K';
            blackKings += c == 'k';
        } else {
            return std::nullopt;
        }
    }
    if (row != 7 || column != 8 || whiteKings != 1 || blackKings != 1 || whiteCount > 16 ||
        blackCount > 16)
        return std::nullopt;
    std::string side = fields.size() > 1 ? fields[1] : "w";
    if (side != "w" && side != "b") return std::nullopt;
    std::string castling;
    std::string given = fields.size() > 2 ? fields[2] : "-";
    struct Right {
        char letter;
        int row, kingColumn, rookColumn;
        char king, rook;
    };
    for (const Right &r : {Right{'K', 7, 4, 7, 'K', 'R'}, Right{'Q', 7, 4, 0, 'K', 'R'},
                           Right{'k', 0, 4, 7, 'k', 'r'}, Right{'q', 0, 4, 0, 'k', 'r'}})
        if (given.find(r.letter) != std::string::npos && squares[r.row][r.kingColumn] == r.king &&
            squares[r.row][r.rookColumn] == r.rook)
            castling += r.letter;
    if (castling.empty()) castling.push_back('-');
    std::string enPassant = fields.size() > 3 ? fields[3] : "-";
    char passedRank = side == "w" ? '6' : '3';
    bool enPassantValid = enPassant.size() == 2 && enPassant[0] >= 'a' && enPassant[0] <= 'h' &&
                          enPassant[1] == passedRank;
    if (!enPassantValid) enPassant.assign(1, '-');
    // The move counters are kept when they are numbers in range.
    auto counter = [&fields](std::size_t i, int64_t least, const char *otherwise) {
        int64_t value = 0;
        if (fields.size() > i && parseWholeNumber(fields[i], value) && value >= least &&
            value <= 100000)
            return std::to_string(value);
        return std::string(otherwise);
    };
    return fields[0] + " " + side + " " + castling + " " + enPassant + " " + counter(4, 0, "0") +
           " " + counter(5, 1, "1");
}

std::string uciMoveText(const Ply *root, const Move *move) {
    return packedMoveText(packMove(move, root));
}

std::vector<std::string> legalMoveTexts() {
    countRootMoves();
    std::vector<std::string> texts;
    for (Move *m = rootPly()->listStart; m < listEnd(rootPly()); ++m)
        if (isLegalMove(rootPly(), m)) texts.push_back(uciMoveText(rootPly(), m));
    return texts;
}

std::string gameFen() {
    char placement[80];
    SideMask side = historyToMove()->side;
    writeFenText(placement, side);
    char castling[5];
    writeCastlingField(castling, castlingRights());
    char enPassant[3] = "-";
    if (const Square *pushed = historyMoved()->doublePushSquare)
        writePassedOverSquare(enPassant, pushed, side);
    std::vector<std::string> base = wordsOf(game.baseFen);
    int moveNumber = base.size() >= 6 ? std::atoi(base[5].c_str()) : 1;
    bool blackFirst = base.size() >= 2 && base[1] == "b";
    moveNumber += static_cast<int>((game.playedMoves.size() + (blackFirst ? 1 : 0)) / 2);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s %s %d %d", placement, castling, enPassant,
                  static_cast<int>(game.halfmove), moveNumber);
    return text;
}

std::vector<std::string> gamePicture() {
    std::vector<std::string> lines;
    const std::string rule = " +---+---+---+---+---+---+---+---+";
    std::string placement = wordsOf(gameFen())[0];
    std::string row;
    int rank = 8;
    lines.push_back(rule);
    for (char c : placement + "/") {
        if (c == '/') {
            std::string line = " |";
            line += row;
            line += ' ';
            line += static_cast<char>('0' + rank--);
            lines.push_back(line);
            lines.push_back(rule);
            row.clear();
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            for (int i = 0; i < c - '0'; ++i) row += "   |";
        } else {
            row += ' ';
            row += c;
            row += " |";
        }
    }
    lines.push_back("   a   b   c   d   e   f   g   h");
    lines.push_back("");
    lines.push_back("Fen: " + gameFen());
    char key[20];
    std::snprintf(key, sizeof key, "%016llX",
                  static_cast<unsigned long long>(positionKeyOfBoard()));
    lines.push_back(std::string("Key: ") + key);
    return lines;
}

std::vector<std::string> evaluationReport() {
    restoreGamePosition();
    SideMask side = historyToMove()->side;
    bool white = (side & WhiteColourBit) != 0;
    eval::EvalBreakdown b = eval::explainEvaluation(eval::stateOfBoard(side, game.halfmove), white);
    std::vector<std::string> lines;
    char text[160];
    lines.push_back("      Term      |    White    |    Black    |    Total");
    lines.push_back("                |   MG    EG  |   MG    EG  |   MG    EG");
    lines.push_back("----------------+-------------+-------------+------------");
    for (const eval::TermGroup &g : b.groups) {
        std::snprintf(text, sizeof text, "%15s | %5d %5d | %5d %5d | %5d %5d", g.name,
                      static_cast<int>(g.middle[0]), static_cast<int>(g.end[0]),
                      static_cast<int>(g.middle[1]), static_cast<int>(g.end[1]),
                      static_cast<int>(g.middle[0] - g.middle[1]),
                      static_cast<int>(g.end[0] - g.end[1]));
        lines.push_back(text);
    }
    lines.push_back("");
    std::snprintf(text, sizeof text, "Phase %d of %d, end game scaled %d of %d",
                  static_cast<int>(b.phase), static_cast<int>(b.fullPhase),
                  static_cast<int>(b.scale), static_cast<int>(b.fullScale));
    lines.push_back(text);
    std::snprintf(text, sizeof text, "Evaluation: %d cp (white's view), %d cp (side to move)",
                  static_cast<int>(b.whiteView), static_cast<int>(b.sideView));
    lines.push_back(text);
    return lines;
}

} // namespace brevola::uci
