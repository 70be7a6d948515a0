/*
 * Checks the root of the search: the thinking, status and whisper lines it prints, the move it
 * returns and the commands that set its time control. The engine's state is global, so a fixture
 * resets it before a test and cleans it up afterwards. The printing tests run no search: they
 * store a known line of moves, set depth, nodes and start time by hand, and capture the output.
 * The searching tests set a position or a limit, call searchRoot, and check its move, its output
 * or the depth counter it leaves.
 */
#include <gtest/gtest.h>

#include <string>

#include "clock.h"
#include "engine_setup.h"
#include "game_end.h"
#include "line_pattern.h"
#include "search.h"
#include "search_root.h"
#include "validate.h"

namespace {

class RootSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareEngine();
    setDefaultTimeControl();
    setLastMoveNow();
  }
  // Other suites in this program search too: leave no flag or limit behind.
  void TearDown() override { leaveEngineClean(); }

  // Stores `line` as the best moves from the position, as a search would.
  void storeLine(std::initializer_list<const char*> line) {
    // The line starts from gamePosition, so a test that wants another position must set it up
    // before calling this.
    copy(mainSearch.position, gamePosition);
    int made = 0;
    for (const char* text : line) {
      Move m = algebraicMoveToDBMove(mainSearch.position, text);
      ASSERT_TRUE(isLegal(mainSearch.position, m)) << text;
      // The move is stored under the position it is played from, so this has to come before
      // changeBoard; made is the distance from the root.
      store(mainSearch.position, 40, m, 0, -32000, 32000, made);
      changeBoard(mainSearch.position, m);
      ++made;
    }
    // Takes back as many moves as were made, so that printing starts from the root again.
    for (int i = 0; i < made; ++i) unchangeBoard(mainSearch.position);
  }

  std::string printLine(int score) {
    testing::internal::CaptureStdout();
    printPrincipalVar(score);
    return testing::internal::GetCapturedStdout();
  }
};

TEST(ThinkingScore, MateScoresAreSpreadApart) {
  // The expected values fit 32768 - 4 * ((30000 - |score| + 1) / 2) with the sign put back: 29997
  // is 3 short of 30000, which gives 2 and so 32760. Scores up to 20000 either way pass unchanged,
  // and 20001 is the first to be converted.
  const std::pair<int, int> cases[] = {
      {29997, 32760}, {-29998, -32764}, {150, 150}, {20000, 20000}, {-20000, -20000}, {20001, 12768},
  };
  for (auto [score, shown] : cases) EXPECT_EQ(shownScore(score), shown) << score;
}

TEST_F(RootSearch, ThinkingLineIsPaddedToNineMoves) {
  storeLine({"e2e4", "e7e5", "g1f3"});
  mainSearch.iterationDepth = 8;
  mainSearch.nodeCount = 12345;
  searchStartMs = getSysMilliSecs();
  std::string line = printLine(150);
  ASSERT_TRUE(matchesPattern(line, "  8     150  %%%%#    12345 *\n")) << line;
  // A move takes five characters with its space, so three moves use 15 and the padding fills the
  // other 30 of the 45 that nine moves need.
  EXPECT_EQ(line.substr(ThinkingVariationColumn), "e2e4 e7e5 g1f3 " + std::string(30, ' ') + "\n");
  // The position is as it was.
  EXPECT_EQ(mainSearch.position.ply, gamePosition.ply);
  // The key also catches a wrong board that happens to stand at the right ply.
  EXPECT_EQ(mainSearch.position.hashKey, gamePosition.hashKey);
}

