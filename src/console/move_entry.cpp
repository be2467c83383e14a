#include "console/move_entry.h"

#include <cstdio>

#include "console/console_state.h"
#include "core/output.h"
#include "core/settings.h"
#include "diag/board_display.h"
#include "diag/print.h"
#include "perft/perft.h"
#include "position/fen_writer.h"
#include "position/make_move.h"
#include "position/setup.h"

namespace brevola {

Move *findTypedMove(Ply *root, const char *text) {
    for (Move *m = root->listStart; m < listEnd(root); ++m) {
        printMove(root, m);
        const Square *from = m == root->currentMove ? root->fromSquare : m->mover->square;
        SquareName a = squareName(from), b = squareName(from + m->delta);
        if (text[0] == a.file && text[1] == a.rank && text[2] == b.file && text[3] == b.rank) {
            printMove(root, m);
            return m;
        }
    }
    return nullptr;
}

void enterTypedMove() {
    countRootMoves();
    Move *move = findTypedMove(rootPly(), typedLine);
    // Only a legal move is played: one that leaves the own king attacked is
    // taken back and the position stays as it was.
    if (move && isLegalMove(rootPly(), move)) playMove(rootPly(), move);
}

void playMove(Ply *root, Move *move) {
    outChar('\n');
    runningScore = makeMove(move, root, runningScore);
    outText("\n> MOSSA: ");
    printMove(root, move);
    showBoard();
    if (move)
        writeFen();
    else
        writeFenText(fenOutputText, root->side);
    std::fprintf(consoleOut, "\n> FEN: %s\n", fenOutputText);
    commitMoveToGame(root, move);
}

} // namespace brevola
