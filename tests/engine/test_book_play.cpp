// Book moves in play, the learning horizon, the game weight factor and the
// learning walk over a finished game.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "book.h"
#include "clock.h"
#include "game_end.h"
#include "game_flags.h"
#include "interface.h"
#include "notation.h"
#include "search.h"

namespace {

Move parsed(Position& pos, const char* text) {
  const Move m = algebraicMoveToDBMove(pos, text);
  EXPECT_FALSE(isNoMove(m)) << text;
  return m;
}

// Stores a value for the position reached by the moves from the start.
void storeAfter(const std::vector<const char*>& line, int value) {
  static Position pos;
  resetBoard(pos);
  for (const char* text : line) changeBoard(pos, parsed(pos, text));
  addToLearnTable(pos.sideToMove, pos.hashKey, value);
}

class BookPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateBookTable());
    gameFlags.bookMode = BookOn;
    timeControl.storeTill = 0;
    timeControl.ratingDiff = 0;
    resetBoard(gamePosition);
    copy(mainSearch.position, gamePosition);
  }
  void TearDown() override {
    discardBookTable();
    gameFlags.bookMode = BookOff;
    timeControl.storeTill = 0;
    resetBoard(gamePosition);
  }
  std::vector<Move> rootMoves(const std::vector<const char*>& texts) {
    std::vector<Move> list;
    for (const char* text : texts) list.push_back(parsed(mainSearch.position, text));
    return list;
  }
};

TEST_F(BookPlayTest, WeightsAreValuesOverFourAndOnlyNonzeroArePrinted) {
  storeAfter({"e2e4"}, 3);
  storeAfter({"d2d4"}, -7);
  storeAfter({"g1f3"}, 10);
  const auto list = rootMoves({"e2e4", "d2d4", "g1f3", "c2c4"});
  int weights[4] = {9, 9, 9, 9};
  testing::internal::CaptureStdout();
  const Move chosen = chooseBookMove(list.data(), 4, weights);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Book: d2d4 -> -1\nBook: g1f3 -> 2\n");
  EXPECT_TRUE(isNoMove(chosen));
  EXPECT_EQ(std::vector<int>(weights, weights + 4), (std::vector<int>{0, -1, 2, 0}));
  // The search position is back at the root.
  EXPECT_EQ(mainSearch.position.hashKey, gamePosition.hashKey);
  EXPECT_EQ(mainSearch.position.ply, 1);
}

TEST_F(BookPlayTest, TotalOfTwentyPlaysNoBookMoveTwentyOneDoes) {
  storeAfter({"e2e4"}, 40);
  storeAfter({"d2d4"}, 43);  // weight 10
  const auto list = rootMoves({"g1f3", "e2e4", "d2d4"});
  int weights[3];
  testing::internal::CaptureStdout();
  EXPECT_TRUE(isNoMove(chooseBookMove(list.data(), 3, weights)));
  testing::internal::GetCapturedStdout();

  storeAfter({"g1f3"}, 4);
  testing::internal::CaptureStdout();
  const Move chosen = chooseBookMove(list.data(), 3, weights);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Book: g1f3 -> 1\nBook: e2e4 -> 10\nBook: d2d4 -> 10\n");
  EXPECT_FALSE(isNoMove(chosen));
  EXPECT_TRUE(chosen == list[0] || chosen == list[1] || chosen == list[2]);
}

TEST_F(BookPlayTest, AnalysisWeighsButNeverPlaysFromTheBook) {
  storeAfter({"e2e4"}, 400);
  const auto list = rootMoves({"d2d4", "e2e4"});
  int weights[2];
  gameFlags.analyzeMode = 1;
  testing::internal::CaptureStdout();
  const Move chosen = chooseBookMove(list.data(), 2, weights);
  gameFlags.analyzeMode = 0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Book: e2e4 -> 100\n");
  EXPECT_TRUE(isNoMove(chosen));
  EXPECT_EQ(weights[1], 100);
  testing::internal::CaptureStdout();
  EXPECT_EQ(chooseBookMove(list.data(), 2, weights), list[1]);
  testing::internal::GetCapturedStdout();
}

