// The adapter state the parlex targets start every input from: start-up
// defaults, the GUI's output going nowhere, no log, and (for the targets
// that talk to an engine) a stand-in engine behind the adapter's pipes that
// takes every command and answers nothing, started once per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>

#include "board/position_transfer.h"
#include "fuzz_support.h"
#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/send.h"
#include "uci/go.h"
#include "uci/move_deadline.h"
#include "uci/uci_commands.h"
#include "xboard/engine_options.h"
#include "xboard/engine_output.h"
#include "xboard/features.h"

namespace fuzz {

inline constexpr const char* StandInEngine = "/bin/dd of=/dev/null status=none";

inline void startAdapterOnce() {
  installUciFrontEnd(adapterHooks());
  scratchDirectory();
  // Nothing the input names can be found on the path: no help viewer, no engine.
  ::setenv("PATH", scratchDirectory().c_str(), 1);
  const int devNull = ::open("/dev/null", O_WRONLY);
  if (devNull < 0) std::abort();
  setGuiOutput(devNull);
  setLogging(false);
}

inline void ensureStandInEngine() {
  if (!engineProcess.isRunning() && engineProcess.spawn(StandInEngine) == 0) std::abort();
}

inline void resetAdapter() {
  cancelMoveDeadline();
  adapterConfig.reset();
  resetGameRecords();
  resetNegotiatedFeatures();
  clearEngineMoveRecords();
  resetGoState();
  extraOptions.clear();
  engineCommandQueue.clear();
  searchState = SearchIdle;
  bestmoveSent = true;
  statusPollMode = 0;
  stopWatchdog = 0;
  if (adapterLog().isOpen()) {
    setLogging(false);
    std::remove(DefaultLogFileName);
  }
}

// GUI commands that would leave the target's bounds: quit ends the session
// (and waits seconds for a thinking engine, by design); Program would let
// isready start any program the input names; Delay holds every command to
// the engine up to a second.
inline void defuseAdapterCommands(std::string& line) {
  for (const char* word : {"quit", "Program", "Delay"}) defuseWord(line, word);
}

// Both game records must replay move by move: a move that does not would
// mean the adapter has told the engine (or holds for the GUI) a game that
// is not the one played.
inline void checkGameRecords() {
  BoardModel board;
  board.copyFrom(engineStart);
  for (int i = 0; i < MaxGameMoves && !engineMoves[i].isEmpty(); ++i) {
    BoardMove move = engineMoves[i];
    if (!board.playIfLegal(move)) {
      std::fprintf(stderr, "engine game move %d (%s) does not replay\n", i, formatCoord(move).c_str());
      __builtin_trap();
    }
  }
  board.copyFrom(positionStart);
  for (int i = 0; i < MaxGameMoves && !positionMoves[i].isEmpty(); ++i) {
    BoardMove move = positionMoves[i];
    if (!board.playIfLegal(move)) {
      std::fprintf(stderr, "GUI game move %d (%s) does not replay\n", i, formatCoord(move).c_str());
      __builtin_trap();
    }
  }
}

}  // namespace fuzz
