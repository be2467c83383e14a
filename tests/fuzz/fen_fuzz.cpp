// libFuzzer target: arbitrary bytes as a FEN text. The set-up reads them into
// the position, then a two-ply walk checks the board at every node and after
// every make and unmake, and the legality and score of every move decided
// without making it against making it; the horizon loop run without making
// its moves is compared with the made loop at the root, the engine's own
// perft runs over the same tree, and a two-ply search plays a move. Any inconsistency aborts, which
// libFuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/console_search.h"
#include "classic/horizon.h"
#include "classic/select.h"
#include "console/move_entry.h"
#include "core/output.h"
#include "core/ply.h"
#include "core/settings.h"
#include "diag/check.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "perft/perft.h"
#include "position/make_move.h"
#include "position/quick_move.h"
#include "position/setup.h"

using namespace brevola;

namespace {

// The engine perft goes one ply further than the checked walk only while the
// walk's second ply stays this small, so that no single input runs long.
constexpr uint64_t ThirdPlyLimit = 1000;

[[noreturn]] void fail(const char *when, const char *what) {
    std::fprintf(stderr, "fen_fuzz: %s: %s\n", when, what);
    std::abort();
}

void requireConsistent(const char *when) {
    if (const char *problem = checkBoard()) fail(when, problem);
}

// Everything make and unmake may touch: each square's occupant, key and
// positional value, each list entry, the king links and the history plies.
struct Snapshot {
    struct SquareState {
        PieceCode code;
        const PieceEntry *piece;
        HashKey key;
        int32_t placeValue;
    } squares[BoardSquares];
    PieceEntry white[PieceListSize];
    PieceEntry black[PieceListSize];
    const PieceEntry *whiteKingLink;
    const PieceEntry *blackKingLink;
    struct HistoryState {
        SideMask side;
        const PieceEntry *pieces;
        const PieceEntry *king;
        const Square *doublePush;
    } history[2];

    void take() {
        for (int i = 0; i < BoardSquares; ++i)
            squares[i] = {board[i].code, board[i].piece, board[i].key, board[i].placeValue};
        std::memcpy(white, whitePieces, sizeof white);
        std::memcpy(black, blackPieces, sizeof black);
        whiteKingLink = whiteKing;
        blackKingLink = blackKing;
        for (int i = 0; i < 2; ++i) {
            const Ply &p = historyToMove()[i];
            history[i] = {p.side, p.pieces, p.king, p.doublePushSquare};
        }
    }

    // What differs from the current position, or null.
    const char *differs() const {
        for (int i = 0; i < BoardSquares; ++i) {
            const SquareState &s = squares[i];
            if (s.code != board[i].code || s.piece != board[i].piece) return "an occupant";
            if (s.key != board[i].key || s.placeValue != board[i].placeValue)
                return "a square's key or positional value";
        }
        for (int i = 0; i < PieceListSize; ++i) {
            const PieceEntry *lists[2][2] = {{white + i, whitePieces + i},
                                             {black + i, blackPieces + i}};
            for (const auto &pair : lists) {
                const PieceEntry &was = *pair[0], &now = *pair[1];
                if (was.square != now.square || was.generator != now.generator ||
                    was.moveCount != now.moveCount || was.letter != now.letter)
                    return "a piece entry";
            }
        }
        if (whiteKingLink != whiteKing || blackKingLink != blackKing) return "a king link";
        for (int i = 0; i < 2; ++i) {
            const Ply &p = historyToMove()[i];
            const HistoryState &h = history[i];
            if (h.side != p.side || h.pieces != p.pieces || h.king != p.king ||
                h.doublePush != p.doublePushSquare)
                return "a history ply";
        }
        return nullptr;
    }
};

// Whether two scans found the same pins, in whatever order they looked.
bool samePins(const PinnedPieces &a, const PinnedPieces &b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        bool found = false;
        for (int j = 0; j < b.count; ++j)
            found = found || (a.square[i] == b.square[j] && a.step[i] == b.step[j]);
        if (!found) return false;
    }
    return true;
}

