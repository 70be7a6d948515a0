// Time to a fixed depth on 1, 2, 4 and 8 search threads: the root search
// (sd 12, so iterations 1..11) over the ten positions of bench-search,
// each from a cleared table and history. The wall time of one pass against
// that of one thread is the speed-up of the parallel search; "nodes" sums
// every thread's calls of search. Needs as many free cores as threads.
// BENCH_POSITIONS names a file of FENs to search instead (one a line, '#'
// starts a comment; bench/game-positions.fen has 68 from real games), and
// BENCH_DEPTH another sd.
//
//   build/bench/bench-threads --benchmark_counters_tabular=true
//   BENCH_POSITIONS=bench/game-positions.fen build/bench/bench-threads --benchmark_min_time=0.1
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "evaluate.h"
#include "game_flags.h"
#include "order_moves.h"
#include "search.h"
#include "search_root.h"
#include "threads.h"
#include "transposition.h"

#include "bench_positions.h"

namespace {

constexpr int DefaultDepth = 12;                   // sd 12
constexpr std::uint64_t TableBytes = 64ull << 20;  // memory 64

// The FENs' first three fields, kept for the positions' pointers.
struct PositionFile {
  std::vector<std::string> fields;
  std::vector<BenchPosition> positions;
};

// The positions to search: the file's, or the benchmark's ten. Empty when
// the file cannot be read or holds no position.
std::vector<BenchPosition> positionsToSearch(PositionFile& file) {
  const char* name = std::getenv("BENCH_POSITIONS");
  if (name == nullptr) return {std::begin(BenchPositions), std::end(BenchPositions)};
  std::ifstream in(name);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string placement, side, castling;
    if (line.empty() || line[0] == '#' || !(words >> placement >> side >> castling)) continue;
    file.fields.insert(file.fields.end(), {placement, side, castling});
  }
  for (std::size_t i = 0; i < file.fields.size(); i += 3)
    file.positions.push_back(
        {file.fields[i].c_str(), file.fields[i + 1].c_str(), file.fields[i + 2].c_str()});
  return file.positions;
}

int depthToSearch() {
  const char* depth = std::getenv("BENCH_DEPTH");
  return depth != nullptr && std::atoi(depth) > 1 ? std::atoi(depth) : DefaultDepth;
}

// The statistics the root search prints would run into the benchmark's table.
class QuietOutput {
 public:
  QuietOutput() : saved_(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// Clearing hands the table's pages back to the kernel, and the first store
// into each page then waits for a fresh zeroed one, several threads at once
// queueing for it: written once outside the timing, the pages make the
// passes time the search alone, as in a game, where the table stays in
// memory from move to move.
void touchTable() {
  for (TranspositionEntry* side : transpositionTable.slots)
    std::memset(static_cast<void*>(side), 0, transpositionTable.count * sizeof(TranspositionEntry));
}

void BM_TimeToDepth(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  initBitboards();
  initializeEval();
  searchInputHook = nullptr;
  {
    QuietOutput quiet;
    if (makeTranspositionTable(TableBytes) != 0) {
      state.SkipWithError("no transposition table");
      return;
    }
  }
  if (setSearchThreadCount(threads) != threads) {
    state.SkipWithError("fewer hardware threads");
    return;
  }
  PositionFile file;
  const std::vector<BenchPosition> positions = positionsToSearch(file);
  if (positions.empty()) {
    state.SkipWithError("no positions in BENCH_POSITIONS");
    return;
  }
  const int depth = depthToSearch();
  long long nodes = 0;
  for (auto _ : state) {
    for (const BenchPosition& p : positions) {
      state.PauseTiming();
      zapHashValues();
      touchTable();
      initializeHistory(mainSearch.order);
      if (!editBoard(gamePosition, p.placement, p.side, p.castling, "-")) {
        state.SkipWithError(p.placement);
        return;
      }
      gameFlags = GameFlags{};
      setLevel(0, depth, 0, 0, 0);
      setLastMoveNow();
      state.ResumeTiming();
      {
        QuietOutput quiet;
        benchmark::DoNotOptimize(searchRoot());
      }
      nodes += searchedNodes();
    }
  }
  setSearchThreadCount(1);
  state.counters["nodes"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TimeToDepth)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
