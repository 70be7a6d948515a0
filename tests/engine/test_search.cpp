#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "evaluate.h"
#include "game_flags.h"
#include "moves.h"
#include "notation.h"
#include "order_moves.h"
#include "search.h"
#include "search_root.h"
#include "transposition.h"
#include "validate.h"

namespace {

constexpr std::uint64_t TableBytes = 16777216;

struct RootResult {
  int score;
  Move move;
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initBitboards();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(makeTranspositionTable(TableBytes), 0);
    ::testing::internal::GetCapturedStdout();
    gameFlags.stopSearch = 0;
    timeControl.ratingDiff = 0;
    searchInputHook = nullptr;
    mainSearch.iterationDepth = 1;
    mainSearch.nodeCount = 0;
    mainSearch.pollCounter = 0;
  }
  void TearDown() override {
    searchInputHook = nullptr;
    gameFlags.stopSearch = 0;
  }

  // A position to search as a new game has it: the history and killers of
  // the searches before are cleared.
  static void setUp(const std::string& placement, const char* side = "w", const char* castling = "-") {
    initializeHistory(mainSearch.order);
    ASSERT_TRUE(editBoard(mainSearch.position, placement, side, castling, "-")) << placement;
  }
  static void setUpNewGame() {
    initializeHistory(mainSearch.order);
    resetBoard(mainSearch.position);
  }
  static void play(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
      const Move m = algebraicMoveToDBMove(mainSearch.position, text);
      ASSERT_TRUE(isLegal(mainSearch.position, m)) << text;
      changeBoard(mainSearch.position, m);
    }
  }
  // Every legal move of searchPosition searched with the full window, as
  // the root does in its first iteration.
  static RootResult searchRootMoves(int depth) {
    Move list[MoveListCapacity];
    const int count = moves(mainSearch.position, list);
    RootResult best{-SearchWindow, NoMoveMark};
    mainSearch.iterationDepth = depth / OnePly + 1;
    for (int i = 0; i < count; ++i) {
      changeBoard(mainSearch.position, list[i]);
      const int v = -search(-SearchWindow, SearchWindow, depth, 1);
      unchangeBoard(mainSearch.position);
      if (v > best.score) best = {v, list[i]};
    }
    return best;
  }
  static std::string text(Move m) {
    char buffer[8];
    DBMoveToRawAlgebraicMove(m, buffer);
    return buffer;
  }
};

// Field by field below ply: what a search must leave as it found it.
void expectSameBelowPly(const Position& a, const Position& b) {
  ASSERT_EQ(a.ply, b.ply);
  const int p = a.ply;
  EXPECT_EQ(std::memcmp(a.board, b.board, sizeof a.board), 0);
  EXPECT_EQ(std::memcmp(a.colorBB, b.colorBB, sizeof a.colorBB), 0);
  EXPECT_EQ(a.occupiedRanks, b.occupiedRanks);
  EXPECT_EQ(a.occupiedDiagA, b.occupiedDiagA);
  EXPECT_EQ(a.occupiedDiagB, b.occupiedDiagB);
  EXPECT_EQ(std::memcmp(a.pieceBB, b.pieceBB, sizeof a.pieceBB), 0);
  EXPECT_EQ(std::memcmp(a.kingSquare, b.kingSquare, sizeof a.kingSquare), 0);
  EXPECT_EQ(std::memcmp(a.attackCount, b.attackCount, sizeof a.attackCount), 0);
  EXPECT_EQ(std::memcmp(a.fromAttacks, b.fromAttacks, p * sizeof(Bitboard)), 0);
  EXPECT_EQ(std::memcmp(a.gainedAttacks, b.gainedAttacks, p * sizeof(Bitboard)), 0);
  EXPECT_EQ(a.engineSide, b.engineSide);
  EXPECT_EQ(a.sideToMove, b.sideToMove);
  EXPECT_EQ(std::memcmp(a.castleRights, b.castleRights, sizeof a.castleRights), 0);
  EXPECT_EQ(a.epSquare, b.epSquare);
  EXPECT_EQ(std::memcmp(a.moveHistory, b.moveHistory, p * sizeof(Move)), 0);
  EXPECT_EQ(std::memcmp(a.undo, b.undo, p * sizeof(UndoRecord)), 0);
  EXPECT_EQ(std::memcmp(a.checkHistory, b.checkHistory, p * sizeof(std::int32_t)), 0);
  EXPECT_EQ(std::memcmp(a.bestCapture, b.bestCapture, p * sizeof(std::int32_t)), 0);
  EXPECT_EQ(a.ttAge, b.ttAge);
  EXPECT_EQ(a.hashKey, b.hashKey);
  EXPECT_EQ(std::memcmp(a.material, b.material, sizeof a.material), 0);
  EXPECT_EQ(a.pstScore, b.pstScore);
}

