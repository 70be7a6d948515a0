#pragma once
// In-process set-up for tests that call the engine's units directly: the
// tables, a new game and the default transposition table, once per program.
#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "evaluate.h"
#include "game_flags.h"
#include "game_start.h"
#include "interface.h"
#include "notation.h"
#include "transposition.h"
#include "xboard_output.h"

inline void prepareEngine() {
  static bool tablesReady = false;
  if (!tablesReady) {
    initBitboards();
    initializeEval();
    installXboardReports();
    tablesReady = true;
  }
  if (!transpositionTableReady()) makeTranspositionTable(DefaultHashBytes);
  zapHashValues();
  gameFlags = GameFlags{};
  gameFlags.gameInProgress = 1;
  resetBoard(gamePosition);
  resetGameRecords();
}

// The state a test of another suite expects: no stop request, default
// clocks and no rating difference, a fresh table and a new game.
inline void leaveEngineClean() {
  gameFlags = GameFlags{};
  setDefaultTimeControl();
  timeControl.ratingDiff = 0;
  timeControl.storeTill = 0;
  zapHashValues();
  resetBoard(gamePosition);
  resetGameRecords();
}

// Plays coordinate or SAN moves on pos; false at the first one that fails.
inline bool playLine(Position& pos, std::initializer_list<const char*> line) {
  for (const char* text : line) {
    Move m = algebraicMoveToDBMove(pos, text);
    if (isNoMove(m)) return false;
    changeBoard(pos, m);
  }
  return true;
}
