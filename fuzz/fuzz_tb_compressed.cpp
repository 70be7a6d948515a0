// Our compressed container: the input as a table file. Its header is read
// and every block decoded; a file whose header the registration accepts
// (the block size it supports, the size kqk.nbw must have) is then
// registered as kqk.nbw.emd and probed. A file the registration would
// refuse ends the engine by design, so it is not handed to it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "egtb_file.h"
#include "tablebase_probe.h"

namespace {

TbDecodeBlock* decoder = nullptr;
std::uint8_t block[TbBlockSize];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::startTablebasesOnce();
  if (tbAllocateDecodeBlock(&decoder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::scratchFile("kqk.nbw.emd");
  std::remove(path.c_str());
  const std::string staging = fuzz::scratchFile("candidate.emd");
  fuzz::writeFile(staging, data, size);
  std::FILE* file = std::fopen(staging.c_str(), "rb");
  if (file == nullptr) std::abort();
  TbCompressedFile* record = nullptr;
  bool registrable = false;
  if (tbOpenCompressed(file, &record) == 0) {
    for (std::uint32_t b = 0; b < record->blockCount; ++b) {
      const int length = tbDecodeBlock(decoder, file, *record, b, block);
      if (length > static_cast<int>(TbBlockSize)) __builtin_trap();
    }
    const std::uint64_t entries =
        (static_cast<std::uint64_t>(record->blockCount) - 1) * TbBlockSize + record->lastBlockSize;
    registrable = record->blockSize == TbBlockSize && entries == fuzz::kqkEntries();
    tbFreeCompressed(record);
  }
  std::fclose(file);
  if (!registrable) return 0;
  if (std::rename(staging.c_str(), path.c_str()) != 0) std::abort();
  fuzz::probeScratchTables();
  std::remove(path.c_str());
  return 0;
}
