// A plain table file: the input, repeated to the table's size, as kqk.nbw,
// registered and probed.
#include <cstdint>
#include <vector>

#include "tablebase_probe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startTablebasesOnce();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> table(fuzz::kqkEntries(), 0);
  for (std::size_t i = 0; size > 0 && i < table.size(); ++i) table[i] = data[i % size];
  fuzz::writeFile(fuzz::scratchFile("kqk.nbw"), table.data(), table.size());
  fuzz::probeScratchTables();
  return 0;
}
