// What the engine has been told about how to search, beside its game
// (board/position_transfer.h): the time control last announced, the depth
// and node limits of the current go, the clock the adapter keeps for the
// engine's side, and the ponder mode. The go translation decides these; the
// transfer, the engine start and the output translation read them or send
// parts of them, so they live below all three. Written on the GUI reader
// thread; what the engine reader reads or stops (the limits, the clock) is
// touched under the translation lock, the limits also atomic.
#pragma once

#include <atomic>
#include <string>

#include "host/clocks.h"

// The arguments of an xboard level command.
struct LevelCommand {
  int moves = 0;
  int minutes = 5;
  int incrementSec = 0;
  bool operator==(const LevelCommand&) const = default;
};

// The level text; seconds are written only with 0 minutes ("level 40 0:30 0").
std::string formatLevel(const LevelCommand& level, int seconds);

extern LevelCommand lastLevelSent;
// The depth of the last go that gave one (-1 none): the output translation
// has the engine move past it.
extern std::atomic<int> lastDepthSent;
// The node limit of the go the engine searches on (-1 none): the first
// thinking or status line beyond it has the engine move.
extern std::atomic<int> goNodeLimit;
// Runs from the go that sets the engine thinking on its move until its move.
extern Countdown engineClock;
// A go ponder is running: the only time the engine may think on the
// opponent's time.
extern bool guiPonderGoRunning;

// "hard" while a go ponder runs, else "easy", to a running engine: a UCI
// engine thinks only on go.
void sendPonderMode();
