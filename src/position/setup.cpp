#include "position/setup.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "core/output.h"
#include "core/ply.h"
#include "core/settings.h"
#include "diag/board_display.h"
#include "movegen/generators.h"
#include "position/ply_stack.h"
#include "position/position_image.h"

namespace brevola {
namespace {

struct FenPiece {
    char letter;
    PieceCode code;
    MoveGenerator generator;
};

constexpr FenPiece FenPieces[] = {
    {'K', WhiteKing, generateKingMoves},      {'k', BlackKing, generateKingMoves},
    {'Q', WhiteQueen, generateQueenMoves},    {'q', BlackQueen, generateQueenMoves},
    {'R', WhiteRook, generateRookMoves},      {'r', BlackRook, generateRookMoves},
    {'B', WhiteBishop, generateBishopMoves},  {'b', BlackBishop, generateBishopMoves},
    {'N', WhiteKnight, generateKnightMoves},  {'n', BlackKnight, generateKnightMoves},
    {'P', WhitePawn, generateWhitePawnMoves}, {'p', BlackPawn, generateBlackPawnMoves},
};

const FenPiece *fenPieceOf(char letter) {
    for (const FenPiece &kind : FenPieces)
        if (kind.letter == letter) return &kind;
    return nullptr;
}

void setSideToMove(bool whiteToMove) {
    if (whiteToMove) {
        historyToMove()->side = WhiteSide;
        historyToMove()->pieces = whitePieces;
        historyMoved()->side = BlackSide;
        historyMoved()->pieces = blackPieces;
        return;
    }
    historyToMove()->side = BlackSide;
    historyToMove()->pieces = blackPieces;
    historyMoved()->side = WhiteSide;
    historyMoved()->pieces = whitePieces;
    std::swap(historyToMove()->king, historyMoved()->king);
}

// A castling letter clears the move count of the king and of whatever piece
// stands `offset` squares from it; with no king or no piece there it does nothing.
void grantCastling(PieceEntry *king, int offset) {
    if (!king) return;
    PieceEntry *rook = king->square[offset].piece;
    if (!rook) return;
    king->moveCount = 0;
    rook->moveCount = 0;
}

bool isDigit1to8(char c) { return c >= '1' && c <= '8'; }

void putInInputBuffer(const char *text) {
    std::snprintf(fenInputBuffer, sizeof fenInputBuffer, "%s", text);
    fenInputText = fenInputBuffer;
}

} // namespace

void readFen(const char *text) {
    const char *p = text;
    whiteKing = blackKing = nullptr;
    historyToMove()->king = historyMoved()->king = nullptr;
    historyMoved()->doublePushSquare = nullptr;

    // Field 1, placement. Squares a rank does not describe stay empty; squares
    // and pieces beyond a rank's eighth square, or below rank 1, are skipped.
    for (int rank = 8; rank >= 1; --rank)
        for (int file = 0; file < 8; ++file)
            board[squareIndex(file, rank)].setOccupant(Occupant{EmptyCode, nullptr});
    int row = 0, column = 0;
    PieceEntry *nextWhite = whitePieces, *nextBlack = blackPieces;
    for (; *p; ++p) {
        char c = *p;
        if (c == ' ') {
            ++p;
            break;
        }
        if (c == '/') {
            ++row;
            column = 0;
        } else if (isDigit1to8(c)) {
            column += c - '0';
            if (column > 8) column = 8;
        } else if (const FenPiece *kind = fenPieceOf(c)) {
            if (row < 8 && column < 8) {
                bool white = c >= 'A' && c <= 'Z';
                PieceEntry *&next = white ? nextWhite : nextBlack;
                const PieceEntry *listEndEntry = (white ? whitePieces : blackPieces) + 16;
                if (next < listEndEntry) {
                    Square *square = &board[squareIndex(column, 8 - row)];
                    next->square = square;
                    next->generator = kind->generator;
                    next->letter = static_cast<unsigned char>(c);
                    next->moveCount = 1;
                    square->setOccupant(Occupant{kind->code, next});
                    if (c == 'K') whiteKing = historyToMove()->king = next;
                    if (c == 'k') blackKing = historyMoved()->king = next;
                    ++next;
                }
                ++column;
            }
        }
    }
    nextWhite->square = nullptr;
    nextBlack->square = nullptr;

    // Field 2, side to move: "w" is White, any other character Black. A text
    // that ends before it leaves White to move, matching the king links.
    bool whiteToMove = *p == '\0' || *p == 'w';
    setSideToMove(whiteToMove);
    if (*p == '\0') return;
    ++p;
    if (*p != ' ') return;
    ++p;

    // Field 3, castling rights, up to the next space.
    for (;;) {
        char c = *p;
        if (c == '\0') return;
        ++p;
        if (c == ' ') break;
        if (c == '-') {
            if (*p != ' ') return;
            ++p;
            break;
        }
        if (c == 'K')
            grantCastling(whiteKing, +3);
        else if (c == 'Q')
            grantCastling(whiteKing, -4);
        else if (c == 'k')
            grantCastling(blackKing, +3);
        else if (c == 'q')
            grantCastling(blackKing, -4);
    }

    // Field 4, en passant target: record the pawn that has just advanced two
    // squares, one rank behind the target as seen from the side to move. Only
    // a real pawn of the side that moved, with the square it passed over
    // empty, is recorded: anything else would let a pawn "take" an empty
    // square or land on a piece without capturing it.
    if (p[0] >= 'a' && p[0] <= 'h' && isDigit1to8(p[1])) {
        int target = squareIndex(p[0] - 'a', p[1] - '0');
        int pawn = target + (whiteToMove ? 10 : -10);
        PieceCode pushedPawn = whiteToMove ? BlackPawn : WhitePawn;
        if (isPlayingIndex(pawn) && board[pawn].code == pushedPawn &&
            board[target].code == EmptyCode)
            historyMoved()->doublePushSquare = &board[pawn];
    }
}

namespace {

// setUpPosition with `text` as the input FEN.
void setUpFrom(const char *text) {
    positionHash = 0;
    if (text && text[0] != '\0') {
        // What a refused FEN must leave untouched: the board, both lists, the
        // king links and the template and history plies.
        PositionImage saved;
        takeImage(saved);
        for (Square &square : board) {
            square.setOccupant(Occupant{BorderCode, nullptr});
            square.key = 0;
        }
        readFen(text);
        if (!whiteKing || !blackKing) {
            adoptImage(saved);
            std::fprintf(consoleOut, "\n> FEN refused: each side needs a king\n");
        }
    }
    nodeCount = 0;
    legalMoveCount = 0;
    ttHitCount = 0;
    for (int rank = 8; rank >= 1; --rank)
        for (int file = 0; file < 8; ++file)
            board[squareIndex(file, rank)].placeValue = PlaceTable[8 - rank][file] * ScoreUnit;
    rebuildPlyStack();
}

} // namespace

void setUpPosition() { setUpFrom(fenInputText); }

void newGame() {
    iterationDepth = 2;
    setUpPosition();
    showBoard();
    outChar('\n');
}

void loadFen(const char *text) {
    // A copy of the thread's own, cut as the input buffer would cut it: the
    // input text is the console's, and another thread may be setting up its
    // position from it meanwhile.
    thread_local char ownText[FenBufferSize];
    std::snprintf(ownText, sizeof ownText, "%s", text);
    iterationDepth = 2;
    setUpFrom(ownText);
}

void newGameFromFen(const char *text) {
    putInInputBuffer(text);
    newGame();
    fenInputText[0] = '\0';
}

void commitMoveToGame(Ply *root, const Move *move) {
    if (!move) return;
    Ply *toMove = root - 2, *moved = root - 1;
    std::swap(toMove->side, moved->side);
    std::swap(toMove->pieces, moved->pieces);
    std::swap(toMove->king, moved->king);
    moved->doublePushSquare = root->doublePushSquare;
}

} // namespace brevola
