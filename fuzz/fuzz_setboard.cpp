// The engine's set-up string: the four FEN fields of a setboard command,
// read by editBoard. A set-up it accepts must be a sound position: every
// derived field agrees with the placement, and every legal move makes and
// unmakes cleanly (checked by the verifying perft one or two plies deep).
#include <cstdint>
#include <cstring>
#include <string>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"
#include "fuzz_support.h"
#include "moves.h"
#include "perft.h"
#include "validate.h"

namespace {

constexpr std::size_t WordCount = 4;
// Two plies only where the tree stays small: a fuzz run must not spin.
constexpr int DeepPerftMoveLimit = 40;

Position candidate;
Position before;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::scratchDirectory();
  fuzz::silenceStandardOutput();
  initBitboards();
  initializeEval();
  resetBoard(gamePosition);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The words as the interpreter splits them: at white space.
  std::string words[WordCount];
  std::size_t w = 0;
  for (std::size_t i = 0; i < size && w < WordCount; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') break;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!words[w].empty()) ++w;
      continue;
    }
    words[w] += c;
  }

  resetBoard(candidate);
  std::memcpy(&before, &candidate, sizeof candidate);
  if (!editBoard(candidate, words[0], words[1], words[2], words[3])) {
    // A refused set-up leaves the position as it was.
    if (std::memcmp(&before, &candidate, sizeof candidate) != 0) __builtin_trap();
    return 0;
  }
  if (!findInconsistency(candidate).empty()) __builtin_trap();
  // The interpreter refuses a set-up whose side not to move is in check.
  if (isInCheck(candidate, 1 - candidate.sideToMove)) return 0;

  Move list[MoveListCapacity];
  const int count = moves(candidate, list);
  std::string failure;
  perftVerified(candidate, count <= DeepPerftMoveLimit ? 2 : 1, failure);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    __builtin_trap();
  }
  return 0;
}
