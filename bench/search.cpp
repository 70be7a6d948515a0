// Fixed-depth search over ten middlegame positions. Reports nodes per
// second and, as the signature, the total node count of one pass: a change
// meant to be speed-only must leave the signature unchanged.
//
//   build/bench/bench-search --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bitboard.h"
#include "board.h"
#include "game_flags.h"
#include "interface.h"
#include "moves.h"
#include "order_moves.h"
#include "search.h"
#include "search_root.h"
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

}  // namespace
