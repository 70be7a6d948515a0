// The search with tablebases: its mate scores agree with the tables'
// distances, and playing both sides from table positions it mates.
#include <gtest/gtest.h>

#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "egtb.h"
#include "game_flags.h"
#include "moves.h"
#include "probe.h"
#include "search.h"
#include "search_root.h"
#include "tb_fixture.h"
#include "transposition.h"
#include "validate.h"

namespace {

constexpr std::uint64_t TableBytes = 16777216;
// Deep enough that the root's children, and their children after a check,
// are full nodes: they are probed.
constexpr int ProbingDepth = 6 * OnePly;
constexpr int RootMateScore = 30000;  // mate in N moves at the root scores RootMateScore - N

struct TablePosition {
  const char* placement;
  const char* side;
};

struct RootResult {
  int score;
  Move move;
};

class TbSearch : public testing::Test {
 protected:
  void SetUp() override {
    initBitboards();
    testing::internal::CaptureStdout();
    ASSERT_EQ(makeTranspositionTable(TableBytes), 0);
    const std::string tables = tbCachedThreePieceTables();
    withKbnk = TbCachedKbnk;
    const std::string paths = tables + "/plain" + (withKbnk ? ";" + tables + "/kbnk" : "");
    InitialiseTB(paths.c_str());
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(said.find(withKbnk ? "Including 4-man" : "Including 3-man"), std::string::npos) << said;
    gameFlags.stopSearch = 0;
    timeControl.ratingDiff = 0;
    searchInputHook = nullptr;
    mainSearch.pollCounter = 0;
  }

  static void setUp(const TablePosition& p) {
    initializeHistory(mainSearch.order);
    ASSERT_TRUE(editBoard(mainSearch.position, p.placement, p.side, "-", "-")) << p.placement;
    zapHashValues();
  }

  // Moves to mate by the table for searchPosition: positive when the side
  // to move mates, negative when it is mated.
  static int tableMoves() {
    int score = 0;
    EXPECT_EQ(ProbeEGTB(mainSearch.position, &score, 0), 1);
    return score > 0 ? 29999 - score : -(score + 29999);
  }

  // Every legal root move searched with the full window.
  static RootResult searchRootMoves() {
    Move list[MoveListCapacity];
    const int count = moves(mainSearch.position, list);
    RootResult best{-SearchWindow, NoMoveMark};
    mainSearch.iterationDepth = ProbingDepth / OnePly + 1;
    for (int i = 0; i < count; ++i) {
      changeBoard(mainSearch.position, list[i]);
      const int v = -search(-SearchWindow, SearchWindow, ProbingDepth, 1);
      unchangeBoard(mainSearch.position);
      if (v > best.score) best = {v, list[i]};
    }
    return best;
  }

  bool withKbnk = false;
};

TEST_F(TbSearch, RootMateScoresAreTheTablesDistances) {
  std::vector<TablePosition> cases = {
      {"8/8/8/3k4/8/8/8/4K1Q1", "w"},  // kqk
      {"8/8/3k4/8/8/8/8/R3K3", "w"},   // krk
      {"8/8/8/8/3k4/8/8/R3K3", "b"},   // krk, the lone king to move
      {"8/8/8/8/8/4k3/4p3/2K5", "b"},  // kpk, black promotes
      {"4k3/8/4K3/4P3/8/8/8/8", "w"},  // kpk
      {"4k3/8/4K3/4P3/8/8/8/8", "b"},
  };
  if (withKbnk) cases.push_back({"8/8/8/4k3/8/8/8/4KBN1", "w"});
  for (const TablePosition& p : cases) {
    setUp(p);
    const int moves = tableMoves();
    ASSERT_NE(moves, 0) << p.placement << ": a won or lost position";
    tbProbes = tbHits = 0;
    const RootResult result = searchRootMoves();
    // Mate in N at the root scores 30000 - N; mated in N, N - 29999.
    EXPECT_EQ(result.score, moves > 0 ? RootMateScore - moves : -moves - 29999)
        << p.placement << " " << p.side;
    EXPECT_GT(tbHits, 0) << p.placement;
    EXPECT_LE(tbHits, tbProbes);
  }
}

// A win probed at an even ply scores one point below the search's own mate
// score (the fixed mapping cannot follow the ply's parity), so a checking
// move can tie with a move that mates a move later: the winner may lose a
// tempo now and then, but never lets the distance grow.
TEST_F(TbSearch, MatesFromTablePositionsPlayingBothSides) {
  std::vector<TablePosition> cases = {
      {"8/8/8/3k4/8/8/8/4K1Q1", "w"}, {"8/8/3k4/8/8/8/8/R3K3", "w"}, {"8/8/8/8/8/2k5/4p3/4K3", "b"}};
  if (withKbnk) cases.push_back({"8/8/8/8/8/2k5/8/KBN5", "w"});
  for (const TablePosition& p : cases) {
    setUp(p);
    const int moves = tableMoves();
    ASSERT_GT(moves, 0) << p.placement;
    const int allowed = moves + moves / 8 + 1;
    const Color winner = mainSearch.position.sideToMove;
    int winnerMoves = 0;
    int distance = moves;
    for (int ply = 0; ply < 2 * allowed && !isCheckmate(mainSearch.position); ++ply) {
      if (mainSearch.position.sideToMove == winner) {
        const int now = tableMoves();
        ASSERT_LE(now, distance) << p.placement << " ply " << ply;
        distance = now;
        ++winnerMoves;
      }
      const RootResult best = searchRootMoves();
      ASSERT_FALSE(isNoMove(best.move)) << p.placement << " ply " << ply;
      changeBoard(mainSearch.position, best.move);
    }
    EXPECT_TRUE(isCheckmate(mainSearch.position)) << p.placement;
    EXPECT_NE(mainSearch.position.sideToMove, winner);
    EXPECT_LE(winnerMoves, allowed) << p.placement;
    EXPECT_GE(winnerMoves, moves) << p.placement;
  }
}

}  // namespace
