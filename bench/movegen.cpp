// Speed of the generators, the legal move list, the exchange evaluator,
// move text and perft. Run: build/bench/bench-movegen
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "aimoves.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "moves.h"
#include "notation.h"
#include "order_moves.h"
#include "perft.h"

namespace {

// The benchmarks pick an entry by its index, so a new position is measured only once the
// DenseRange or Arg values below take it in.
const char* const Positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
};

// Called ahead of each timed loop, which keeps editBoard's work on hash keys and evaluation tables
// out of the measured time.
std::unique_ptr<Position> positionAt(benchmark::State& state) {
  auto pos = std::make_unique<Position>();
  char fields[4][96];
  // A width of 95 leaves room for the terminating zero in each 96-byte field.
  std::sscanf(Positions[state.range(0)], "%95s %95s %95s %95s", fields[0], fields[1], fields[2], fields[3]);
  editBoard(*pos, fields[0], fields[1], fields[2], fields[3]);
  return pos;
}

void generators(benchmark::State& state) {
  auto pos = positionAt(state);
  Move list[MoveListCapacity];
  for (auto _ : state) {
    // All three calls get the same buffer, since only the counts matter here.
    int count = captureMoves(*pos, list);
    count += aiMoves(*pos, list);
    count += mateTries(*pos, list);
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(generators)->DenseRange(0, 2);

void legalMoveList(benchmark::State& state) {
  auto pos = positionAt(state);
  Move list[MoveListCapacity];
  for (auto _ : state) benchmark::DoNotOptimize(moves(*pos, list));
}
BENCHMARK(legalMoveList)->DenseRange(0, 2);

void exchangeValues(benchmark::State& state) {
  auto pos = positionAt(state);
  Move list[MoveListCapacity];
  // The captures are generated once, outside the loop, so the loop times the scoring alone.
  const int count = captureMoves(*pos, list);
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += captureOrderScore(*pos, list[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
// Index 0 is left out because the initial position has no captures to score.
BENCHMARK(exchangeValues)->DenseRange(1, 2);

void sanReading(benchmark::State& state) {
  auto pos = positionAt(state);
  for (auto _ : state) benchmark::DoNotOptimize(algebraicMoveToDBMove(*pos, "Nxe5"));
}
// Of the three positions only index 2 allows this move: the knight on f3 takes the pawn on e5.
BENCHMARK(sanReading)->Arg(2);

// The book builder's reading: the same text, answered only when legal.
void legalSanReading(benchmark::State& state) {
  auto pos = positionAt(state);
  for (auto _ : state) benchmark::DoNotOptimize(readLegalMove(*pos, "Nxe5"));
}
BENCHMARK(legalSanReading)->Arg(2);

void perftDepth3(benchmark::State& state) {
  auto pos = positionAt(state);
  std::uint64_t nodes = 0;
  for (auto _ : state) {
    nodes = perft(*pos, 3);
    benchmark::DoNotOptimize(nodes);
  }
  // One item is one node of the perft count, so the reported item rate is nodes per second.
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(nodes));
}
BENCHMARK(perftDepth3)->DenseRange(0, 2);

}  // namespace
