// Time to a fixed depth on 1, 2, 4 and 8 search threads: the root search
// (sd 12, so iterations 1..11) over the ten positions of bench-search,
// each from a cleared table and history. The wall time of one pass against
// that of one thread is the speed-up of the parallel search; "nodes" sums
// every thread's calls of search. Needs as many free cores as threads.
//
//   build/bench/bench-threads --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

namespace {

struct BenchPosition {
  const char* placement;
  const char* side;
  const char* castling;
};

// The positions of bench-search.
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

constexpr int Depth = 12;                           // sd 12
constexpr std::uint64_t TableBytes = 64ull << 20;  // memory 64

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
  long long nodes = 0;
  for (auto _ : state) {
    for (const BenchPosition& p : Positions) {
      state.PauseTiming();
      zapHashValues();
      initializeHistory();
      if (!editBoard(gamePosition, p.placement, p.side, p.castling, "-")) {
        state.SkipWithError(p.placement);
        return;
      }
      gameFlags = GameFlags{};
      setLevel(0, Depth, 0, 0, 0);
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
  state.counters["nodes"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kAvgIterations);
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TimeToDepth)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
