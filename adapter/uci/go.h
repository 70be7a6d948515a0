// The UCI go and ponderhit commands: reading the go words, bringing the
// engine's game to the GUI's position, and choosing the xboard time control
// (level) by the LevelExtend mode. What of it the transfer, the engine start
// and the output translation read lives below them (board/engine_controls.h).
#pragma once

#include <string>
#include <vector>

#include "board/engine_controls.h"
#include "host/adapter_config.h"
#include "host/clocks.h"

// What a go line asks for; -1 for values not given.
struct GoRequest {
  // go searchmoves: an xboard engine cannot be held to some moves, so the
  // go is translated without them (and ends by its limit as any other)
  bool searchMoves = false;
  std::vector<std::string> searchMoveWords;
  bool ponder = false;
  bool infinite = false;
  int whiteTimeMs = -1;
  int blackTimeMs = -1;
  int whiteIncrementMs = -1;
  int blackIncrementMs = -1;
  int movesToGo = -1;
  int depth = -1;  // also a mate search's: 2N - 1 plies for mate N
  int moveTimeMs = -1;
  int nodes = -1;
  int mateMoves = -1;
};

// Everything the level step looks at.
struct LevelInputs {
  bool freshGame = true;
  int ownTimeMs = -1;         // GUI clock of the engine's side
  int engineRemainingMs = 0;  // what the engine's own clock still holds
  int sideIncrementMs = -1;   // winc or binc of the side to move
  int movesToGo = -1;
  int guiPlies = 0;     // n: moves in the GUI's game
  int enginePlies = 0;  // m: moves the engine had before this go
  int levelExtend = LevelProgressive;
  LevelCommand lastLevel;
  // an sd or st of an earlier go replaced the engine's time control
  bool announce = false;
};

struct LevelDecision {
  bool skip = false;           // the engine's clock already agrees
  bool restartGame = false;    // Failsafe: start the engine's game afresh
  std::string command;         // level text to send, empty for none
  LevelCommand nextLastLevel;  // new value of lastLevelSent (unless skipped)
};

// The clocks of the current go
extern int ownTimeMs;
extern int opponentTimeMs;
extern int storedMovestogo;
extern int engineSideSent;
extern Countdown opponentClock;

// Reading and deciding
GoRequest parseGoWords(const std::vector<std::string>& words);
LevelDecision decideLevel(const LevelInputs& inputs);

// Back to the state at program start.
void resetGoState();

// Commands
void handleGo(const std::string& line);
void handlePonderhit();
// The GUI stopped the go: a later ponderhit has nothing to hit, and the
// engine stops thinking on the GUI's time.
void endPondering();

// The clock step: time/otim, sd and st of the current go, sent before the
// move that sets a not-forced engine thinking.
void sendClockCommands();
