// duskwing: start-up and the main loop. Everything but the input reader
// runs on this thread; commands arrive through checkInput, here as soon as
// a line arrives (at the latest every 10 ms) and from inside the search.
#include "board.h"
#include "game_end.h"
#include "game_flags.h"
#include "interface.h"
#include "moves.h"
#include "pawn_moves.h"
#include "program_info.h"
#include "search.h"
#include "search_root.h"
#include "settings.h"
#include "startup.h"

namespace {

bool hasLegalMove(Position& pos) {
  static Move legal[MoveListCapacity];
  return moves(pos, legal) > 0;
}

// The search's move answers the position it searched (mainSearch.position is back
// at that root). A command run meanwhile (new, setboard, remove, white) may
// have put another game or the other side on move, where the move, though
// legal, was never searched or is not the engine's to play.
bool gameIsStillTheSearched() {
  return gamePosition.sideToMove == gamePosition.engineSide && gamePosition.ply == mainSearch.position.ply &&
         gamePosition.hashKey == mainSearch.position.hashKey;
}

// One pass of the main loop: the engine moves, analyses or ponders as the
// flags and the game decide. True when it played a move.
bool think() {
  if (!gameFlags.gameInProgress || gameFlags.forceMode) return false;
  if (gamePosition.sideToMove == gamePosition.engineSide) {
    // Stalemated, the engine has nothing to play: searching again on
    // every pass would only flood the GUI until it sends the result.
    if (!gameFlags.analyzeMode && !hasLegalMove(gamePosition)) return false;
    Move move = searchRoot();
    // Commands run during the search may have changed the game; playMove
    // also refuses a move that is no longer legal.
    if (!isNoMove(move) && gameFlags.gameInProgress && !gameFlags.forceMode && !gameFlags.analyzeMode &&
        gameIsStillTheSearched()) {
      playMove(gamePosition, move, 1);
      return true;
    }
  } else if (gamePosition.ply != 1 && gameFlags.ponderOn && !gameFlags.analyzeMode) {
    ponder();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (isInfoArgument(argc, argv)) return printInfoArgument(argv[1]);
  const bool batch = isBatchMode(argc, argv);
  initialize();
  if (batch) runBatchMode(argc, argv);
  runDashArguments(argc, argv);
  for (;;) {
    const long long linesBefore = inputLinesRun();
    const bool played = think();
    // Commands that waited for the end of the search (its move is out).
    runDeferredCommands();
    // After a move, or a search or ponder that commands ended (the
    // opponent's move, say), the next pass decides at once; otherwise
    // the loop waits for input, at most one poll interval.
    if (!played && inputLinesRun() == linesBefore) sleep(10);
    checkInput();
  }
}
