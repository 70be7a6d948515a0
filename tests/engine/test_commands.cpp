// Interpreter commands run in this process, where the state they leave
// behind can be read directly.
#include <gtest/gtest.h>

#include <string>

#include "engine_setup.h"
#include "game_end.h"
#include "order_moves.h"
#include "search.h"

namespace {

class Commands : public ::testing::Test {
 protected:
  void SetUp() override { prepareEngine(); }
  void TearDown() override { leaveEngineClean(); }

  // Runs one command line; returns what it printed.
  std::string run(const char* line) {
    testing::internal::CaptureStdout();
    parseOption(line);
    return testing::internal::GetCapturedStdout();
  }
};

// The engine's search for its move runs on a budget counted from the
// move's start. A command arriving meanwhile that leaves the engine on that
// move must not start the count again, or the search overruns its time.
TEST_F(Commands, EnginesMoveKeepsItsStartThroughCommandsThatChangeNothing) {
  run("e2e4");  // the engine plays black: its move now
  const double start = -12345;
  moveStartMs = start;
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"setboard 4k3/8/8/8/8/8/8/4R1K1 w - -", "tellusererror Illegal position\n"},  // black in check
      {"go", ""},  // the engine is already on move
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), c.reply) << c.line;
    EXPECT_EQ(moveStartMs, start) << c.line;
  }
  EXPECT_EQ(gamePosition.engineSide, Black);
  EXPECT_EQ(gamePosition.sideToMove, Black);
  // A go that puts the engine on move starts its move.
  run("force");
  run("go");
  EXPECT_NE(moveStartMs, start);
}

// A new game and an accepted set-up start the records of the game afresh:
// the learning horizon, the move clock and the search's history and killers.
TEST_F(Commands, NewAndSetboardStartTheGameRecordsAfresh) {
  for (const char* line : {"new", "setboard 4k3/8/8/8/8/8/8/4R1K1 b - -"}) {
    run("e2e4");
    timeControl.storeTill = -23;
    moveStartMs = -1;
    mainSearch.order.history[White][BalanceOffset][8][16] = 5;
    mainSearch.order.killers[Black][3][0] = makeMove(55, 45, Pawn);
    EXPECT_EQ(run(line), "") << line;
    EXPECT_EQ(timeControl.storeTill, 0) << line;
    EXPECT_GE(moveStartMs, 0) << line;
    EXPECT_EQ(mainSearch.order.history[White][BalanceOffset][8][16], 0) << line;
    EXPECT_TRUE(isNoMove(mainSearch.order.killers[Black][3][0])) << line;
    EXPECT_EQ(gamePosition.ply, 1) << line;
  }
}

// setboard keeps the FEN's half-move clock and move number: the fifty-move
// rule goes on counting from the set-up position.
TEST_F(Commands, SetboardKeepsTheFensCounters) {
  const struct {
    const char* line;
    int clock;
    int moveNumber;
  } cases[] = {
      {"setboard 8/8/8/4k3/8/8/3K4/7R w - - 57 90", 57, 90},
      {"setboard 8/8/8/4k3/8/8/3K4/7R b - - 0 1", 0, 1},
      {"setboard 8/8/8/4k3/8/8/3K4/7R w - -", 0, 1},  // without counters
      {"setboard 8/8/8/4k3/8/8/3K4/7R w - - x y", 0, 1},
      {"setboard 8/8/8/4k3/8/8/3K4/7R w - - 99999999999 0", 9999, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), "") << c.line;
    EXPECT_EQ(gamePosition.setupHalfmoveClock, c.clock) << c.line;
    EXPECT_EQ(gamePosition.setupMoveNumber, c.moveNumber) << c.line;
  }
  // 57 plies before the set-up and 43 after: drawn by the fifty-move rule
  run("setboard 8/8/8/4k3/8/8/3K4/7R w - - 57 90");
  run("force");
  const char* moves[] = {"h1h2", "e5e6", "h2h1", "e6e5"};
  for (int ply = 0; ply < 42; ++ply) EXPECT_EQ(run(moves[ply % 4]), "") << ply;
  EXPECT_EQ(pliesSinceIrreversible(gamePosition), 99);
  run(moves[42 % 4]);
  EXPECT_EQ(pliesSinceIrreversible(gamePosition), 100);
}

