// The speed test (declared in tests.h): make/unmake and generator rates
// along a stored game, or fixed-depth searches along it.
#include <cstdlib>
#include <cstring>

#include "aimoves.h"
#include "board.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "clock.h"
#include "game_end.h"
#include "game_start.h"
#include "interface.h"
#include "notation.h"
#include "search.h"
#include "search_root.h"
#include "tests.h"

// ---- Speed test ------------------------------------------------------------------

namespace {

// Room the stored game leaves in the per-ply arrays for the searches.
constexpr int SpeedTestPlyReserve = 100;
constexpr int MoveListSize = 256;
constexpr int MaxSpeedTestDepth = 47;  // the root search deepens below 48 plies
constexpr const char* GameOverToken = "OVER";

Move speedMoves[MaxPly];

// Reads the first game into speedMoves[1..n] while playing it on gamePosition.
int readSpeedTestGame(std::FILE* file) {
  int n = 0;
  char token[TokenBufferSize];
  for (;;) {
    if (nextMoveOrResult(file, token) == -1) {
      output("  EOF \n\n");
      return n;
    }
    if (std::strcmp(token, GameOverToken) == 0) return n;
    if (gamePosition.sideToMove == White) output("%d.", gamePosition.ply / 2 + 1);
    const Move move = algebraicMoveToDBMove(gamePosition, token);
    if (n + 1 >= MaxPly - SpeedTestPlyReserve || playMove(gamePosition, move, 0) != 0) {
      output("Illegal move in file: %s \n", token);
      return n;
    }
    speedMoves[++n] = move;
    if (gamePosition.sideToMove == White) output("%d.", gamePosition.ply / 2 + 1);
    output("%s ", token);
  }
}

void searchSpeedTest(int n, int depth) {
  // A batch run takes no commands: polling input from inside the search
  // would start the reader, and the end of an empty input quits the engine
  // in the middle of the test.
  searchInputHook = nullptr;
  setLevel(0, depth, 0, 0, 0);
  output("\n\n starting Search speed test ... \n\n");
  const int start = getSysMilliSecs();
  for (int i = 0; i < n; ++i) unplayMove(gamePosition);
  for (int k = 1; k < n; k += 2) {
    playMove(gamePosition, speedMoves[k], 0);
    playMove(gamePosition, speedMoves[k + 1], 0);
    searchRoot();
  }
  output("\nTotal Time: %d\n", getSysMilliSecs() - start);
  output("Total Nodes: %lld\n", totalNodes);
}

void generateAll(Position& pos) {
  static Move list[MoveListSize];
  aiMoves(pos, list);
  captureMoves(pos, list);
  mateTries(pos, list);
}

void makeUnmakeSpeedTest(int n) {
  output("\n\n Game stored, starting makeUnmake speed test ... \n");
  const int t0 = getSysMilliSecs();
  for (int round = 0; round < MakeUnmakeRounds; ++round) {
    for (int i = n; i >= 1; --i) unchangeBoard(gamePosition);
    for (int i = 1; i <= n; ++i) changeBoard(gamePosition, speedMoves[i]);
  }
  const int t1 = getSysMilliSecs();
  const int count = n * MakeUnmakeRounds;
  output("%d make/unmake at ", count);
  output("%lld make/unmake per second. \n", ratePerSecond(count, t1 - t0));

  // The generators run on the search copy, made and unmade along the game
  // as the game itself was above, so that the make/unmake time can be
  // taken off.
  output("\n\n starting MoveGen speed test ... \n");
  copy(mainSearch.position, gamePosition);
  const int t2 = getSysMilliSecs();
  for (int round = 0; round < MoveGenRounds; ++round) {
    for (int i = n; i >= 1; --i) {
      unchangeBoard(mainSearch.position);
      generateAll(mainSearch.position);
    }
    for (int i = 1; i <= n; ++i) {
      changeBoard(mainSearch.position, speedMoves[i]);
      generateAll(mainSearch.position);
    }
  }
  const int t3 = getSysMilliSecs();
  output("%d MoveGen at ", count);
  output("%lld MoveGen per second. \n", ratePerSecond(count, (t3 - t2) - (t1 - t0)));
}

// A depth is a whole number of plies from 1 on; 0 for anything else.
int depthArgument(const char* text) {
  char* end = nullptr;
  const long depth = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || depth < 1 || depth > MaxSpeedTestDepth) return 0;
  return static_cast<int>(depth);
}

}  // namespace

long long ratePerSecond(long long count, int elapsedMs) {
  return count / (elapsedMs > 0 ? elapsedMs : 1) * 1000;
}

void speedtest(int argc, char** argv) {
  const int depth = argc == 4 ? depthArgument(argv[3]) : 0;
  if ((argc != 3 && argc != 4) || (argc == 4 && depth == 0)) {
    output("Usage:\n");
    output("duskwing speedtest <input file> <depth>");
    parseOption("quit");
    return;
  }
  std::FILE* file = std::fopen(argv[2], "r");
  if (file == nullptr) {
    output("Cannot read speed test input %s\n", argv[2]);
    std::exit(EXIT_FAILURE);
  }
  resetBoard(gamePosition);  // the settings file may have moved the game on
  resetGameRecords();
  const int n = readSpeedTestGame(file);
  if (std::ferror(file) != 0) {
    output("\nCannot read speed test input %s\n", argv[2]);
    std::exit(EXIT_FAILURE);
  }
  if (argc == 4) searchSpeedTest(n, depth);
  else makeUnmakeSpeedTest(n);
  std::fclose(file);
  parseOption("quit");
}
