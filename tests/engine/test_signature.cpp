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
    initializeHistory();
    ASSERT_TRUE(editBoard(searchPosition, p.placement, p.side, p.castling, "-")) << p.placement;
    gameFlags.stopSearch = 0;
    nodeCount = 0;
    pollCounter = 0;
    Move list[MoveListCapacity];
    const int count = moves(searchPosition, list);
    for (iterationDepth = 1; iterationDepth <= 6; ++iterationDepth) {
      for (int i = 0; i < count; ++i) {
        changeBoard(searchPosition, list[i]);
        search(-SearchWindow, SearchWindow, OnePly * (iterationDepth - 1), 1);
        unchangeBoard(searchPosition);
      }
    }
    signature += nodeCount;
  }
  EXPECT_EQ(signature, 195475);
}

}  // namespace