TEST_F(BookPlayTest, BookIsIgnoredWhenOff) {
  storeAfter({"e2e4"}, 400);
  gameFlags.bookMode = BookOff;
  const auto list = rootMoves({"e2e4"});
  int weights[1];
  testing::internal::CaptureStdout();
  EXPECT_TRUE(isNoMove(chooseBookMove(list.data(), 1, weights)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(weights[0], 0);
}

TEST_F(BookPlayTest, MoveLeavingTheKingAttackedWeighsNothing) {
  // After 1. e4 f5 2. Qh5+ the king step e8f7 stays on the queen's
  // diagonal; its position gets a value all the same.
  for (const char* text : {"e2e4", "f7f5", "d1h5"}) changeBoard(gamePosition, parsed(gamePosition, text));
  copy(mainSearch.position, gamePosition);
  Position probe = gamePosition;
  const Move g7g6 = parsed(probe, "g7g6");
  changeBoard(probe, g7g6);
  addToLearnTable(probe.sideToMove, probe.hashKey, 400);
  unchangeBoard(probe);
  const Move kingStep = makeMove(squareOf(4, 7), squareOf(5, 6), King);  // e8f7
  changeBoard(probe, kingStep);
  addToLearnTable(probe.sideToMove, probe.hashKey, 400);
  unchangeBoard(probe);
  const Move list[2] = {kingStep, g7g6};
  int weights[2];
  testing::internal::CaptureStdout();
  const Move chosen = chooseBookMove(list, 2, weights);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(weights[0], 0);
  EXPECT_EQ(weights[1], 100);
  EXPECT_EQ(chosen, g7g6);
}

TEST(BookDraw, WalksTheWeightsInListOrder) {
  const Move moves[3] = {11, 22, 33};
  const int weights[3] = {10, 0, 11};
  struct Case {
    int draw;
    Move expected;
  };
  const Case cases[] = {
      {0, 11},     {15603, 11},  // t = 9
      {15604, 33},               // t = 10: the first weight brings it to 0, not below
      {32766, 33},               // t = 20
      {32767, 33},               // t = 21 = total: never below 0, the last positive weight plays
  };
  for (const Case& c : cases) EXPECT_EQ(pickBookMove(moves, weights, 3, 21, c.draw), c.expected) << c.draw;
}

TEST(BookDraw, NegativeWeightsAreNeverDrawn) {
  const Move moves[4] = {1, 2, 3, 4};
  const int weights[4] = {-5, 30, -2, 0};
  for (int draw = 0; draw <= BookDrawRange; ++draw) {
    ASSERT_EQ(pickBookMove(moves, weights, 4, 23, draw), 2u) << draw;
  }
}

TEST_F(BookPlayTest, HorizonIsMarkedOnceOutsideTheBand) {
  struct Step {
    int score;
    double budget;
    int ply;
    int storeTill;
  };
  const Step steps[] = {
      {200, 1000, 9, 0},                            // inside the band
      {-200, 1000, 9, 0},    {5000, 0, 9, 0},       // no time budget: nothing
      {-201, 1000, 11, -11}, {900, 1000, 13, -11},  // set once
  };
  for (const Step& s : steps) {
    timeBudgetMs = s.budget;
    mainSearch.position.ply = s.ply;
    markStoreTill(s.score);
    EXPECT_EQ(timeControl.storeTill, s.storeTill) << s.score;
  }
  timeControl.storeTill = 0;
  timeBudgetMs = 1;
  mainSearch.position.ply = 21;
  markStoreTill(201);
  EXPECT_EQ(timeControl.storeTill, 21);
}

// The horizon is a ply of the game: a set-up's move number counts the
// plies before it. At move 1 either side to move is the game's first ply,
// as before (a FEN's "0 1" often says only that its writer knew no history).
TEST_F(BookPlayTest, HorizonCountsThePliesBeforeASetUp) {
  struct Case {
    const char* side;
    const char* clock;
    const char* moveNumber;
    int score;
    int storeTill;
  };
  const Case cases[] = {
      {"w", "", "", 300, 1},    {"w", "0", "1", 300, 1},   {"b", "0", "1", -300, -1},
      {"w", "3", "6", 300, 11}, {"b", "0", "20", 300, 40}, {"w", "57", "90", -300, -179},
  };
  timeBudgetMs = 1000;
  for (const Case& c : cases) {
    Position& root = mainSearch.position;
    ASSERT_TRUE(editBoard(root, "4k3/8/8/8/8/8/8/4K2R", c.side, "-", "-", c.clock, c.moveNumber));
    timeControl.storeTill = 0;
    markStoreTill(c.score);
    EXPECT_EQ(timeControl.storeTill, c.storeTill) << c.side << " " << c.clock << " " << c.moveNumber;
    // two plies later
    timeControl.storeTill = 0;
    changeBoard(root, parsed(root, c.side[0] == 'w' ? "h1h2" : "e8d8"));
    changeBoard(root, parsed(root, c.side[0] == 'w' ? "e8d8" : "h1h2"));
    markStoreTill(c.score);
    EXPECT_EQ(timeControl.storeTill, c.storeTill + (c.score > 0 ? 2 : -2)) << c.side << " " << c.moveNumber;
  }
  timeControl.storeTill = 0;
  copy(mainSearch.position, gamePosition);
}

TEST(GameWeightFactor, FollowsResultSideAndRatings) {
  struct Case {
    const char* result;
    int engineSide;
    int ratingDiff;
    std::optional<int> factor;
  };
  const Case cases[] = {
      {"1-0", White, 0, 100},        {"1-0", Black, 0, -100},          {"0-1", White, 0, -140},
      {"0-1", Black, 0, 140},        {"1/2-1/2", Black, 0, 20},        {"1/2-1/2", White, 0, -20},
      {"1-0", White, 900, 20},    // clamped to 500
      {"0-1", Black, -900, 220},  // clamped to -500
      {"1-0", White, 7, 99},      // -(107 / 5) truncates toward zero
      {"*", White, 0, std::nullopt}, {"1-0 ", White, 0, std::nullopt}, {"", White, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gameWeightFactor(c.result, c.engineSide, c.ratingDiff), c.factor)
        << c.result << " " << c.engineSide << " " << c.ratingDiff;
  }
}

// 40 plies of a real game, in coordinates.
const char* const GamePlies[] = {"e2e4", "e7e5", "b1c3", "g8f6", "g2g3", "b8c6", "d2d3", "f8c5",
                                 "g1e2", "f6g4", "d3d4", "e5d4", "c3a4", "d8f6", "e2f4", "c5b4",
                                 "c1d2", "b4d2", "d1d2", "f6e5", "f2f3", "e8g8", "f4d3", "e5e7",
                                 "d2f4", "g4e3", "a1c1", "g7g5", "f4c7", "e3d5", "c7c8", "a8c8",
                                 "f1e2", "d5e3", "c2c3", "f7f5", "e4f5", "f8f5", "c3d4", "c8e8"};

class LearningWalkTest : public BookPlayTest {
 protected:
  static void play(const char* text) {
    ASSERT_EQ(playMove(gamePosition, parsed(gamePosition, text), 0), 0) << text;
  }
  // Plays the first n plies on gamePosition and notes the key and side of
  // every position, indexed by ply.
  void playGame(int n) {
    for (int i = 0; i < n; ++i) {
      keys_[gamePosition.ply] = {gamePosition.hashKey, gamePosition.sideToMove};
      play(GamePlies[i]);
    }
    keys_[gamePosition.ply] = {gamePosition.hashKey, gamePosition.sideToMove};
  }
  int learnedAt(int ply) { return lookupLearnTable(keys_[ply].second, keys_[ply].first); }
  std::pair<HashKey, int> keys_[64];
};

TEST_F(LearningWalkTest, WinStoresDecayingDeltasOnTheEnginesPositions) {
  gameFlags.bookMode = BookLearn;
  gamePosition.engineSide = White;
  playGame(40);
  timeControl.storeTill = 30;
  testing::internal::CaptureStdout();
  learnFromResult("1-0");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: 100 .\n"
            "Book: We are storing till move 30. : 30 28 26 24 22 20 18 16 14 12 10 8 6 4 3 <done>\n");
  EXPECT_EQ(learnedAt(30), 30);
  EXPECT_EQ(learnedAt(29), 0) << "white to move: the opponent's move produced it";
  EXPECT_EQ(learnedAt(32), 0) << "beyond the horizon";
  EXPECT_EQ(learnedAt(2), 3);
  EXPECT_EQ(gamePosition.ply, 1) << "the game is unwound to its first position";
  EXPECT_EQ(timeControl.storeTill, 30);
}

TEST_F(LearningWalkTest, ContradictedMarkIsCutToAThird) {
  gameFlags.bookMode = BookLearn;
  gamePosition.engineSide = White;
  playGame(12);
  timeControl.storeTill = 10;
  testing::internal::CaptureStdout();
  learnFromResult("0-1");
  // -46 * 10 / 100 = -4 at ply 10, then -4 - 0 + 1 = -3, which stays.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: -46 .\n"
            "Book: We are storing till move 10. : -4 -3 -3 -3 -3 <done>\n");
  EXPECT_EQ(learnedAt(10), -4);
  EXPECT_EQ(learnedAt(4), -3);
}

