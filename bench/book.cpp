// Speed of the book: the lookup and the book step of the root search.
// Run: build/bench/bench-book
#include <benchmark/benchmark.h>

#include <cstdint>

#include "aimoves.h"
#include "board.h"
#include "book.h"
#include "capture_moves.h"
#include "game_flags.h"
#include "search.h"

namespace {

// A table with every other slot of both arrays taken, as after a large build.
void fillTable() {
  if (!allocateBookTable()) return;
  std::uint64_t key = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < BookSlots / 2; ++i) {
    key = key * 6364136223846793005ull + 1442695040888963407ull;
    addToLearnTable(i & 1, key, 4 + (i & 31));
  }
}

void lookup(benchmark::State& state) {
  fillTable();
  std::uint64_t key = 12345;
  int sum = 0;
  for (auto _ : state) {
    key = key * 6364136223846793005ull + 1442695040888963407ull;
    sum += lookupLearnTable(static_cast<int>(key >> 63), key);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  discardBookTable();
}
BENCHMARK(lookup);

// The book step over the 20 moves of the start position (no book move is
// found, so every move is made, looked up and unmade).
void bookStep(benchmark::State& state) {
  fillTable();
  gameFlags.bookMode = BookOn;
  resetBoard(mainSearch.position);
  Move list[256];
  int count = captureMoves(mainSearch.position, list);
  count += aiMoves(mainSearch.position, list + count);
  int weights[256];
  for (auto _ : state) benchmark::DoNotOptimize(chooseBookMove(list, count, weights));
  state.SetItemsProcessed(state.iterations() * count);
  gameFlags.bookMode = BookOff;
  discardBookTable();
}
BENCHMARK(bookStep);

}  // namespace
