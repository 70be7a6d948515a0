#include "validate.h"

#include <algorithm>

#include "moves.h"

namespace {

// Plies played without a capture or pawn move that make a draw.
constexpr int FiftyMoveRulePlies = 100;

// A move no earlier position can be repeated across: a capture or pawn
// move, or a null move of the search (its undo record holds no key).
bool breaksRepetition(const Position& pos, int ply) {
  const Move m = pos.moveHistory[ply];
  return pos.undo[ply].captured != NoPiece || movePieceType(m) == Pawn || m == NullMove;
}

bool isIrreversible(const Position& pos, int ply) {
  return pos.undo[ply].captured != NoPiece || movePieceType(pos.moveHistory[ply]) == Pawn;
}

}  // namespace

bool isLegal(Position& pos, Move m) {
  if (isNoMove(m)) return false;
  Move list[MoveListCapacity];
  const int count = moves(pos, list);
  for (int i = 0; i < count; ++i)
    if (list[i] == m) return true;
  return false;
}

bool isCheckmate(Position& pos) {
  if (!isInCheck(pos, pos.sideToMove) || pliesLeft(pos) < 1) return false;
  Move list[MoveListCapacity];
  return moves(pos, list) == 0;
}

bool isSearchDraw(const Position& pos) {
  const int p = pos.ply;
  if (p > 3) {
    for (int q = p - 4; q >= 1; q -= 2) {
      if (breaksRepetition(pos, q + 1) || breaksRepetition(pos, q)) break;
      if (pos.undo[q].hashKey == pos.hashKey) return true;
    }
  }
  // the plies before set-up count with the FEN's clock
  if (p - 1 + pos.setupHalfmoveClock < FiftyMoveRulePlies) return false;
  // Backwards: the last capture or pawn move is usually near.
  const int first = std::max(1, p - FiftyMoveRulePlies);
  for (int q = p - 1; q >= first; --q)
    if (isIrreversible(pos, q)) return false;
  return true;
}