TEST_F(LearningWalkTest, UnmarkedGameIsLearnedWhole) {
  gameFlags.bookMode = BookLearn;
  gamePosition.engineSide = Black;
  playGame(6);
  timeControl.storeTill = 0;
  testing::internal::CaptureStdout();
  learnFromResult("1/2-1/2");
  // Factor 20, horizon 7 (the final ply): d = 1; black's moves made the
  // positions with white to move, plies 5, 3 and 1.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: 20 .\n"
            "Book: We are storing till move 7. : 1 1 1 <done>\n");
  EXPECT_EQ(learnedAt(7), 0) << "the final position itself is not walked";
  EXPECT_EQ(learnedAt(5), 1);
  EXPECT_EQ(learnedAt(1), 1);
}

TEST_F(LearningWalkTest, NothingIsLearnedOutsideLearnModeOrFromOtherResults) {
  playGame(10);
  gamePosition.engineSide = White;
  for (int mode : {int(BookOff), int(BookOn)}) {
    gameFlags.bookMode = mode;
    testing::internal::CaptureStdout();
    learnFromResult("1-0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  gameFlags.bookMode = BookLearn;
  testing::internal::CaptureStdout();
  learnFromResult("*");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(gamePosition.ply, 11);
}

TEST_F(LearningWalkTest, WalkStopsAtASetUpPosition) {
  gameFlags.bookMode = BookLearn;
  ASSERT_TRUE(editBoard(gamePosition, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "KQkq", "e3"));
  gamePosition.engineSide = Black;
  const HashKey setUpKey = gamePosition.hashKey;
  for (const char* text : {"e7e5", "g1f3", "b8c6"}) play(text);
  testing::internal::CaptureStdout();
  learnFromResult("0-1");
  // Factor 140, horizon 4: d = 5 at ply 3 (black to move: not stored),
  // 4 at ply 2 (white to move: stored), then 3 at the set-up position.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: 140 .\n"
            "Book: We are storing till move 4. : 4 <done>\n");
  EXPECT_EQ(gamePosition.ply, 1);
  EXPECT_EQ(gamePosition.hashKey, setUpKey);
}

// A game set up in its middle, with its move number, teaches the positions
// it played what the same game from the start teaches them.
TEST_F(LearningWalkTest, SetUpGameLearnsAsTheWholeGame) {
  gameFlags.bookMode = BookLearn;
  gamePosition.engineSide = White;
  playGame(30);
  testing::internal::CaptureStdout();
  learnFromResult("1-0");
  // Horizon 31 (the final ply, unmarked), d = 31, losing 1 a ply.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: 100 .\n"
            "Book: We are storing till move 31. : 31 29 27 25 23 21 19 17 15 13 11 9 7 5 3 <done>\n");

  // The position after the first ten plies, white to move at move 6.
  Position played;
  resetBoard(played);
  for (int i = 0; i < 10; ++i) changeBoard(played, parsed(played, GamePlies[i]));
  ASSERT_TRUE(editBoard(gamePosition, "r1bqk2r/pppp1ppp/2n5/2b1p3/4P1n1/2NP2P1/PPP1NP1P/R1BQKB1R", "w",
                        "KQkq", "-", "3", "6"));
  ASSERT_EQ(std::vector<int>(gamePosition.board, gamePosition.board + 64),
            std::vector<int>(played.board, played.board + 64));
  ASSERT_EQ(gamePosition.colorBB[White], played.colorBB[White]);
  gamePosition.engineSide = White;
  timeControl.storeTill = 0;
  for (int i = 10; i < 30; ++i) play(GamePlies[i]);
  testing::internal::CaptureStdout();
  learnFromResult("1-0");
  // The same horizon and deltas, down to ply 12, the last one after the set-up.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Game weight factor: 100 .\n"
            "Book: We are storing till move 31. : 31 29 27 25 23 21 19 17 15 13 <done>\n");
  EXPECT_EQ(gamePosition.ply, 1) << "the walk ends at the set-up position";
}

}  // namespace