TEST_F(SearchTest, ForcedMatesScoreByTheirDistance) {
  struct Case {
    const char* placement;
    const char* side;
    int depth;
    int score;
    const char* move;  // nullptr when several moves mate
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1", "w", 4, 29999, "a1a8"},  // back-rank mate in one
      {"k7/8/2K5/8/8/8/8/7R", "w", 24, 29998, nullptr},    // Kc7 Ka7 Ra1 (among others)
      {"6k1/8/8/8/8/8/r4PPP/6K1", "b", 4, 29999, "a2a1"},  // black mates in one
  };
  for (const Case& c : cases) {
    zapHashValues();
    setUp(c.placement, c.side);
    const RootResult result = searchRootMoves(c.depth);
    EXPECT_EQ(result.score, c.score) << c.placement;
    if (c.move != nullptr) {
      EXPECT_EQ(text(result.move), c.move) << c.placement;
    }
  }
}

TEST_F(SearchTest, FindsSimpleTactics) {
  struct Case {
    const char* placement;
    int depth;
    const char* move;
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/8/8/8/3RK3", 8, "d1d5"},         // a hanging queen
      {"r3k3/8/8/1N6/8/8/8/4K3", 16, "b5c7"},        // fork of king and rook
      {"6k1/5ppp/8/8/8/8/q4PPP/1R4K1", 16, "b1b8"},  // mate rather than the queen
  };
  for (const Case& c : cases) {
    zapHashValues();
    setUp(c.placement);
    EXPECT_EQ(text(searchRootMoves(c.depth).move), c.move) << c.placement;
  }
}

TEST_F(SearchTest, MatedSideScoresByPly) {
  struct Case {
    int ply, score;
  };
  const Case cases[] = {{1, -29999}, {2, -29998}, {3, -29998}, {4, -29997}, {9, -29995}};
  for (const Case& c : cases) {
    zapHashValues();
    setUp("R5k1/5ppp/8/8/8/8/8/6K1", "b");
    EXPECT_EQ(search(-SearchWindow, SearchWindow, 16, c.ply), c.score) << c.ply;
  }
}

