/*
 * Defines the shared search settings, writes a level command as text and turns the ponder flag
 * into a command.
 */
#include "board/engine_controls.h"

#include <cstdio>

#include "host/engine_process.h"
#include "host/send.h"

LevelCommand lastLevelSent;
std::atomic<int> lastDepthSent{-1};
std::atomic<int> goNodeLimit{-1};
Countdown engineClock;
bool guiPonderGoRunning = false;

std::string formatLevel(const LevelCommand& level, int seconds) {
  char text[64];
  // With 0 minutes, 5 seconds are written 0:05; with minutes the seconds are dropped.
  if (level.minutes == 0)
    std::snprintf(text, sizeof text, "level %d 0:%02d %d", level.moves, seconds, level.incrementSec);
  else std::snprintf(text, sizeof text, "level %d %d %d", level.moves, level.minutes, level.incrementSec);
  return text;
}

void sendPonderMode() {
  if (engineProcess.isRunning()) sendToEngine(guiPonderGoRunning ? "hard" : "easy");
}
