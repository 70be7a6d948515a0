// Interpreter lines (parseOption) after a fixed short game, then one pass of
// the main loop's thinking step on what they left: the engine's own search
// (playing its move), an analysis or a ponder, each stopped by a node budget
// (the first input poll of the search) rather than by the clock. A search
// that has nothing left to search waits for the next command, as the
// engine does; here that command is the move-now command "?", there at the
// first poll. Standard input is never read, so the input reader never starts.
#include <cstdint>
#include <string>

#include "engine_session.h"
#include "game_end.h"
#include "moves.h"
#include "search.h"
#include "search_root.h"

namespace {

constexpr std::size_t MaxLines = 2048;  // room for a game to the end of the record

// The search polls its input every InputPollInterval nodes: the first poll
// finds the move-now command and ends the search (an analysis goes on
// after "?", so the stop is set here too); a wait for a command ends with it.
int stopAtFirstPoll() {
  parseOption("?");
  gameFlags.stopSearch = 1;
  return 1;
}

bool hasLegalMove(Position& pos) {
  Move list[MoveListCapacity];
  return moves(pos, list) > 0;
}

// The main loop's think(), once.
void thinkOnce() {
  if (!gameFlags.gameInProgress || gameFlags.forceMode) return;
  const bool ownMove = gamePosition.sideToMove == gamePosition.engineSide;
  if (ownMove && !gameFlags.analyzeMode && !hasLegalMove(gamePosition)) return;
  if (!ownMove && (gamePosition.ply == 1 || !gameFlags.ponderOn || gameFlags.analyzeMode)) return;
  if (makeTranspositionTable(DefaultHashBytes) != 0) std::abort();
  gameFlags.stopSearch = 0;
  if (ownMove) {
    const Move move = searchRoot();
    if (!isNoMove(move) && gameFlags.gameInProgress && !gameFlags.forceMode && !gameFlags.analyzeMode &&
        gamePosition.ply == mainSearch.position.ply && gamePosition.hashKey == mainSearch.position.hashKey)
      playMove(gamePosition, move, 1);
  } else {
    ponder();
  }
  releaseTranspositionTable();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startEngineOnce();
  searchInputHook = stopAtFirstPoll;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::playFixedGame();
  for (std::string line : fuzz::linesOf(data, size, MaxLines)) {
    fuzz::defuseEngineCommands(line);
    parseOption(line.c_str());
  }
  fuzz::checkGameRecord();
  thinkOnce();
  fuzz::checkGameRecord();
  return 0;
}
