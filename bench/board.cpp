// Speed of make/unmake and set-up. Run: build/bench/bench-board
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "board.h"

namespace {

// Reads just two characters, so it also takes a pointer into a longer move text: "e2e4" gives e2,
// and the same text from its third character gives e4.
Square sq(const char* name) { return squareOf(name[0] - 'a', name[1] - '1'); }

// An Italian game line with captures, castling and open lines.
const char* const Line[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "c2c3", "g8f6", "d2d4",
                            "e5d4", "c3d4", "c5b4", "b1c3", "f6e4", "e1g1", "e4c3", "b2c3", "b4c3",
                            "d1b3", "d7d5", "c4d5", "e8g8", "d5f7", "f8f7", "b3f7", "g8f7"};

// Each move needs the piece standing on its source square at that point, so the line is really
// played while the list is built. Afterwards it is taken back, and the caller gets its position as
// it was.
std::vector<Move> lineMoves(Position& pos) {
  std::vector<Move> moves;
  for (const char* text : Line) {
    const Move m = makeMove(sq(text), sq(text + 2), pos.board[sq(text)]);
    moves.push_back(m);
    changeBoard(pos, m);
  }
  for (size_t i = 0; i < moves.size(); ++i) unchangeBoard(pos);
  return moves;
}

void makeUnmakeLine(benchmark::State& state) {
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  const std::vector<Move> moves = lineMoves(*pos);
  for (auto _ : state) {
    for (Move m : moves) changeBoard(*pos, m);
    // There must be as many unmakes as makes, since the stored moves only fit a board that starts
    // each round from the initial position.
    for (size_t i = 0; i < moves.size(); ++i) unchangeBoard(*pos);
    benchmark::DoNotOptimize(pos->hashKey);
  }
  // One item is a make together with its unmake, 26 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(moves.size()));
}
BENCHMARK(makeUnmakeLine);

// The same Position is set up again each time, so after the first round the set-up also has to
// replace a full board.
void editBoardKiwipete(benchmark::State& state) {
  auto pos = std::make_unique<Position>();
  for (auto _ : state) {
    editBoard(*pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", "-");
    benchmark::DoNotOptimize(pos->hashKey);
  }
}
BENCHMARK(editBoardKiwipete);

}  // namespace
