/*
 * Copies a thread's position into a PositionImage and rebuilds it in the calling thread. takeImage
 * copies the board, both piece lists, king links, template and history plies, running score and
 * iteration depth, and records where the source board, lists and move stack lie. adoptImage copies
 * the same data, then re-points each link inside one of those source areas to the same byte offset
 * in this thread's arrays; null links and links elsewhere are kept. When a thread adopts its own
 * image, as a refused FEN does, both bases match and every link comes back unchanged.
 */
#include "position/position_image.h"

#include <cstring>
#include <initializer_list>

namespace brevola {
namespace {

// Where each kind of link may point, in the image's thread and in this one.
struct Bases {
    // Start addresses of the board, white list, black list and move stack.
    uintptr_t board, white, black, moves;
};

bool within(uintptr_t p, uintptr_t base, std::size_t bytes) {
    // The end is inclusive, so a one-past-the-end link is re-pointed too.
    return p >= base && p <= base + bytes;
}

Square *relinked(Square *p, const Bases &from, const Bases &to) {
    auto at = reinterpret_cast<uintptr_t>(p);
    if (!p || !within(at, from.board, sizeof(board))) return p;
    return reinterpret_cast<Square *>(to.board + (at - from.board));
}

PieceEntry *relinked(PieceEntry *p, const Bases &from, const Bases &to) {
    auto at = reinterpret_cast<uintptr_t>(p);
    if (!p) return p;
    // The white list is tried first, then the black; an entry in neither keeps its address.
    if (within(at, from.white, sizeof(PieceList)))
        return reinterpret_cast<PieceEntry *>(to.white + (at - from.white));
    if (within(at, from.black, sizeof(PieceList)))
        return reinterpret_cast<PieceEntry *>(to.black + (at - from.black));
    return p;
}

Move *relinked(Move *p, const Bases &from, const Bases &to) {
    auto at = reinterpret_cast<uintptr_t>(p);
    if (!p || !within(at, from.moves, sizeof(moveStack))) return p;
    return reinterpret_cast<Move *>(to.moves + (at - from.moves));
}

void relinkPly(Ply &p, const Bases &from, const Bases &to) {
    p.bestMove = relinked(p.bestMove, from, to);
    p.pieces = relinked(p.pieces, from, to);
    p.listStart = relinked(p.listStart, from, to);
    p.king = relinked(p.king, from, to);
    p.doublePushSquare = relinked(p.doublePushSquare, from, to);
    p.currentMove = relinked(p.currentMove, from, to);
    p.toSquare = relinked(p.toSquare, from, to);
    p.fromSquare = relinked(p.fromSquare, from, to);
    // Only the captured occupant's piece link is re-pointed; its code is plain data.
    p.capturedOccupant.piece = relinked(p.capturedOccupant.piece, from, to);
    p.lastIterationBest = relinked(p.lastIterationBest, from, to);
}

Bases basesHere() {
    return Bases{reinterpret_cast<uintptr_t>(board), reinterpret_cast<uintptr_t>(whitePieces),
                 reinterpret_cast<uintptr_t>(blackPieces), reinterpret_cast<uintptr_t>(moveStack)};
}

} // namespace

void takeImage(PositionImage &image) {
    std::memcpy(static_cast<void *>(image.squares), board, sizeof(board));
    std::memcpy(static_cast<void *>(image.white), whitePieces, sizeof(whitePieces));
    std::memcpy(static_cast<void *>(image.black), blackPieces, sizeof(blackPieces));
    image.whiteKing = whiteKing;
    image.blackKing = blackKing;
    // Only the plies below the root are kept; the plies from the root up come from
    // rebuildPlyStack.
    std::memcpy(static_cast<void *>(image.history), plyStack, sizeof(Ply) * PlyBelowRoot);
    image.runningScore = runningScore;
    image.iterationDepth = iterationDepth;
    image.boardAt = board;
    image.whiteAt = whitePieces;
    image.blackAt = blackPieces;
    image.movesAt = moveStack;
}

void adoptImage(const PositionImage &image) {
    const Bases from{
        reinterpret_cast<uintptr_t>(image.boardAt), reinterpret_cast<uintptr_t>(image.whiteAt),
        reinterpret_cast<uintptr_t>(image.blackAt), reinterpret_cast<uintptr_t>(image.movesAt)};
    const Bases to = basesHere();
    std::memcpy(static_cast<void *>(board), image.squares, sizeof(board));
    std::memcpy(static_cast<void *>(whitePieces), image.white, sizeof(whitePieces));
    std::memcpy(static_cast<void *>(blackPieces), image.black, sizeof(blackPieces));
    std::memcpy(static_cast<void *>(plyStack), image.history, sizeof(Ply) * PlyBelowRoot);
    // Re-pointing follows the copies: copied squares still point into the source lists and copied
    // entries into the source board.
    for (Square &square : board) square.piece = relinked(square.piece, from, to);
    for (PieceList *list : {&whitePieces, &blackPieces})
        for (PieceEntry &entry : *list) entry.square = relinked(entry.square, from, to);
    whiteKing = relinked(image.whiteKing, from, to);
    blackKing = relinked(image.blackKing, from, to);
    for (int i = 0; i < PlyBelowRoot; ++i) relinkPly(plyStack[i], from, to);
    runningScore = image.runningScore;
    iterationDepth = image.iterationDepth;
}

} // namespace brevola
