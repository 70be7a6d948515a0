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

namespace {

struct BenchPosition {
  const char* placement;
  const char* side;
  const char* castling;
};

constexpr BenchPosition Positions[] = {
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq"},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1", "w", "-"},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R", "w", "KQ"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "w", "KQkq"},
    {"rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/2N2N2/PP2PPPP/R1BQKB1R", "w", "KQkq"},
    {"r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1", "w", "-"},
    {"r1bq1rk1/pppn1pbp/3p1np1/4p3/2PPP3/2N1BP2/PP4PP/R2QKBNR", "w", "KQ"},
    {"2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R", "b", "-"},
    {"r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1", "b", "-"},
    {"rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR", "b", "KQkq"},
};

constexpr std::uint64_t TableBytes = 16777216;

// Iterations 1..plies of a plain root: every legal move with the full
// window, from a cleared table and history, so that runs are comparable.
// Clearing the table is set-up work and is not timed.
long long searchPositionToDepth(benchmark::State& state, const BenchPosition& p, int plies) {
  state.PauseTiming();
  zapHashValues();
  initializeHistory();
  if (!editBoard(searchPosition, p.placement, p.side, p.castling, "-")) {
    state.ResumeTiming();
    return -1;
  }
  gameFlags.stopSearch = 0;
  nodeCount = 0;
  pollCounter = 0;
  Move list[MoveListCapacity];
  const int count = moves(searchPosition, list);
  state.ResumeTiming();
  for (iterationDepth = 1; iterationDepth <= plies; ++iterationDepth) {
    const int depth = OnePly * (iterationDepth - 1);
    for (int i = 0; i < count; ++i) {
      changeBoard(searchPosition, list[i]);
      benchmark::DoNotOptimize(-search(-SearchWindow, SearchWindow, depth, 1));
      unchangeBoard(searchPosition);
    }
  }
  return nodeCount;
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
    for (const BenchPosition& p : Positions) {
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