TEST_F(RootSearch, LongLinesAreNotPaddedAndShallowOnesNotPrinted) {
  storeLine({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7", "f1e1", "b7b5"});
  mainSearch.iterationDepth = 12;
  mainSearch.nodeCount = 7;
  searchStartMs = getSysMilliSecs();
  std::string line = printLine(-31);
  EXPECT_TRUE(matchesPattern(line,
                             " 12     -31  %%%%#        7 "
                             "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 \n"))
      << line;
  // The same line is still stored, so only the depth keeps it from being printed; 8 is the first
  // depth shown.
  mainSearch.iterationDepth = 7;
  EXPECT_EQ(printLine(-31), "");
}

TEST_F(RootSearch, LineEndsWithTheMoveThatRepeats) {
  storeLine({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6"});
  mainSearch.iterationDepth = 9;
  mainSearch.nodeCount = 0;
  searchStartMs = getSysMilliSecs();
  std::string line = printLine(0);
  ASSERT_TRUE(matchesPattern(line, "  9       0  %%%%#        0 *\n")) << line;
  // The fourth move brings back the starting position, so the line stops there although six moves
  // were stored: 20 characters of moves and 25 of padding.
  EXPECT_EQ(line.substr(ThinkingVariationColumn), "g1f3 g8f6 f3g1 f6g8 " + std::string(25, ' ') + "\n");
}

// A set-up's half-move clock counts: the line ends with the move that
// takes the fifty-move count past 100 plies.
TEST_F(RootSearch, LineEndsWhereTheSetUpsFiftyMoveCountRunsOut) {
  // With a clock of 97 the moves bring the count to 98, 99, 100 and 101, so the fourth is the last
  // one shown. From 0 the limit is not reached and all six appear.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "e1e2 e8d8 e2e3 d8c8 e3e4 c8b8 "},
      {"97", "e1e2 e8d8 e2e3 d8c8 "},
      {"99", "e1e2 e8d8 "},
      {"100", "e1e2 "},
  };
  mainSearch.iterationDepth = 9;
  for (auto [clock, variation] : cases) {
    ASSERT_TRUE(editBoard(gamePosition, "4k3/8/8/8/8/8/8/R3K3", "w", "-", "-", clock, "80"));
    zapHashValues();
    storeLine({"e1e2", "e8d8", "e2e3", "d8c8", "e3e4", "c8b8"});
    searchStartMs = getSysMilliSecs();
    const std::string line = printLine(500);
    // substr throws when its start lies beyond the end of the string, so a short line has to fail
    // here first.
    ASSERT_GT(line.size(), ThinkingVariationColumn) << line;
    const size_t end = ThinkingVariationColumn + std::string(variation).size();
    EXPECT_EQ(line.substr(ThinkingVariationColumn, end - ThinkingVariationColumn), variation) << clock;
    EXPECT_EQ(line.find_first_not_of(' ', end), line.size() - 1) << clock << ": " << line;  // padding only
  }
}

TEST_F(RootSearch, WhisperAfterTheSearchHasNoPadding) {
  storeLine({"d2d4", "d7d5"});
  mainSearch.iterationDepth = 10;
  searchStartMs = getSysMilliSecs();
  // This flag switches printLine's output from the thinking line to the whisper, which leaves out
  // the score.
  gameFlags.stopSearch = 1;
  EXPECT_EQ(printLine(33), "\n\ntellics whisper 10: d2d4 d7d5\n");
}

TEST_F(RootSearch, StatusLineReportsTheLatestSearch) {
  searchStartMs = getSysMilliSecs();
  mainSearch.nodeCount = 4242;
  mainSearch.iterationDepth = 6;
  rootMoveCount = 20;
  rootMoveIndex = 4;
  testing::internal::CaptureStdout();
  printSearchUpdate();
  std::string line = testing::internal::GetCapturedStdout();
  // The 15 is the number of root moves still to come: 20 in all, less the current one and the four
  // before it, as the index counts from zero.
  EXPECT_TRUE(matchesPattern(line, "stat01: # 4242 6 15 20\n")) << line;
}

TEST_F(RootSearch, SingleMoveIsPlayedWithoutSearchOrOutput) {
  // The black king's only move is a8-a7.
  ASSERT_TRUE(editBoard(gamePosition, "k1B5/8/8/8/8/8/8/1R4K1", "b", "-", "-"));
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  std::string printed = testing::internal::GetCapturedStdout();
  char text[8];
  DBMoveToRawAlgebraicMove(m, text);
  EXPECT_EQ(rootMoveCount, 1);  // king moves only go to unattacked squares
  EXPECT_EQ(printed, "");
  EXPECT_STREQ(text, "a8a7");
}

TEST_F(RootSearch, FixedDepthStopsOneShortAndReportsIt) {
  setLevel(0, 4, 0, 0, 0);
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isLegal(gamePosition, m));
  // Nothing is printed before depth 8; the statistics close the search.
  EXPECT_TRUE(matchesPattern(printed,
                             "\nFound move: @ ?# fply: 3  searches: # \n"
                             "EGTB      : TBProbes: 0 TBHits: 0 \n"
                             "Time      : Time Alloc: 100000000000 Clock Ticks Used "
                             "(in Thousands): # \n\n\n"))
      << printed;
  // The counter has moved on to 4 when the limit stops the search, while the report names 3, the
  // last iteration that ran.
  EXPECT_EQ(mainSearch.iterationDepth, 4);
}

TEST_F(RootSearch, FoundMateEndsTheSearch) {
  ASSERT_TRUE(playLine(gamePosition, {"f2f3", "e7e5", "g2g4"}));
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  std::string printed = testing::internal::GetCapturedStdout();
  char text[8];
  DBMoveToRawAlgebraicMove(m, text);
  EXPECT_STREQ(text, "d8h4");
  // 29999 is a mate in one: 30000 - 29999 <= depth / 2 from depth 2 on.
  EXPECT_NE(printed.find("Found move: d8h4 +29999 fply: 1 "), std::string::npos) << printed;
}

TEST_F(RootSearch, DepthOneStillYieldsAMove) {
  setLevel(0, 1, 0, 0, 0);  // "sd 1"
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isLegal(gamePosition, m));
  // The first iteration runs even though the limit is already reached, since without it there
  // would be no move to return.
  EXPECT_EQ(mainSearch.iterationDepth, 2);
}

TEST_F(RootSearch, SpentBudgetStillYieldsAMove) {
  setLevel(0, 0, 0, 0, 0);
  setTime(gamePosition.engineSide, 0);  // a budget of nothing
  // The move began a second ago on an empty clock, so the time is overspent before the search
  // starts.
  moveStartMs = getSysMilliSecs() - 1000;
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(isLegal(gamePosition, m));
  EXPECT_EQ(mainSearch.iterationDepth, 2);  // one iteration, then the time test
}

TEST_F(RootSearch, CommandsSetTheTimeControl) {
  struct Case {
    const char* command;
    int movesPerControl, baseMs, incrementMs, msPerMove, fixedDepth;
  };
  // The rows run in order on the same globals, and an accepted command clears the limits of the
  // one before. The last row relies on this: its 6 is left over from "sd 6". Zero moves per
  // control is stored as 64, and 2.0625 seconds is cut to 2062 ms.
  const Case cases[] = {
      {"level 0 2 12", 64, 120000, 12000, 0, 0},
      {"level 40 5 0", 40, 300000, 0, 0, 0},
      {"level 40 0:30 0", 40, 30000, 0, 0, 0},  // minutes:seconds
      {"level 40 5:30 0", 40, 330000, 0, 0, 0},
      {"st 5", 64, 0, 0, 5000, 0},
      {"st 0.5", 64, 0, 0, 500, 0},  // fractions of a second, as GUIs send them
      {"st 2.0625", 64, 0, 0, 2062, 0},
      {"level 0 0:05 0.05", 64, 5000, 50, 0, 0},
      {"level 40 1 .5", 40, 60000, 500, 0, 0},
      {"sd 6", 64, 0, 0, 0, 6},
      {"st abc", 64, 0, 0, 0, 6},  // refused: the depth limit stays
  };
  for (const Case& c : cases) {
    parseOption(c.command);
    EXPECT_EQ(timeControl.movesPerControl, c.movesPerControl) << c.command;
    EXPECT_EQ(timeControl.baseMs, c.baseMs) << c.command;
    EXPECT_EQ(timeControl.incrementMs, c.incrementMs) << c.command;
    EXPECT_EQ(timeControl.msPerMove, c.msPerMove) << c.command;
    EXPECT_EQ(timeControl.fixedDepth, c.fixedDepth) << c.command;
  }
  // "time" sets the engine's clock and "otim" the opponent's, so the side must be known first.
  // Both count hundredths of a second: 12345 becomes 123450 ms.
  gamePosition.engineSide = Black;
  parseOption("time 12345");
  parseOption("otim 999999999");
  EXPECT_EQ(timeControl.clockMs[Black], 123450);
  EXPECT_EQ(timeControl.clockMs[White], 2147483647);  // saturated, not wrapped
  parseOption("rating 2100 2250");
  EXPECT_EQ(timeControl.ratingDiff, -150);
  // A single number gives a difference of zero instead of keeping the earlier -150.
  parseOption("rating 0");
  EXPECT_EQ(timeControl.ratingDiff, 0);
}

}  // namespace

namespace {

TEST_F(RootSearch, NoSearchWithoutRoomInTheRecord) {
  // A ply equal to this bound is already too far: searchRoot returns no move and prints nothing.
  gamePosition.ply = MaxPly - SearchPlyReserve;
  testing::internal::CaptureStdout();
  Move m = searchRoot();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(isNoMove(m));
}

}  // namespace
