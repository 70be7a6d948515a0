// Speed of the adapter's board model: legal move generation with make and
// unmake (perft), and the move text reader and SAN writer that every move
// between GUI and engine passes through.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/board_model.h"

namespace {

constexpr const char* KiwipeteFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
constexpr int PerftDepth = 3;

std::uint64_t perft(BoardState& board, MoveGenerator& generator, int depth) {
  MoveList list;
  generator.genLegal(board, list);
  if (depth == 1) return static_cast<std::uint64_t>(list.count);
  std::uint64_t nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    BoardMove move = list.moves[i];
    generator.applyMove(board, move);
    nodes += perft(board, generator, depth - 1);
    generator.retractMove(board, move);
  }
  return nodes;
}

void BM_BoardPerft(benchmark::State& state) {
  BoardModel board;
  board.setFen(KiwipeteFen);
  MoveGenerator generator;
  std::uint64_t nodes = 0;
  for (auto _ : state) nodes += perft(board, generator, PerftDepth);
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BoardPerft);

void BM_ParseAndFormatSan(benchmark::State& state) {
  BoardModel board;
  board.setFen(KiwipeteFen);
  for (auto _ : state) {
    const BoardMove move = board.parseMove("Nxf7");
    benchmark::DoNotOptimize(board.formatSan(move, SanWithEquals));
  }
}
BENCHMARK(BM_ParseAndFormatSan);

}  // namespace
