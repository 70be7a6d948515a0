// The engine state the interpreter targets start every input from: the
// engine as start-up leaves it, then a fixed short game in force mode.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "board.h"
#include "clock.h"
#include "fuzz_support.h"
#include "game_flags.h"
#include "input_queue.h"
#include "interface.h"
#include "startup.h"
#include "transposition.h"

namespace fuzz {

// Commands that would leave the target's bounds: quit ends the process
// (its purpose), book and learn write a 12 MB learn file, hash and memory
// allocate what the input asks for, cores starts search threads that the
// node budget of the main thread does not hold.
inline void defuseEngineCommands(std::string& text) {
  for (const char* word : {"quit", "book", "learn", "hash", "memory", "cores"}) defuseWord(text, word);
}

inline const char* const fixedGame[] = {
    "new", "force", "e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6",
};

struct EngineStart {
  GameFlags flags;
  TimeControl control;
};

inline EngineStart& engineStart() {
  static EngineStart start;
  return start;
}

inline void startEngineOnce() {
  // Should anything start the input reader, its input is shut down at exit
  // as quit does: a reader waiting for room in a full queue would make the
  // queue's destruction wait for ever. (Registered after the queue was
  // constructed, so it runs before the queue is destroyed.)
  std::atexit(ShutdownInput);
  scratchDirectory();
  silenceStandardOutput();
  initialize();
  // No search runs, so no table is needed; clearing 16 MB at every new
  // game would take most of the time.
  releaseTranspositionTable();
  engineStart() = {gameFlags, timeControl};
}

inline void playFixedGame() {
  gameFlags = engineStart().flags;
  timeControl = engineStart().control;
  for (const char* line : fixedGame) parseOption(line);
}

// Whatever the commands did, the game record must still be consistent.
inline void checkGameRecord() {
  const std::string failure = findInconsistency(gamePosition);
  if (!failure.empty()) {
    std::fprintf(stderr, "inconsistent game record: %s\n", failure.c_str());
    __builtin_trap();
  }
}

}  // namespace fuzz