TEST_F(SearchTest, StalemateAndRepetitionScoreTheRatingDraw) {
  struct Case {
    int ratingDiff, score;
  };
  const Case cases[] = {{0, 0}, {250, 50}, {-7, -1}, {-300, -60}};
  for (const Case& c : cases) {
    timeControl.ratingDiff = c.ratingDiff;
    zapHashValues();
    setUp("7k/5Q2/6K1/8/8/8/8/8", "b");  // black is stalemated
    EXPECT_EQ(search(-SearchWindow, SearchWindow, 16, 1), c.score) << "stalemate " << c.ratingDiff;

    zapHashValues();
    setUpNewGame();
    play({"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(search(-SearchWindow, SearchWindow, 16, 1), c.score) << "repetition " << c.ratingDiff;
  }
}

TEST_F(SearchTest, LeavesThePositionAsItFoundIt) {
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w", "KQ");
  play({"c4d5", "e6d5"});
  const Position before = mainSearch.position;
  searchRootMoves(16);
  expectSameBelowPly(mainSearch.position, before);
  EXPECT_EQ(findInconsistency(mainSearch.position), "");
}

TEST_F(SearchTest, RandomGamesSurviveSearches) {
  // Positions of random games, searched from their game record: afterwards
  // the record is intact and every derived field still matches a fresh count.
  std::mt19937 random(7);
  Move list[MoveListCapacity];
  for (int game = 0; game < 6; ++game) {
    setUpNewGame();
    for (int step = 0; step < 60; ++step) {
      const int count = moves(mainSearch.position, list);
      if (count == 0) break;
      changeBoard(mainSearch.position, list[random() % count]);
      if (step % 10 != 9) continue;
      const Position before = mainSearch.position;
      mainSearch.iterationDepth = 6;
      search(-SearchWindow, SearchWindow, 24, 1);
      expectSameBelowPly(mainSearch.position, before);
      ASSERT_EQ(findInconsistency(mainSearch.position), "");
    }
  }
}

int stopAtFirstPoll() {
  gameFlags.stopSearch = 1;
  return 1;
}

TEST_F(SearchTest, StoppedSearchUnwindsAndStoresNothing) {
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w", "KQ");
  const Position before = mainSearch.position;
  searchInputHook = stopAtFirstPoll;
  mainSearch.iterationDepth = 12;
  search(-SearchWindow, SearchWindow, 4 * 40, 1);
  EXPECT_EQ(gameFlags.stopSearch, 1);
  EXPECT_GT(mainSearch.nodeCount, InputPollInterval);
  expectSameBelowPly(mainSearch.position, before);
  // Once stopped, every call returns at once without counting.
  const long long nodes = mainSearch.nodeCount;
  EXPECT_EQ(search(-SearchWindow, SearchWindow, 40, 1), 0);
  EXPECT_EQ(mainSearch.nodeCount, nodes);
  TranspositionHit hit{};
  EXPECT_FALSE(probeTransposition(mainSearch.position, 1, hit));
}

int resizeTables() {
  ::testing::internal::CaptureStdout();
  makeTranspositionTable(TableBytes);
  ::testing::internal::GetCapturedStdout();
  return 1;
}

int dropTables() {
  releaseTranspositionTable();
  return 1;
}

TEST_F(SearchTest, TablesReplacedOrLostDuringASearch) {
  // A hash command runs from inside the search: the tables are made anew
  // (the search goes on) or end up absent (the search stops).
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w", "KQ");
  const Position before = mainSearch.position;
  mainSearch.iterationDepth = 8;
  searchInputHook = resizeTables;
  search(-SearchWindow, SearchWindow, 40, 1);
  EXPECT_EQ(gameFlags.stopSearch, 0);
  EXPECT_GT(mainSearch.nodeCount, 2 * (InputPollInterval + 1));
  expectSameBelowPly(mainSearch.position, before);

  mainSearch.nodeCount = 0;
  mainSearch.pollCounter = 0;
  searchInputHook = dropTables;
  search(-SearchWindow, SearchWindow, 4 * 40, 1);
  EXPECT_EQ(gameFlags.stopSearch, 1);
  EXPECT_EQ(mainSearch.nodeCount, InputPollInterval + 1);
  expectSameBelowPly(mainSearch.position, before);
}

// The search looks at the clock where it polls, whatever polls the input:
// a spent budget stops it at its next poll, but only once the root search
// has armed the test (it has a move to play).
TEST_F(SearchTest, SpentMoveTimeStopsTheSearchAtItsNextPollWhileArmed) {
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w", "KQ");
  mainSearch.iterationDepth = 8;
  const struct {
    const char* name;
    bool armed;
    double budgetMs;
    bool stops;
  } cases[] = {
      {"spent and armed", true, 0, true},
      {"spent, not armed", false, 0, false},
      {"left and armed", true, 1e9, false},
  };
  for (const auto& c : cases) {
    gameFlags.stopSearch = 0;
    mainSearch.nodeCount = 0;
    mainSearch.pollCounter = 0;
    moveStartMs = getSysMilliSecs() - 1000;
    timeBudgetMs = c.budgetMs;
    armMoveTime(c.armed);
    zapHashValues();
    search(-SearchWindow, SearchWindow, c.stops ? 4 * 40 : 4 * 8, 1);
    EXPECT_EQ(gameFlags.stopSearch, c.stops ? 1 : 0) << c.name;
    if (c.stops) EXPECT_EQ(mainSearch.nodeCount, InputPollInterval + 1) << c.name;
    else EXPECT_GT(mainSearch.nodeCount, 2 * (InputPollInterval + 1)) << c.name;
  }
  armMoveTime(false);
}

TEST_F(SearchTest, NoSearchWithoutTables) {
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R");
  EXPECT_TRUE(searchCanStart(mainSearch.position));
  releaseTranspositionTable();
  EXPECT_FALSE(searchCanStart(mainSearch.position));
  EXPECT_EQ(search(-SearchWindow, SearchWindow, 16, 1), 0);
  EXPECT_EQ(gameFlags.stopSearch, 1);
  EXPECT_EQ(mainSearch.nodeCount, 0);
}

TEST_F(SearchTest, DeepPathsStayInsideTheTables) {
  // In check and quiet alike, nodes beyond the search's tables stand pat.
  struct Case {
    const char* placement;
    const char* side;
  };
  const Case cases[] = {{"4k3/8/8/8/8/8/4q3/4K3", "w"},
                        {"4k3/8/8/8/8/3n4/8/R3K2R", "w"},
                        {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w"}};
  for (const Case& c : cases) {
    for (int ply : {MaxSearchPly, MaxSearchPly + 5, 200}) {
      setUp(c.placement, c.side);
      EXPECT_EQ(search(-SearchWindow, SearchWindow, 40, ply), eval(mainSearch.position))
          << c.placement << ply;
    }
  }
  // The game record must hold the deepest path of a search.
  setUp("4k3/8/8/8/8/8/8/R3K3");
  mainSearch.position.ply = MaxPly - MaxSearchPly - 1;
  EXPECT_FALSE(searchCanStart(mainSearch.position));
  mainSearch.position.ply = MaxPly - MaxSearchPly - 2;
  EXPECT_TRUE(searchCanStart(mainSearch.position));
  // A node on the record's last entry (a pawn move just before it, so no
  // rule draw) makes no move.
  mainSearch.position.ply = MaxPly - 1;
  mainSearch.position.moveHistory[MaxPly - 2] = makeMove(38, 37, Pawn);
  EXPECT_EQ(search(-SearchWindow, SearchWindow, 40, 1), eval(mainSearch.position));
}

TEST_F(SearchTest, CollidingHashMoveIsNeverMade) {
  setUp("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R");
  play({"a2a3"});
  const Position before = mainSearch.position;
  // Entries for black to move whose moves belong to other positions: a
  // piece that is not there, and a slider through a blocker.
  for (Move bogus : {makeMove(35, 34, Queen), makeMove(63, 7, Rook), makeMove(20, 0, Bishop)}) {
    zapHashValues();
    store(mainSearch.position, 2, bogus, 0, -SearchWindow, SearchWindow, 1);
    search(-SearchWindow, SearchWindow, 20, 1);
    expectSameBelowPly(mainSearch.position, before);
    EXPECT_EQ(findInconsistency(mainSearch.position), "");
  }
}

TEST_F(SearchTest, NullMoveConditions) {
  struct Case {
    const char* placement;
    int depth;
    bool allowed;
  };
  const Case cases[] = {
      {"r3k3/pppp4/8/8/8/8/PPPPPPPP/R2QK3", 40, true},  // both sides enough material
      {"r3k3/pppp4/8/8/8/8/PPPPPPPP/R2QK3", 96, true},
      {"r3k3/pppp4/8/8/8/8/PPPPPPPP/R2QK3", 97, false},  // too deep
      {"r2qk3/pppppppp/8/8/8/8/PPPP4/R3K3", 40, false},  // white 900: below 1536
      {"r3k3/ppppp3/8/8/8/8/PPPPPPPP/R2QK3", 40, true},  // black 1000, but seven pieces each
      {"r3k3/ppp5/8/8/8/8/PPPPPPPP/R2QK3", 40, false},   // black 800 and five pieces
  };
  for (const Case& c : cases) {
    setUp(c.placement);
    EXPECT_EQ(nullCondition(mainSearch.position, c.depth), c.allowed) << c.placement << " " << c.depth;
  }
  setUp("r3k3/pppp4/8/8/8/8/PPPPPPPP/R2QK3");
  makeNullMove(mainSearch.position);
  EXPECT_FALSE(nullCondition(mainSearch.position, 40));  // never two null moves in a row
}

// Depth of the table entry of the position after m (the child's depth).
int storedDepthAfter(const char* moveText) {
  const Move m = algebraicMoveToDBMove(mainSearch.position, moveText);
  changeBoard(mainSearch.position, m);
  TranspositionHit hit{};
  const bool found = probeTransposition(mainSearch.position, 2, hit);
  unchangeBoard(mainSearch.position);
  return found ? hit.depth : -1;
}

TEST_F(SearchTest, SingleEvasionIsSearchedDeeper) {
  // Black's only answer to the check is Bc4-g8: one ply for the single
  // reply, three quarters more while within twice the iteration depth.
  struct Case {
    int iterationDepth, childDepth;
  };
  const Case cases[] = {{10, 16 + 3}, {0, 16}};
  for (const Case& c : cases) {
    zapHashValues();
    setUp("R6k/6pp/8/8/2b5/8/8/6K1", "b");
    mainSearch.iterationDepth = c.iterationDepth;
    search(-SearchWindow, SearchWindow, 16, 1);
    EXPECT_EQ(storedDepthAfter("c4g8"), c.childDepth) << c.iterationDepth;
  }
}

TEST_F(SearchTest, AimlessReplyIsReduced) {
  // After 1. e4 the reply a6 neither threatens, escapes nor defends: the
  // moves after it are searched a ply and a half shallower. Nf6 attacks
  // the undefended e4 pawn: a full ply.
  struct Case {
    const char* reply;
    int childDepth;
  };
  const Case cases[] = {{"a7a6", 24 - 6}, {"g8f6", 24 - 4}};
  for (const Case& c : cases) {
    zapHashValues();
    setUpNewGame();
    play({"e2e4", c.reply});
    mainSearch.iterationDepth = 7;
    search(-SearchWindow, SearchWindow, 24, 1);
    EXPECT_EQ(storedDepthAfter("d2d4"), c.childDepth) << c.reply;
  }
}

TEST_F(SearchTest, MateThreatFoundByTheNullMoveDeepens) {
  // Passing lets black mate with Ra8-a1: the moves are searched half a ply
  // deeper. With a white rook on b1 there is no such threat.
  struct Case {
    const char* placement;
    int childDepth;
  };
  const Case cases[] = {{"r5k1/1p3ppp/8/4N2N/7Q/8/5PPP/6K1", 33 - 2},
                        {"r5k1/1p3ppp/8/4N2N/7Q/8/5PPP/1R4K1", 33 - 4}};
  for (const Case& c : cases) {
    zapHashValues();
    setUp(c.placement);
    mainSearch.iterationDepth = 10;
    search(-SearchWindow, SearchWindow, 33, 1);
    EXPECT_EQ(storedDepthAfter("h2h3"), c.childDepth) << c.placement;
  }
}

TEST_F(SearchTest, RecapturesAndFreePawnsAreSearchedDeeper) {
  // White has a bare king, so no null move muddles the child's depth, 16
  // less one ply plus the extension. The reply is the first move searched,
  // with the full window: a shallow child that stands pat above beta
  // would store nothing.
  struct Case {
    const char* what;
    const char* placement;
    const char* side;
    std::initializer_list<const char*> moves;
    int inCheckBefore;  // checkHistory of the node that recaptured
    const char* reply;
    int childDepth;
  };
  const Case cases[] = {
      // Rd1xd5 Rd8xd5: the recapturing rook stands undefended.
      {"undefended recapture", "k2r4/8/8/3p4/8/8/8/K2R4", "w", {"d1d5", "d8d5"}, 0, "a1a2", 16 - 2},
      // Rd1xd5+ Nb6xd5, the knight covered by the e6 pawn: a plain
      // exchange, unless black was answering a check.
      {"defended recapture", "3k4/8/1n2p3/3p4/8/8/8/K2R4", "w", {"d1d5", "b6d5"}, 0, "a1a2", 16 - 4},
      {"recapture out of check", "3k4/8/1n2p3/3p4/8/8/8/K2R4", "w", {"d1d5", "b6d5"}, 1, "a1a2", 16 - 2},
      // a4-a3: nothing stops the pawn, half a ply more.
      {"free pawn", "k7/8/8/8/p7/8/8/7K", "b", {"a4a3"}, 0, "h1g1", 16 - 2},
      // a3-a2, on its seventh rank: a whole ply more.
      {"free pawn on the seventh", "k7/8/8/8/8/p7/8/7K", "b", {"a3a2"}, 0, "h1g1", 16},
      // The king on b1 covers a2: no extension, and the push threatens
      // nothing, so the reply is reduced.
      {"covered pawn", "k7/8/8/8/p7/8/8/1K6", "b", {"a4a3"}, 0, "b1a1", 16 - 6},
  };
  for (const Case& c : cases) {
    zapHashValues();
    setUp(c.placement, c.side);
    play(c.moves);
    mainSearch.position.checkHistory[mainSearch.position.ply - 1] = c.inCheckBefore;
    mainSearch.iterationDepth = 5;
    search(-SearchWindow, SearchWindow, 16, 1);
    EXPECT_EQ(storedDepthAfter(c.reply), c.childDepth) << c.what;
  }
}

TEST_F(SearchTest, EscapeTestOfTheReduction) {
  // White's move, then black's answer: did black escape or defend?
  struct Case {
    const char* what;
    const char* placement;
    const char* white;
    const char* black;
    bool escapes;
  };
  const Case cases[] = {
      // Bb5 attacks the knight, which goes where it is as safe as before.
      {"attacked piece moves away", "7k/8/2n5/8/8/8/8/4KB2", "f1b5", "c6e5", true},
      // ... but not onto d4, which the c3 pawn covers.
      {"attacked piece moves into cover", "7k/8/2n5/8/8/2P5/8/4KB2", "f1b5", "c6d4", false},
      // Ra4 attacks the knight; a bishop, worth more, now defends it.
      {"defended by a dearer piece", "6k1/8/8/8/3n4/8/7b/R3K3", "a1a4", "h2g1", true},
      // A knight of the same worth defending it does not count.
      {"defended by an equal piece", "6k1/8/8/8/3n3n/8/8/R3K3", "a1a4", "h4f5", false},
      // The knight lands on h3, which the bishop left uncovered.
      {"square the mover gave up", "7k/8/8/8/5n2/8/8/4KB2", "f1b5", "f4h3", true},
      // The bishop takes the square the e-pawn left.
      {"square the pawn left", "7k/8/8/7b/8/8/4P3/K7", "e2e4", "h5e2", true},
      // Neither: a king move far from everything.
      {"no answer", "7k/8/8/7b/8/8/4P3/K7", "e2e4", "h8g8", false},
  };
  for (const Case& c : cases) {
    setUp(c.placement);
    play({c.white, c.black});
    EXPECT_EQ(escapingAttack(mainSearch.position), c.escapes) << c.what;
  }
}

TEST_F(SearchTest, DeepPliesSearchOnlyCaptures) {
  // Ra8 mates, but it is a quiet move: beyond ply 48 it is not tried.
  setUp("6k1/5ppp/8/8/8/8/8/R5K1");
  EXPECT_EQ(search(-SearchWindow, SearchWindow, 16, 48), 29999 - 24);
  zapHashValues();
  EXPECT_LT(search(-SearchWindow, SearchWindow, 16, 49), MateScoreThreshold);
}

TEST_F(SearchTest, ResultsOutsideAProbeNarrowedWindowStoreBounds) {
  // A deep table entry narrows the window: an upper bound of 0 lowers beta
  // in positions white wins, a lower bound of 1000 raises alpha above what
  // a shallow node finds. A null-move or first-move cut-off is then only a
  // lower bound, a capture that fails low only an upper bound, whatever the
  // window the node was called with.
  struct Case {
    const char* placement;
    int storedBound, storedScore, depth;
    int bound;
    bool moveStored;
    const char* what;
  };
  const Case cases[] = {
      {"4k3/pppppp2/8/8/8/8/PPPPPPPP/R2QK2R", UpperBound, 0, 16, LowerBound, false, "null move cuts off"},
      {"4k3/7p/8/8/8/8/8/R3K2R", UpperBound, 0, 16, LowerBound, true, "first move cuts off"},
      {"4k3/8/8/3p4/4P3/8/8/4K3", LowerBound, 1000, 8, UpperBound, true, "exd5 fails low"},
  };
  for (const Case& c : cases) {
    zapHashValues();
    setUp(c.placement);
    // Null moves only where the case is about them.
    ASSERT_EQ(nullCondition(mainSearch.position, c.depth), !c.moveStored) << c.what;
    const int s = c.storedScore;
    store(mainSearch.position, 40, NoMoveMark, s, c.storedBound == UpperBound ? s : s - 1,
          c.storedBound == UpperBound ? s + 1 : s, 1);
    mainSearch.iterationDepth = 5;
    const int score = search(-SearchWindow, SearchWindow, c.depth, 1);
    TranspositionHit hit{};
    ASSERT_TRUE(probeTransposition(mainSearch.position, 1, hit)) << c.what;
    EXPECT_EQ(hit.depth, c.depth) << c.what;
    EXPECT_EQ(hit.score, score) << c.what;
    EXPECT_EQ(hit.bound, c.bound) << c.what;
    EXPECT_EQ(c.bound == LowerBound ? score >= s : score < s, true) << c.what << " " << score;
    EXPECT_EQ(isNoMove(hit.move), !c.moveStored) << c.what;
  }
}

// With helpers running, a node puts off a move whose position another
// thread is searching and comes back to it after its other moves. Here
// every reply but the first (a capture of the knight) is marked as another
// thread's: each must still be searched, which clears its mark, and the
// quiet back-rank mate behind the captures must still be found.
TEST_F(SearchTest, MovesPutOffForOtherThreadsAreSearchedLate) {
  setUp("6k1/5ppp/8/8/8/8/8/R4nK1");
  mainSearch.iterationDepth = 5;
  const int alone = search(-SearchWindow, SearchWindow, PutOffDepth, 1);
  ASSERT_GE(alone, MateScoreThreshold);

  zapHashValues();
  setUp("6k1/5ppp/8/8/8/8/8/R4nK1");
  Move moves[RootListRoom];
  const int count = generatedMoves(mainSearch.position, moves);
  std::vector<std::uint64_t> marked;
  for (int i = 0; i < count; ++i) {
    changeBoard(mainSearch.position, moves[i]);
    marked.push_back(busyKey(mainSearch.position));
    markBusy(marked.back());
    unchangeBoard(mainSearch.position);
  }
  putOffBusyMoves = true;
  const int score = search(-SearchWindow, SearchWindow, PutOffDepth, 1);
  putOffBusyMoves = false;
  EXPECT_EQ(score, alone);
  int stillMarked = 0;
  for (std::uint64_t key : marked) stillMarked += isBusy(key);
  EXPECT_EQ(stillMarked, 0) << "of " << marked.size() << " replies";
  clearBusyPositions();
}

// Fixed-depth node counts: any change meant to be speed-only keeps them.
TEST_F(SearchTest, NodeCountsAreReproducible) {
  struct Case {
    const char* placement;
    const char* side;
    const char* castling;
    int depth;
    long long nodes;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", 28, 9198},
      {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R", "w", "KQ", 24, 23147},
      {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1", "w", "-", 24, 69875},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "w", "-", 32, 74344},
  };
  for (const Case& c : cases) {
    long long counts[2];
    for (long long& count : counts) {
      zapHashValues();
      initializeHistory(mainSearch.order);
      ASSERT_TRUE(editBoard(mainSearch.position, c.placement, c.side, c.castling, "-"));
      mainSearch.nodeCount = 0;
      mainSearch.pollCounter = 0;
      searchRootMoves(c.depth);
      count = mainSearch.nodeCount;
    }
    EXPECT_EQ(counts[0], counts[1]) << c.placement;
    EXPECT_EQ(counts[0], c.nodes) << c.placement;
  }
}

}  // namespace
