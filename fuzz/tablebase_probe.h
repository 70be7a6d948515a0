// Registration and probing of one kqk table file (white to move) in the
// scratch directory, shared by the two tablebase targets.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "bitboard.h"
#include "board.h"
#include "egtb.h"
#include "evaluate.h"
#include "fuzz_support.h"
#include "probe.h"

namespace fuzz {

inline constexpr int KqkTable = 5;
// Every seventh entry: every block, without reading all 29568 entries each time.
inline constexpr std::uint32_t ProbeStride = 7;

inline const char* const kqkSetUps[][2] = {
    {"8/8/8/3k4/8/8/8/KQ6", "w"}, {"8/8/8/3k4/8/8/8/KQ6", "b"},  {"6qk/8/8/8/8/8/8/K7", "b"},
    {"6qk/8/8/8/8/8/8/K7", "w"},  {"k7/2Q5/1K6/8/8/8/8/8", "w"}, {"4k3/8/4K3/8/8/8/8/3Q4", "w"},
};

inline void startTablebasesOnce() {
  scratchDirectory();
  silenceStandardOutput();
  initBitboards();
  initializeEval();
}

inline std::uint32_t kqkEntries() {
  static const std::uint32_t entries = [] {
    InitialiseTB("/nonexistent-table-directory");
    return tbCatalogue[KqkTable].expectedSize[0];
  }();
  return entries;
}

// Registers what the scratch directory holds and reads the table through
// both probes; then registers nothing again, closing the file.
inline void probeScratchTables() {
  InitialiseTB(scratchDirectory().c_str());
  if (tbMaxPieces != 0) {
    const std::uint32_t entries = tbCatalogue[KqkTable].expectedSize[0];
    for (std::uint32_t index = 0; index < entries; index += ProbeStride) L_TbtProbeTable(KqkTable, 0, index);
    static Position pos;
    for (const auto& setUp : kqkSetUps) {
      if (!editBoard(pos, setUp[0], setUp[1], "-", "-")) std::abort();
      int score = 0;
      ProbeEGTB(pos, &score, 3);
    }
  }
  InitialiseTB("/nonexistent-table-directory");
}

}  // namespace fuzz
