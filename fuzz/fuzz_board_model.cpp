// The adapter's board model: the first line of the input is read as a FEN
// (setFen), every further line as a move text (parseMove) that is played
// when legal; every move is written back as SAN and coordinates, and the
// position as FEN, which must read back to the same FEN.
#include <cstdint>
#include <string>

#include "board/board_model.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t MaxLines = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::scratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines = fuzz::linesOf(data, size, MaxLines);
  if (lines.empty()) return 0;
  BoardModel board;
  board.setFen(lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    BoardMove move = board.parseMove(lines[i]);
    for (int style : {SanWithoutEquals, SanWithEquals, CoordinateText}) board.formatSan(move, style);
    formatCoord(move);
    board.playIfLegal(move);
  }
  const std::string fen = board.toFen();
  BoardModel again;
  again.setFen(fen);
  if (again.toFen() != fen) {
    std::fprintf(stderr, "FEN %s reads back as %s\n", fen.c_str(), again.toFen().c_str());
    __builtin_trap();
  }
  return 0;
}
