#include "startup.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "game_flags.h"
#include "game_start.h"
#include "interface.h"
#include "search.h"
#include "search_root.h"
#include "settings.h"
#include "transposition.h"
#include "version.h"
#include "xboard_output.h"

namespace {

constexpr unsigned RandomSeedOffset = 2;

void printBanner() {
  output("\n");
  output("    ____             __               _            \n");
  output("   / __ \\__  _______/ /___      __(_)___  ____ _ \n");
  output("  / / / / / / / ___/ //_/ | /| / / / __ \\/ __ `/ \n");
  output(" / /_/ / /_/ (__  ) ,<  | |/ |/ / / / / / /_/ /  \n");
  output("/_____/\\__,_/____/_/|_| |__/|__/_/_/ /_/\\__, /   \n");
  output("                                       /____/    \n");
  output("%s %s (%s %s)\n", EngineName, VersionTag, __DATE__, __TIME__);
  output("An xboard chess engine: bitboard alpha-beta over incrementally kept attack counts.\n");
  output("Plays from a learning opening book and endgame tablebases in its own format.\n");
  output("https://duskwing-chess.example.org/\n");
  output("\n");
}

}  // namespace

void initialize() {
  printBanner();
  std::signal(SIGINT, SIG_IGN);  // a GUI's interrupt must not end the engine
  // A GUI gone away must not kill the engine in mid-write: the end of its
  // input then ends it as quit does, saving what was learned.
  std::signal(SIGPIPE, SIG_IGN);
  // A full file-size limit must fail the write, not kill the engine: the
  // learn file and the book then report it and keep the old file.
  std::signal(SIGXFSZ, SIG_IGN);
  seedRandom(static_cast<std::uint32_t>(std::time(nullptr)) + RandomSeedOffset);
  setDefaultTimeControl();
  totalNodes = 0;
  // The evaluation tables and the hash keys are built before main runs
  // (evaluate.cpp, board.cpp), each once for the whole run.
  initBitboards();
  gameFlags.forceMode = 0;
  gameFlags.gameInProgress = 0;
  gameFlags.ponderOn = 0;
  resetBoard(gamePosition);
  resetGameRecords();
  searchInputHook = checkInput;
  searchIdleHook = [] { sleep(10); };  // one poll interval, as the main loop waits
  installXboardReports();
  if (makeTranspositionTable(DefaultHashBytes) != 0) {
    std::fprintf(stderr, "Not enough memory!\n");
    std::exit(1);
  }
  ReadIniFile(settingsFileName());
  gameFlags.gameInProgress = 1;
}
