/*
 * Runs the console on empty input and checks that it exits with status 0 after the banner, the
 * start board and one prompt.
 */
#include <gtest/gtest.h>

#include "support/session.h"

using namespace brevola::testing;

TEST(ConsoleStartUp, ShowsBannerBoardAndPrompt) {
    ScopedTempDir dir;
    SessionResult result = runSession("");
    EXPECT_EQ(result.status, 0);
    // With no moves made, the trailer reads M=00 (both halves of the move count print as 0) and
    // bp=0.
    EXPECT_EQ(result.output,
              "Brevola chess engine - type ? for help\n" +
                  expectedBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "00", "0") +
                  "\n>\n\n");
}
