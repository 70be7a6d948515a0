// The search benchmark's node signature (bench/search.cpp): a change meant
// only for speed must leave every node of the fixed-depth searches where it
// was. The same ten positions and the same root procedure, to 6 plies.
#include <gtest/gtest.h>

#include "game_flags.h"
#include "moves.h"
#include "order_moves.h"
#include "search.h"
#include "search_root.h"
#include "transposition.h"

#include "../../bench/bench_positions.h"

namespace {

TEST(BenchSignature, SixPliesOverTheTenPositions) {
  ::testing::internal::CaptureStdout();
  const bool ready = transpositionTableReady() || makeTranspositionTable(MinTranspositionBytes) == 0;
  ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ready);
  searchInputHook = nullptr;
  long long signature = 0;
  for (const BenchPosition& p : BenchPositions) {
    zapHashValues();
    initializeHistory(mainSearch.order);
    ASSERT_TRUE(editBoard(mainSearch.position, p.placement, p.side, p.castling, "-")) << p.placement;
    gameFlags.stopSearch = 0;
    mainSearch.nodeCount = 0;
    mainSearch.pollCounter = 0;
    Move list[MoveListCapacity];
    const int count = moves(mainSearch.position, list);
    for (mainSearch.iterationDepth = 1; mainSearch.iterationDepth <= 6; ++mainSearch.iterationDepth) {
      for (int i = 0; i < count; ++i) {
        changeBoard(mainSearch.position, list[i]);
        search(-SearchWindow, SearchWindow, OnePly * (mainSearch.iterationDepth - 1), 1);
        unchangeBoard(mainSearch.position);
      }
    }
    signature += mainSearch.nodeCount;
  }
  EXPECT_EQ(signature, 195475);
}

}  // namespace
