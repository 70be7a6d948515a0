// Fixed-depth search over ten middlegame positions. Reports nodes per
// second and, as the signature, the total node count of one pass: a change
// meant to be speed-only must leave the signature unchanged.
//
//   build/bench/bench-search --benchmark_counters_tabular=true
//
// Beside it, the speed of the search in two endgames of four and five
// pieces, without and with the Syzygy tables of ../shared/data/syzygy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bitboard.h"
#include "board.h"
#include "game_flags.h"
#include "interface.h"
#include "moves.h"
#include "order_moves.h"
#include "search.h"
#include "search_root.h"
#include "syzygy.h"
#include "transposition.h"

#include "bench_positions.h"

namespace {

constexpr std::uint64_t TableBytes = 16777216;

// Iterations 1..plies of a plain root: every legal move with the full
// window, from a cleared table and history, so that runs are comparable.
// Clearing the table is set-up work and is not timed.
long long searchPositionToDepth(benchmark::State& state, const BenchPosition& p, int plies) {
  state.PauseTiming();
  zapHashValues();
  initializeHistory(mainSearch.order);
  if (!editBoard(mainSearch.position, p.placement, p.side, p.castling, "-")) {
    state.ResumeTiming();
    return -1;
  }
  gameFlags.stopSearch = 0;
  mainSearch.nodeCount = 0;
  mainSearch.pollCounter = 0;
  Move list[MoveListCapacity];
  const int count = moves(mainSearch.position, list);
  state.ResumeTiming();
  for (mainSearch.iterationDepth = 1; mainSearch.iterationDepth <= plies; ++mainSearch.iterationDepth) {
    const int depth = OnePly * (mainSearch.iterationDepth - 1);
    for (int i = 0; i < count; ++i) {
      changeBoard(mainSearch.position, list[i]);
      benchmark::DoNotOptimize(-search(-SearchWindow, SearchWindow, depth, 1));
      unchangeBoard(mainSearch.position);
    }
  }
  return mainSearch.nodeCount;
}

void BM_FixedDepthSearch(benchmark::State& state) {
  initBitboards();
  if (!transpositionTableReady() && makeTranspositionTable(TableBytes) != 0) {
    state.SkipWithError("no transposition table");
    return;
  }
  const int plies = static_cast<int>(state.range(0));
  long long signature = 0;
  long long nodes = 0;
  for (auto _ : state) {
    signature = 0;
    for (const BenchPosition& p : BenchPositions) {
      const long long n = searchPositionToDepth(state, p, plies);
      if (n < 0) {
        state.SkipWithError(p.placement);
        return;
      }
      signature += n;
    }
    nodes += signature;
  }
  std::fprintf(stderr, "plies %d: signature %lld nodes\n", plies, signature);
  state.counters["signature"] = static_cast<double>(signature);
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FixedDepthSearch)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

// The endgames: KR v KB (drawn, 4 pieces) and KRP v KR (5 pieces, whose
// captures lead into the tables). The plain root searches every move: the
// root filter is not measured, the probes in the tree are.
constexpr BenchPosition TableEndgames[] = {
    {"8/8/8/4k3/8/2b5/8/1K3R2", "w", "-"},
    {"8/5k2/8/3P4/8/2r5/8/1K2R3", "w", "-"},
};
constexpr int TableEndgamePlies = 12;

void BM_EndgameSearch(benchmark::State& state) {
  initBitboards();
  if (!transpositionTableReady() && makeTranspositionTable(TableBytes) != 0) {
    state.SkipWithError("no transposition table");
    return;
  }
  const bool tables = state.range(1) != 0;
  const std::string dir =
      std::filesystem::weakly_canonical(std::string(DW_SOURCE_DIR) + "/../shared/data/syzygy").string();
  setSyzygyPath(tables ? dir.c_str() : "");
  if (tables && syzygyMaxPieces == 0) {
    state.SkipWithError("no Syzygy tables");
    return;
  }
  const BenchPosition& p = TableEndgames[state.range(0)];
  long long nodes = 0, perSearch = 0;
  for (auto _ : state) {
    perSearch = searchPositionToDepth(state, p, TableEndgamePlies);
    if (perSearch < 0) {
      state.SkipWithError(p.placement);
      return;
    }
    nodes += perSearch;
  }
  setSyzygyPath("");
  state.counters["nodes"] = static_cast<double>(perSearch);
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

// position 0 or 1, tables off (0) or on (1)
BENCHMARK(BM_EndgameSearch)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
