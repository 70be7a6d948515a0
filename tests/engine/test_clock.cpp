#include <gtest/gtest.h>

#include "clock.h"

namespace {

struct BudgetCase {
  const char* name;
  TimeControl control;
  int color;
  bool analyzing;
  double budgetMs;
};

TimeControl level(int moves, int baseMs, int incrementMs, int whiteMs, int blackMs) {
  TimeControl control;
  control.movesPerControl = moves;
  control.baseMs = baseMs;
  control.incrementMs = incrementMs;
  control.clockMs[0] = whiteMs;
  control.clockMs[1] = blackMs;
  return control;
}

TEST(TimeBudget, FollowsTheControlFormula) {
  TimeControl perMove = level(64, 0, 0, 1000, 1000);
  perMove.msPerMove = 7000;
  TimeControl perMoveFullClock = perMove;
  perMoveFullClock.clockMs[0] = 960000;
  TimeControl perMoveEmptyClock = perMove;
  perMoveEmptyClock.clockMs[0] = 15;
  const TimeControl clockOnly = level(64, 0, 0, 300, 300);
  const TimeControl clockOnlyEmpty = level(64, 0, 0, 11, 300);
  TimeControl depth = level(64, 300000, 0, 1000, 1000);
  depth.fixedDepth = 4;
  const BudgetCase cases[] = {
      // level 0 5 0: 300000 / 69 while the clock is full ...
      {"sudden death, full clock", level(64, 300000, 0, 300000, 300000), 0, false, 4347},
      // ... and a 32nd of the clock once 16 budgets no longer fit.
      {"sudden death, 60 s left", level(64, 300000, 0, 60000, 300000), 0, false, 1875},
      // level 40 5 0 with 20 s: 4 budgets exceed the clock.
      {"40 moves, 20 s left", level(40, 300000, 0, 20000, 20000), 1, false, 625},
      {"40 moves, full clock", level(40, 300000, 0, 300000, 300000), 1, false, 6666},
      // The increment adds half of itself, and counts for the clock test.
      {"increment", level(64, 120000, 12000, 120000, 120000), 0, false, 1739 + 6000},
      {"the engine's own clock", level(64, 300000, 0, 300000, 60000), 1, false, 1875},
      // A fixed time per move is a limit: the reply leaves the reserve.
      {"seconds per move", perMoveFullClock, 0, false, 7000 - ReplyReserveMs},
      {"seconds per move, less on the clock", perMove, 0, false, 1000 - ReplyReserveMs},
      // st 0 leaves no control: a share of the clock, given anew every move.
      {"clock without a control", clockOnly, 0, false, 300 / 8},
      {"fixed depth has no limit", depth, 0, false, UnlimitedBudgetMs},
      {"analysis has no limit", level(64, 300000, 0, 10, 10), 0, true, UnlimitedBudgetMs},
      {"no time left", level(64, 300000, 0, 0, 0), 0, false, 0},
      // 1 + 10: 2 s left would give 62 + 2500 ms, more than the clock.
      {"increment beyond the clock", level(64, 60000, 10000, 2000, 60000), 0, false, 1000},
      {"clock below zero", level(64, 60000, 10000, -500, 60000), 0, false, 0},
      // Whatever the level, no budget passes the clock less the reserve.
      {"1 + 1 with 14 ms left", level(64, 60000, 1000, 14, 1000), 0, false, 14 - ReplyReserveMs},
      {"1 + 0.01 with the reserve left", level(64, 1000, 10, ReplyReserveMs, 1000), 0, false, 0},
      {"seconds per move, nearly no clock", perMoveEmptyClock, 0, false, 15 - ReplyReserveMs},
      {"clock without a control, nearly empty", clockOnlyEmpty, 0, false, 1},
  };
  for (const BudgetCase& c : cases)
    EXPECT_EQ(computeTimeBudget(c.control, c.color, c.analyzing), c.budgetMs) << c.name;
}

TEST(TimeBudget, ExtremeValuesDoNotOverflow) {
  TimeControl huge = level(1, 2147483647, 2147483647, 2147483647, 2147483647);
  EXPECT_GT(computeTimeBudget(huge, 0, false), 0);
  TimeControl negative = level(-5, 300000, 0, 300000, 300000);
  EXPECT_GE(computeTimeBudget(negative, 0, false), 0);
}

TEST(TimeControlCommands, SetLevelStoresAllFieldsAndDefaultsTheMoves) {
  setLevel(0, 0, 0, 12000, 120000);
  EXPECT_EQ(timeControl.movesPerControl, 64);
  EXPECT_EQ(timeControl.incrementMs, 12000);
  EXPECT_EQ(timeControl.baseMs, 120000);
  setLevel(5000, 0, 0, 0, 0);
  setLevel(0, 6, 0, 0, 0);  // each command resets the other fields
  EXPECT_EQ(timeControl.msPerMove, 0);
  EXPECT_EQ(timeControl.fixedDepth, 6);
  setTime(1, 4321);
  EXPECT_EQ(timeControl.clockMs[1], 4321);
  setDefaultTimeControl();
  EXPECT_EQ(timeControl.baseMs, 960000);
  EXPECT_EQ(timeControl.clockMs[0], 960000);
  EXPECT_EQ(timeControl.fixedDepth, 0);
}

TEST(ProcessClock, CountsFromTheStartAndMarksTheMoveStart) {
  int before = getSysMilliSecs();
  EXPECT_GE(before, 0);
  setLastMoveNow();
  EXPECT_GE(moveStartMs, before);
  EXPECT_LE(moveStartMs, getSysMilliSecs());
}

}  // namespace
