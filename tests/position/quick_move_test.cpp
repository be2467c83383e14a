// Moves decided without making them (perft's last ply, the search's horizon)
// against making them: at every node of walks three plies deep, every
// generated move's legality and the running score it leaves, and the horizon
// loop's count, best value and end for several parent values.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "classic/horizon.h"
#include "classic/select.h"
#include "core/ply.h"
#include "movegen/attack.h"
#include "movegen/generate.h"
#include "position/make_move.h"
#include "position/quick_move.h"
#include "support/engine_fixture.h"

namespace {

using namespace brevola;
using namespace brevola::testing;

// Positions that put each part of the shortcut to work, loaded as written
// (the side not to move may be in check, so a king can be taken).
const char *const ShortcutFens[] = {
    "7k/8/8/8/r2QK3/8/8/8 w - - 0 1",       // queen pinned on a rank: along it only
    "7k/8/8/8/8/2b5/1P6/K7 w - - 0 1",      // pawn pinned on a diagonal takes the pinner
    "4r2k/8/8/8/8/8/4P3/4K3 w - - 0 1",     // pawn pinned on a file still pushes
    "4k3/4r3/8/1b6/8/8/3PB3/4K3 w - - 0 1", // bishop pinned on a file, a pawn beside it
    "7k/8/8/8/8/1q6/2R5/3K4 w - - 0 1",     // rook pinned on a diagonal cannot move
    "6rk/8/8/8/8/8/8/R3K2R w KQ - 0 1",     // castling onto an attacked square
    "4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1",    // the knight uncovers a check on e8
    "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1",      // check by a pawn
    "4k3/8/8/8/8/3n4/8/4K3 w - - 0 1",      // check by a knight
    "4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1",     // double check, rook and knight
    "8/8/8/3kK3/8/8/8/8 w - - 0 1",         // kings side by side
    "8/8/8/8/8/k7/8/1K6 w - - 0 1",         // kings two squares apart
    "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",      // the black king can be taken
    "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",      // en passant along a pinned rank
    "r3k3/1P6/8/8/8/8/8/4K2b w q - 0 1",    // promotions, one by capture
    "q6k/8/8/8/8/8/6P1/7K w - - 0 1",       // pawn pinned on the long diagonal
    "4k3/8/8/b7/8/8/8/R3K2R w KQ - 0 1",    // castling rights while in check
    "8/8/3k4/8/3K4/8/8/8 w - - 0 1",        // kings facing across one square
};

std::string moveName(const Move *m) {
    return nameOf(m->mover->square) + nameOf(m->mover->square + m->delta);
}

// The pins as a set: the two scans look along the lines in different orders.
std::set<std::pair<const Square *, int32_t>> pinSet(const PinnedPieces &pins) {
    std::set<std::pair<const Square *, int32_t>> set;
    for (int i = 0; i < pins.count; ++i) set.insert({pins.square[i], pins.step[i]});
    return set;
}

// The first disagreement between the quick answers and make/test/unmake at
// the ply's node, or "". The quick answers must also leave the board as it was.
std::string compareMovesAtNode(Ply *ply, int32_t entry) {
    if (ply->king->square->piece == ply->king) {
        PinnedPieces ignored;
        if (findCheckAndPins(ply, ignored) != ply->kingAttacked)
            return "ply " + std::to_string(ply->plyIndex) + ": the one-look scan misses a check";
    }
    if (!boardDecidesMoves(ply)) return "";
    PinnedPieces pins, pinsWithCheck;
    findPins(ply, pins);
    if (findCheckAndPins(ply, pinsWithCheck)) return "the one-look scan finds a check";
    if (pinSet(pinsWithCheck) != pinSet(pins)) return "the one-look scan finds other pins";
    PositionState before = positionState();
    std::vector<bool> legal;
    std::vector<int32_t> scores;
    for (Move *m = ply->listStart; m < listEnd(ply); ++m) {
        int32_t key = m->sortKey, score = 0;
        if (needsMaking(m->kind)) {
            legal.push_back(isLegalMade(ply, m, entry, score));
            if (m->sortKey != key)
                return "ply " + std::to_string(ply->plyIndex) + " " + moveName(m) +
                       ": the key was not kept";
        } else {
            legal.push_back(isLegalUnmade(ply, pins, m));
            score = scoreAfterUnmade(m, entry);
        }
        scores.push_back(score);
    }
    if (!(positionState() == before)) return "the quick answers changed the board";
    for (Move *m = ply->listStart; m < listEnd(ply); ++m) {
        std::size_t i = static_cast<std::size_t>(m - ply->listStart);
        std::string where = "ply " + std::to_string(ply->plyIndex) + " " + moveName(m);
        int32_t key = m->sortKey;
        int32_t score = makeMove(m, ply, entry);
        bool madeLegal = !isInCheck(ply);
        unmakeMove(ply, m);
        m->sortKey = key;
        if (legal[i] != madeLegal) return where + (madeLegal ? ": legal" : ": illegal");
        if (madeLegal && scores[i] != score) return where + ": score";
    }
    return "";
}

struct HorizonResult {
    uint64_t legal;
    int32_t best;
    HorizonEnd end;
    bool operator==(const HorizonResult &) const = default;
};

// The horizon loop as the search ran it before: select, make, test, unmake.
HorizonResult madeHorizon(Ply *p, int32_t entry, int32_t parentBest) {
    p->currentMove = nullptr;
    HorizonResult r{0, MinusInfinity, HorizonEnd::AllTried};
    while (Move *m = selectNextMove(p)) {
        int32_t value = makeMove(m, p, entry);
        bool illegal = isInCheck(p);
        unmakeMove(p, m);
        if (illegal) continue;
        ++r.legal;
        if (value <= r.best) continue;
        r.best = value;
        if (value == MateValue) return {r.legal, r.best, HorizonEnd::Mate};
        if (wrapNeg(value) <= parentBest) return {r.legal, r.best, HorizonEnd::Cutoff};
    }
    return r;
}

HorizonResult quickHorizon(Ply *p, int32_t entry, int32_t parentBest) {
    (p - 1)->bestValue = parentBest;
    runningScore = entry;
    uint64_t movesBefore = legalMoveCount;
    HorizonEnd end;
    EXPECT_TRUE(runHorizon(p, end)) << "the board decides this node's moves";
    EXPECT_EQ(legalMoveCount - movesBefore, p->legalCount);
    return {p->legalCount, p->bestValue, end};
}

// Runs both loops at the ply's node for parent values that cut nowhere, at
// the first move, in the middle and at the best; the first disagreement or "".
std::string compareHorizonAtNode(Ply *ply, int32_t entry) {
    if (!boardDecidesMoves(ply)) return "";
    std::vector<int32_t> values;
    for (Move *m = ply->listStart; m < listEnd(ply); ++m) {
        int32_t score = makeMove(m, ply, entry);
        if (!isInCheck(ply)) values.push_back(score);
        unmakeMove(ply, m);
    }
    // Make marked the moves as tried: generate the list afresh for each loop.
    std::vector<int32_t> parents{MinusInfinity};
    if (!values.empty()) {
        std::sort(values.begin(), values.end());
        for (int32_t v : {values.front(), values[values.size() / 2], values.back()})
            parents.push_back(wrapNeg(v));
        parents.push_back(wrapSub(wrapNeg(values.back()), 1));
    }
    int32_t savedParent = (ply - 1)->bestValue;
    std::string diff;
    for (int32_t parent : parents) {
        generateMoves(ply);
        HorizonResult quick = quickHorizon(ply, entry, parent);
        generateMoves(ply);
        HorizonResult made = madeHorizon(ply, entry, parent);
        if (!(quick == made)) {
            diff = "ply " + std::to_string(ply->plyIndex) + " parent " + std::to_string(parent) +
                   ": legal " + std::to_string(quick.legal) + " / " + std::to_string(made.legal) +
                   ", best " + std::to_string(quick.best) + " / " + std::to_string(made.best);
            break;
        }
    }
    (ply - 1)->bestValue = savedParent;
    generateMoves(ply);
    return diff;
}

// Compares at this node and under every move, legal or not, `depth` plies
// further; the running score is carried as the search carries it.
std::string walk(Ply *ply, int32_t entry, int depth, bool horizon) {
    generateMoves(ply);
    std::string diff = compareMovesAtNode(ply, entry);
    if (diff.empty() && horizon) diff = compareHorizonAtNode(ply, entry);
    if (!diff.empty() || depth == 0) return diff;
    for (Move *m = ply->listStart; m < listEnd(ply) && diff.empty(); ++m) {
        int32_t score = makeMove(m, ply, entry);
        diff = walk(ply + 1, wrapNeg(score), depth - 1, horizon);
        unmakeMove(ply, m);
    }
    return diff;
}

TEST(QuickMoves, AgreeWithMakingEveryMoveThreePliesDeep) {
    std::vector<std::string> fens = referenceFens();
    ASSERT_GE(fens.size(), 10u);
    fens.insert(fens.end(), std::begin(ShortcutFens), std::end(ShortcutFens));
    for (const std::string &fen : fens) {
        newGameFrom(fen);
        ASSERT_EQ(walk(rootPly(), 0, 2, false), "") << fen;
    }
}

TEST(QuickHorizon, EndsLikeTheMadeLoopThreePliesDeep) {
    std::vector<std::string> fens = referenceFens();
    fens.insert(fens.end(), std::begin(ShortcutFens), std::end(ShortcutFens));
    for (const std::string &fen : fens) {
        newGameFrom(fen);
        ASSERT_EQ(walk(rootPly(), 0, 2, true), "") << fen;
    }
}

TEST(QuickHorizon, TakingTheKingForExactlyMateEndsTheLoop) {
    // Rook e2 takes the king on e8: 18 units of place lost, 10 gained, the
    // king's material is the mate value; an entry of 8 units makes it exact.
    newGameFrom("4k3/8/8/8/8/8/4R3/4K3 w - - 0 1");
    int32_t entry = 8 * ScoreUnit;
    generateMoves(rootPly());
    HorizonResult quick = quickHorizon(rootPly(), entry, MinusInfinity);
    generateMoves(rootPly());
    HorizonResult made = madeHorizon(rootPly(), entry, MinusInfinity);
    EXPECT_EQ(quick.end, HorizonEnd::Mate);
    EXPECT_EQ(quick.legal, 1u);
    EXPECT_TRUE(quick == made);
}

} // namespace
