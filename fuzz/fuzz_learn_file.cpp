// The learn file: the input as dw-<version>.bin, read by
// readLearnTableFromDisk (with its weeding of values beyond the cap), then
// looked up for the positions of a short game.
#include <cstdint>

#include "bitboard.h"
#include "board.h"
#include "book.h"
#include "evaluate.h"
#include "fuzz_support.h"
#include "game_flags.h"
#include "notation.h"
#include "validate.h"

namespace {

const char* const gameMoves[] = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::scratchDirectory();
  fuzz::silenceStandardOutput();
  initBitboards();
  initializeEval();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile(fuzz::scratchFile(learnFileName()), data, size);
  if (!readLearnTableFromDisk()) __builtin_trap();  // a readable file of any content is a learn file
  gameFlags.bookMode = BookOn;
  resetBoard(gamePosition);
  for (const char* text : gameMoves) {
    checkLearnTable(gamePosition);
    const Move move = algebraicMoveToDBMove(gamePosition, text);
    if (!isLegal(gamePosition, move)) std::abort();
    changeBoard(gamePosition, move);
  }
  checkLearnTable(gamePosition);
  gameFlags.bookMode = BookOff;
  discardBookTable();
  return 0;
}
