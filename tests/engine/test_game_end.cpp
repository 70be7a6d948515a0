/*
 * Checks when a game ends and what is printed then: repetition and fifty-move draws, mate,
 * resignation, and a game record with no room left. The tests work on the shared gamePosition and
 * gameFlags, either playing real moves or writing the ply counter and history arrays directly. ply
 * is the index of the next free record slot, so it is 1 before the first move.
 */
#include <gtest/gtest.h>

#include "engine_setup.h"
#include "game_end.h"
#include "validate.h"

namespace {

class GameOver : public ::testing::Test {
 protected:
  // Tests that never call resetBoard, such as the one expecting ply 1 after a refused move, rely
  // on this to leave the start position on the board.
  void SetUp() override { prepareEngine(); }
  void TearDown() override { leaveEngineClean(); }
};

TEST_F(GameOver, ThirdOccurrenceIsADraw) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> line;
    int drawn;
    int repetitions;
  };
  // The count excludes the current occurrence: four knight plies bring the start position back
  // once (1, no draw), eight bring it back twice (2, a draw).
  const Case cases[] = {
      {"second occurrence", {"g1f3", "g8f6", "f3g1", "f6g8"}, 0, 1},
      {"third occurrence", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, 1, 2},
      // A pawn move in between: the earlier occurrences no longer count.
      {"pawn move resets",
       {"g1f3", "g8f6", "f3g1", "f6g8", "e2e3", "e7e6", "g1f3", "g8f6", "f3g1", "f6g8"},
       0,
       1},
  };
  for (const Case& c : cases) {
    resetBoard(gamePosition);
    ASSERT_TRUE(playLine(gamePosition, c.line)) << c.name;
    // Despite its name, the function returns 1 when the game is drawn.
    EXPECT_EQ(isNotRepDraw(gamePosition), c.drawn) << c.name;
    EXPECT_EQ(countRepetitions(gamePosition, 2), c.repetitions) << c.name;
  }
}

// A record of quiet king moves with no repeated key: only the count of
// reversible plies decides.
void fillQuietRecord(Position& pos, int plies) {
  // Only the record is filled; the pieces stay on their start squares, so these entries suit the
  // counting functions but cannot be unplayed.
  resetBoard(pos);
  for (int q = 1; q <= plies; ++q) {
    pos.moveHistory[q] = makeMove(32, 40, King);
    pos.undo[q].captured = 0;
    pos.undo[q].hashKey = 0x1000 + q;
  }
  pos.ply = plies + 1;
}

TEST_F(GameOver, FiftyMoveRuleCountsReversiblePlies) {
  fillQuietRecord(gamePosition, 99);
  EXPECT_EQ(pliesSinceIrreversible(gamePosition), 99);
  EXPECT_EQ(isNotRepDraw(gamePosition), 0);
  fillQuietRecord(gamePosition, 100);
  EXPECT_EQ(isNotRepDraw(gamePosition), 1);
  // A capture as the most recent ply starts the count again ...
  gamePosition.undo[100].captured = Knight;
  EXPECT_EQ(pliesSinceIrreversible(gamePosition), 0);
  EXPECT_EQ(isNotRepDraw(gamePosition), 0);
  // ... and so does a pawn move 99 plies back.
  gamePosition.undo[100].captured = 0;
  // Slots 3 to 100 remain reversible after a pawn move in slot 2, hence 98.
  gamePosition.moveHistory[2] = makeMove(9, 10, Pawn);
  EXPECT_EQ(pliesSinceIrreversible(gamePosition), 98);
  EXPECT_EQ(isNotRepDraw(gamePosition), 0);
}

TEST_F(GameOver, PlayAndUnplayKeepTheRecordAndTheAge) {
  int age = gamePosition.ttAge;
  Move e4 = algebraicMoveToDBMove(gamePosition, "e2e4");
  EXPECT_EQ(playMove(gamePosition, algebraicMoveToDBMove(gamePosition, "e2e5"), 0), -1);
  EXPECT_EQ(gamePosition.ply, 1);
  EXPECT_EQ(playMove(gamePosition, e4, 0), 0);
  EXPECT_EQ(gamePosition.ply, 2);
  // The age runs from 0 to 7 and wraps, so 7 is followed by 0.
  EXPECT_EQ(gamePosition.ttAge, (age + 1) % 8);
  EXPECT_EQ(unplayMove(gamePosition), 0);
  EXPECT_EQ(gamePosition.ttAge, age);
  EXPECT_EQ(unplayMove(gamePosition), -1);
  EXPECT_EQ(gamePosition.ply, 1);
}

TEST_F(GameOver, MateAfterAPlayedMoveEndsTheGame) {
  ASSERT_TRUE(playLine(gamePosition, {"f2f3", "e7e5", "g2g4"}));
  testing::internal::CaptureStdout();
  // A mating move still returns 0, since it was played; the end of the game shows only in the
  // output and the flags.
  EXPECT_EQ(playMove(gamePosition, algebraicMoveToDBMove(gamePosition, "d8h4"), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "0-1 {Black Mates}\n");
  EXPECT_EQ(gameFlags.gameInProgress, 0);
  EXPECT_EQ(gameFlags.forceMode, 1);
}

TEST_F(GameOver, ResultLines) {
  const std::pair<int, const char*> lines[] = {
      {WhiteMates, "1-0 {White Mates}\n"},     {BlackMates, "0-1 {Black Mates}\n"},
      {WhiteResigns, "0-1 {White Resigns}\n"}, {BlackResigns, "1-0 {Black Resigns}\n"},
      {RuleDraw, "1/2-1/2 {Draw}\n"},
  };
  for (const auto& [result, text] : lines) {
    testing::internal::CaptureStdout();
    reportResult(result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  }
}

// The record keeps room for the deepest search below the last game move.
TEST_F(GameOver, FullRecordRefusesMovesAndSearches) {
  // This is the first ply value that is refused; one less, tested below, is the last accepted.
  gamePosition.ply = MaxPly - SearchPlyReserve;
  EXPECT_FALSE(recordHasRoom(gamePosition));
  testing::internal::CaptureStdout();
  parseOption("e2e4");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Illegal move: e2e4\n");
  EXPECT_EQ(playMove(gamePosition, algebraicMoveToDBMove(gamePosition, "e2e4"), 0), -1);
  gamePosition.ply = MaxPly - SearchPlyReserve - 1;
  EXPECT_TRUE(recordHasRoom(gamePosition));
}

}  // namespace
