// Move text (algebraicMoveToDBMove) against a few positions: the start, one
// with an en-passant capture and both castlings open, one with promotions
// and a pinned piece, and one with several knights and rooks for
// disambiguation. Reading never changes the position; a word it answers that
// isLegal accepts makes and unmakes back to the same position.
#include <cstdint>
#include <cstring>
#include <string>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"
#include "fuzz_support.h"
#include "notation.h"
#include "validate.h"

namespace {

struct SetUp {
  const char* placement;
  const char* side;
  const char* castling;
  const char* ep;
};

const SetUp setUps[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-"},
    {"r3k2r/ppp2ppp/2n5/3pP3/8/8/PPP2PPP/R3K2R", "w", "KQkq", "d6"},
    {"4k3/1P4P1/8/3b4/8/8/1p3Bp1/R3K2R", "b", "KQ", "-"},
    {"1n2k1n1/8/8/3N1N2/8/2N5/8/R3K2R", "w", "-", "-"},
};

Position positions[std::size(setUps)];

// The game state of the record; the per-ply entries at and above ply are
// the move generator's scratch room.
bool sameGameState(const Position& a, const Position& b) {
  return std::memcmp(a.board, b.board, sizeof a.board) == 0 &&
         std::memcmp(a.colorBB, b.colorBB, sizeof a.colorBB) == 0 &&
         std::memcmp(a.pieceBB, b.pieceBB, sizeof a.pieceBB) == 0 && a.occupiedRanks == b.occupiedRanks &&
         a.occupiedDiagA == b.occupiedDiagA && a.occupiedDiagB == b.occupiedDiagB &&
         a.kingSquare[0] == b.kingSquare[0] && a.kingSquare[1] == b.kingSquare[1] &&
         std::memcmp(a.attackCount, b.attackCount, sizeof a.attackCount) == 0 &&
         a.sideToMove == b.sideToMove && a.engineSide == b.engineSide &&
         std::memcmp(a.castleRights, b.castleRights, sizeof a.castleRights) == 0 &&
         a.epSquare == b.epSquare && a.ply == b.ply && a.ttAge == b.ttAge && a.hashKey == b.hashKey &&
         a.material[0] == b.material[0] && a.material[1] == b.material[1] && a.pstScore == b.pstScore;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::scratchDirectory();
  fuzz::silenceStandardOutput();
  initBitboards();
  initializeEval();
  for (std::size_t i = 0; i < std::size(setUps); ++i) {
    const SetUp& s = setUps[i];
    if (!editBoard(positions[i], s.placement, s.side, s.castling, s.ep)) std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The callers pass one word of at most a line's length.
  const std::string text(reinterpret_cast<const char*>(data), size);
  static Position scratch;
  for (Position& pos : positions) {
    copy(scratch, pos);
    const Move move = algebraicMoveToDBMove(scratch, text.c_str());
    if (!sameGameState(scratch, pos)) __builtin_trap();
    char written[8];
    if (!isNoMove(move)) DBMoveToRawAlgebraicMove(move, written);
    if (!isLegal(scratch, move)) continue;
    changeBoard(scratch, move);
    if (!findInconsistency(scratch).empty()) __builtin_trap();
    unchangeBoard(scratch);
    if (!sameGameState(scratch, pos)) __builtin_trap();
  }
  return 0;
}