// A refused set-up leaves the game as it was, and with it the horizon the
// searches marked for learning from this game's result.
TEST_F(Commands, RefusedSetboardKeepsTheGameAndItsLearningHorizon) {
  run("e2e4");
  const HashKey key = gamePosition.hashKey;
  timeControl.storeTill = -23;  // a search saw this game lost at ply 23
  for (const char* line : {"setboard 4k3/8/8/8/8/8/8/4R1K1 w - -", "setboard 8/8/8/8/8/8/8/8 w - -"}) {
    EXPECT_EQ(run(line), "tellusererror Illegal position\n") << line;
    EXPECT_EQ(timeControl.storeTill, -23) << line;
    EXPECT_EQ(gamePosition.hashKey, key) << line;
    EXPECT_EQ(gamePosition.ply, 2) << line;
  }
}

bool sameControl(const TimeControl& a, const TimeControl& b) {
  return a.clockMs[0] == b.clockMs[0] && a.clockMs[1] == b.clockMs[1] && a.msPerMove == b.msPerMove &&
         a.fixedDepth == b.fixedDepth && a.incrementMs == b.incrementMs && a.baseMs == b.baseMs &&
         a.movesPerControl == b.movesPerControl;
}

// A time command whose number cannot be taken says so and leaves the
// control as it was: a level of -1 moves once gave a 75 s first move.
TEST_F(Commands, BadTimeValuesAreRefusedAndChangeNothing) {
  const char* lines[] = {
      "st abc",         "st -5",         "st",
      "st 1x",          "st 0.5.5",      "sd 0",
      "sd -1",          "sd two",        "level abc",
      "level 40 0 0",   "level -1 5 0",  "level 40 5",
      "level 40 5:x 0", "level 40 -5 0", "level 40 5 -1",
      "time -5",        "time",          "time 12.5",
      "otim x",         "otim -1",
  };
  for (const char* line : lines) {
    run("level 40 5 0");
    run("time 2000");
    run("otim 3000");
    const TimeControl before = timeControl;
    EXPECT_EQ(run(line), std::string("Error (bad value): ") + line + "\n");
    EXPECT_TRUE(sameControl(timeControl, before)) << line;
  }
}

TEST_F(Commands, TimeValuesThatMeanSomethingAreTaken) {
  const struct {
    const char* line;
    int msPerMove, fixedDepth, movesPerControl, incrementMs, baseMs;
  } cases[] = {
      {"st 0", 0, 0, 64, 0, 0},  // no time per move: the clocks decide
      {"st 2", 2000, 0, 64, 0, 0},
      {"st 0.3", 300, 0, 64, 0, 0},
      {"sd 1", 0, 1, 64, 0, 0},
      {"level 0 0 5", 0, 0, 64, 5000, 0},  // increment only
      {"level 40 0:30 0", 0, 0, 40, 0, 30000},
      {"level 0 1 0.01", 0, 0, 64, 10, 60000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.line), "") << c.line;
    EXPECT_EQ(timeControl.msPerMove, c.msPerMove) << c.line;
    EXPECT_EQ(timeControl.fixedDepth, c.fixedDepth) << c.line;
    EXPECT_EQ(timeControl.movesPerControl, c.movesPerControl) << c.line;
    EXPECT_EQ(timeControl.incrementMs, c.incrementMs) << c.line;
    EXPECT_EQ(timeControl.baseMs, c.baseMs) << c.line;
  }
  EXPECT_EQ(run("time 0"), "");
  EXPECT_EQ(timeControl.clockMs[gamePosition.engineSide], 0);
}

}  // namespace
