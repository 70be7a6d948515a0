// Speed of tablebase probes (cached and through the decoder) and of the
// generator. Run: build/bench/bench-egtb
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board.h"
#include "egtb.h"
#include "egtb_generate.h"
#include "gaviota.h"
#include "probe.h"
#include "syzygy.h"

namespace {

// Generated once into a temporary directory: kqk plain, krk compressed only.
const std::string& tableDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dw-tb-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    TbValueStore store;
    for (const char* name : {"kqk", "krk"}) {
      auto* values = new TbTableValues;  // lives for the run
      std::string error;
      if (!tbGenerate(tbTableByName(name), store, TbGenerateOptions{}, *values, error) ||
          !tbWriteTable(*values, pattern, std::string(name) == "krk", error))
        std::abort();
      store.tables[tbTableByName(name)] = values;
    }
    std::filesystem::remove(pattern + "/krk.nbw");
    std::filesystem::remove(pattern + "/krk.nbb");
    return pattern;
  }();
  return dir;
}

// Kings on e1 and e8 and the white queen or rook on each free square (a
// position with black in check is refused by the probe's table as unknown,
// which costs the same lookup).
std::vector<std::unique_ptr<Position>> positions(char piece) {
  std::vector<std::unique_ptr<Position>> result;
  for (int square = 0; square < 64; ++square) {
    char grid[8][8];
    for (auto& rank : grid)
      for (char& c : rank) c = '.';
    grid[7][4] = 'k';
    grid[0][4] = 'K';
    if (grid[square / 8][square % 8] != '.') continue;
    grid[square / 8][square % 8] = piece;
    std::string placement;
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        if (grid[rank][file] == '.') {
          ++empty;
          continue;
        }
        if (empty) placement += static_cast<char>('0' + empty);
        empty = 0;
        placement += grid[rank][file];
      }
      if (empty) placement += static_cast<char>('0' + empty);
      if (rank) placement += '/';
    }
    auto pos = std::make_unique<Position>();
    if (editBoard(*pos, placement, "w", "-", "-")) result.push_back(std::move(pos));
  }
  return result;
}

void probe(benchmark::State& state, char piece) {
  InitialiseTB(tableDirectory().c_str());
  const auto list = positions(piece);
  int score = 0;
  for (auto _ : state) {
    for (const auto& pos : list) benchmark::DoNotOptimize(ProbeEGTB(*pos, &score, 2));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(list.size()));
}

void probeCachedPlain(benchmark::State& state) { probe(state, 'Q'); }
BENCHMARK(probeCachedPlain);

void probeCachedCompressed(benchmark::State& state) { probe(state, 'R'); }
BENCHMARK(probeCachedCompressed);

// Every probe misses the cache: the file is opened again (clearing the
// cache closes it) and the decoder inflates an 8 KB block.
void decodeCompressedBlock(benchmark::State& state) {
  InitialiseTB(tableDirectory().c_str());
  std::uint32_t block = 0;
  for (auto _ : state) {
    VTbClearCache();
    benchmark::DoNotOptimize(L_TbtProbeTable(4, 0, block * TbBlockSize));
    block = (block + 1) % 3;
  }
}
BENCHMARK(decodeCompressedBlock);

// The Gaviota library on Debian's three-piece set: the same kqk positions
// from its cache, soft (cache only) and hard (may read the disk) probes.
const char* const GaviotaDir = "/usr/share/gaviotatb/gtb4";

void gaviotaProbe(benchmark::State& state, bool hard) {
  if (gaviotaMaxPieces == 0) setGaviotaPath(GaviotaDir);
  const auto list = positions('Q');
  int score = 0;
  for (const auto& pos : list) probeGaviota(*pos, &score, 2, true, 0);
  for (auto _ : state) {
    for (const auto& pos : list) benchmark::DoNotOptimize(probeGaviota(*pos, &score, 2, hard, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(list.size()));
}
BENCHMARK_CAPTURE(gaviotaProbe, soft, false);
BENCHMARK_CAPTURE(gaviotaProbe, hard, true);

// The Syzygy library on the 3- and 4-piece set beside the repository
// (../shared/data/syzygy): the same kqk positions through the search's
// win/draw/loss probe, its files mapped after the first round.
void syzygyProbe(benchmark::State& state) {
  static const std::string dir =
      std::filesystem::weakly_canonical(std::string(DW_SOURCE_DIR) + "/../shared/data/syzygy").string();
  if (syzygyMaxPieces == 0) setSyzygyPath(dir.c_str());
  if (syzygyMaxPieces == 0) {
    state.SkipWithError("no Syzygy tables");
    return;
  }
  // legal positions only (the probe refuses the others before the library)
  auto list = positions('Q');
  std::erase_if(list, [](const auto& pos) { return pos->attackCount[White][pos->kingSquare[Black]] != 0; });
  int score = 0;
  for (auto _ : state) {
    for (const auto& pos : list) benchmark::DoNotOptimize(probeSyzygy(*pos, &score, 2, 0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(list.size()));
}
BENCHMARK(syzygyProbe);

// egtpath gaviota: the library's start on the set and the check of its files
// in a child process.
void gaviotaStart(benchmark::State& state) {
  for (auto _ : state) setGaviotaPath(GaviotaDir);
}
BENCHMARK(gaviotaStart)->Unit(benchmark::kMillisecond);

void generateKqk(benchmark::State& state) {
  TbValueStore store;
  for (auto _ : state) {
    TbTableValues values;
    std::string error;
    benchmark::DoNotOptimize(tbGenerate(tbTableByName("kqk"), store, TbGenerateOptions{}, values, error));
  }
}
BENCHMARK(generateKqk)->Unit(benchmark::kMillisecond);

}  // namespace