// Legal move sequences of `depth` plies from `ply`, with the board checked at
// the node, after every make, and after every unmake against the node's
// snapshot; unmake must also give back the score the ply was entered with.
uint64_t checkedWalk(Ply *ply, int depth) {
    requireConsistent("at a node");
    Snapshot node;
    node.take();
    generateMoves(ply);
    bool quick = boardDecidesMoves(ply);
    PinnedPieces pins;
    if (quick) findPins(ply, pins);
    if (ply->king->square->piece == ply->king) {
        PinnedPieces scanned;
        bool attacked = findCheckAndPins(ply, scanned);
        if (attacked != ply->kingAttacked)
            fail("at a node", "the one-look scan and isInCheck differ");
        if (!attacked && !samePins(scanned, pins))
            fail("at a node", "the one-look scan finds other pins");
    }
    uint64_t leaves = 0;
    for (Move *m = ply->listStart; m < listEnd(ply); ++m) {
        bool quickLegal = false;
        int32_t quickScore = 0;
        if (quick && !needsMaking(m->kind)) {
            quickLegal = isLegalUnmade(ply, pins, m);
            quickScore = scoreAfterUnmade(m, ply->entryScore);
            if (const char *what = node.differs()) fail("after a quick answer", what);
        }
        int32_t score = makeMove(m, ply, ply->entryScore);
        requireConsistent("after make");
        bool legal = !isInCheck(ply);
        if (quick && !needsMaking(m->kind)) {
            if (quickLegal != legal) fail("at a node", "the quick legality test disagrees");
            if (legal && quickScore != score) fail("at a node", "the quick score disagrees");
        }
        if (legal) {
            if (depth > 1) {
                (ply + 1)->entryScore = wrapNeg(score);
                leaves += checkedWalk(ply + 1, depth - 1);
            } else {
                ++leaves;
            }
        }
        if (unmakeMove(ply, m) != ply->entryScore) fail("after unmake", "the running score");
        requireConsistent("after unmake");
        if (const char *what = node.differs()) fail("after unmake", what);
    }
    return leaves;
}

// The horizon loop at the root, run without making its moves and then made,
// for a parent value that cuts nowhere and one that cuts at a value of 0.
void compareHorizonAtRoot() {
    if (!boardDecidesMoves(rootPly())) return;
    for (int32_t parent : {MinusInfinity, 0}) {
        historyMoved()->bestValue = parent;
        runningScore = 0;
        generateMoves(rootPly());
        HorizonEnd quickEnd;
        if (!runHorizon(rootPly(), quickEnd)) fail("at the root", "the horizon loop did not run");
        uint64_t quickLegal = rootPly()->legalCount;
        int32_t quickBest = rootPly()->bestValue;

        generateMoves(rootPly());
        rootPly()->currentMove = nullptr;
        uint64_t legal = 0;
        int32_t best = MinusInfinity;
        HorizonEnd end = HorizonEnd::AllTried;
        while (Move *m = selectNextMove(rootPly())) {
            int32_t value = makeMove(m, rootPly(), 0);
            bool illegal = isInCheck(rootPly());
            unmakeMove(rootPly(), m);
            if (illegal) continue;
            ++legal;
            if (value <= best) continue;
            best = value;
            if (value == MateValue) {
                end = HorizonEnd::Mate;
                break;
            }
            if (wrapNeg(value) <= parent) {
                end = HorizonEnd::Cutoff;
                break;
            }
        }
        if (quickEnd != end || quickLegal != legal || quickBest != best)
            fail("at the root", "the horizon loop without making disagrees with the made one");
    }
    historyMoved()->bestValue = MinusInfinity;
}

std::FILE *sink = nullptr;
char text[FenBufferSize];
char outputText[FenBufferSize];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (!sink) sink = std::fopen("/dev/null", "w");
    consoleOut = sink;
    // Every input starts from the same position, so that a refused text
    // leaves the same board behind whatever ran before it.
    loadFen(StartPositionFen);
    std::size_t length = size < FenBufferSize - 1 ? size : FenBufferSize - 1;
    std::memcpy(text, data, length);
    text[length] = '\0';
    loadFen(text);
    requireConsistent("after set-up");

    Snapshot loaded;
    loaded.take();
    rootPly()->entryScore = 0;
    uint64_t twoPlies = checkedWalk(rootPly(), 2);
    compareHorizonAtRoot();
    if (const char *what = loaded.differs()) fail("after the horizon loops", what);

    perftTo(twoPlies <= ThirdPlyLimit ? 3 : 2);
    // Ply 1's count is the number of legal two-ply sequences at either depth.
    if (rootPly()[1].generatedCount != twoPlies)
        fail("after perft", "perft and the checked walk count different trees");
    if (runningScore != 0) fail("after perft", "the running score is not back at 0");
    requireConsistent("after perft");
    if (const char *what = loaded.differs()) fail("after perft", what);

    // The search, two plies deep: it never reaches its first clock check, so
    // the time globals do not matter. It plays its move on the board.
    fenOutputText = outputText;
    prepareThink(2, 0, std::chrono::steady_clock::now());
    playMove(rootPly(), search());
    requireConsistent("after the search played its move");
    return 0;
}
