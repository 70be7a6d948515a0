// The adapter's board model: the first line of the input is read as a FEN
// (setFen), every further line as a move text (parseMove) that is played
// when legal; every move is written back as SAN and coordinates, and the
// position as FEN, which must read back to the same FEN. In the first and
// the last position every legal move's SAN and coordinate texts must read
// back as that move.
#include <cstdint>
#include <string>

#include "board/board_model.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t MaxLines = 64;

bool oneKingEach(const BoardModel& board) {
  int kings[2] = {0, 0};
  for (int index = 0; index < BoardSize; ++index) {
    if (!isOnBoard(index)) continue;
    if (board.squares[index] == WhiteKing) ++kings[0];
    if (board.squares[index] == BlackKing) ++kings[1];
  }
  return kings[0] == 1 && kings[1] == 1;
}

void checkMoveTexts(BoardModel& board) {
  if (!oneKingEach(board)) return;
  MoveList legal;
  MoveGenerator generator;
  generator.genLegal(board, legal);
  for (int i = 0; i < legal.count; ++i) {
    for (int style : {SanWithoutEquals, SanWithEquals, CoordinateText}) {
      const std::string text = board.formatSan(legal.moves[i], style);
      if (text.empty()) continue;
      const BoardMove read = board.parseMove(text);
      if (read.status != MoveValid || !read.sameMove(legal.moves[i])) {
        std::fprintf(stderr, "%s in %s reads back as another move (status %d)\n", text.c_str(),
                     board.toFen().c_str(), read.status);
        __builtin_trap();
      }
    }
  }
}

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
  checkMoveTexts(board);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    BoardMove move = board.parseMove(lines[i]);
    for (int style : {SanWithoutEquals, SanWithEquals, CoordinateText}) board.formatSan(move, style);
    formatCoord(move);
    board.playIfLegal(move);
  }
  checkMoveTexts(board);
  const std::string fen = board.toFen();
  BoardModel again;
  again.setFen(fen);
  if (again.toFen() != fen) {
    std::fprintf(stderr, "FEN %s reads back as %s\n", fen.c_str(), again.toFen().c_str());
    __builtin_trap();
  }
  return 0;
}
