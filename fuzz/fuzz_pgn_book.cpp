// The PGN reader and the book builder: the input as games.pgn, read into an
// empty book as makeBook does, then the book written out as exportBook
// does (to nowhere).
#include <cstdint>
#include <cstdio>

#include "bitboard.h"
#include "board.h"
#include "book.h"
#include "evaluate.h"
#include "fuzz_support.h"
#include "game_flags.h"
#include "tests.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::scratchDirectory();
  fuzz::silenceStandardOutput();
  initBitboards();
  initializeEval();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::writeFile(fuzz::scratchFile("games.pgn"), data, size);
  if (!allocateBookTable()) std::abort();
  gameFlags.bookMode = BookLearn;
  std::FILE* pgn = std::fopen("games.pgn", "r");
  if (pgn == nullptr) std::abort();
  buildBookFromPgn(pgn);
  std::fclose(pgn);

  std::FILE* exported = std::fopen("/dev/null", "w");
  if (exported == nullptr) std::abort();
  resetBoard(gamePosition);
  writeBookPgn(exported);
  std::fclose(exported);
  gameFlags.bookMode = BookOff;
  discardBookTable();
  return 0;
}
