#include "moves.h"

#include <algorithm>

#include "aimoves.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "order_moves.h"

namespace {

bool isCastling(Move m) {
  return m == WhiteShortCastle || m == WhiteLongCastle || m == BlackShortCastle || m == BlackLongCastle;
}

// keepsCandidate; `again` when another candidate was made and taken back
// at this node before, so that make need not save the attack counts.
bool keeps(Position& pos, Move m, bool inCheck, bool& again) {
  if (inCheck && isCastling(m)) return false;
  const Color mover = pos.sideToMove;
  const Color enemy = 1 - mover;
  // Only a set-up that leaves the side not to move in check offers the
  // king itself; taking it would leave the game without a king.
  if (moveTo(m) == pos.kingSquare[enemy]) return false;
  int changed = AllCounts;
  if (again) changed = changeBoardAgain(pos, m);
  else changeBoard(pos, m);
  again = true;
  const bool kingSafe = pos.attackCount[enemy][pos.kingSquare[mover]] == 0;
  unchangeBoard(pos, changed);
  return kingSafe;
}

}  // namespace

int moves(Position& pos, Move* list) {
  if (pliesLeft(pos) < 1) return endMoveList(list, 0);

  Move candidates[MoveListCapacity];
  int scores[MoveListCapacity];
  const int captures = captureMoves(pos, candidates);
  if (captures > 0) pos.bestCapture[pos.ply] = std::max(0, sortCaptures(pos, candidates, scores, captures));
  const int total = captures + aiMoves(pos, candidates + captures);

  const Color mover = pos.sideToMove;
  const Color enemy = 1 - mover;
  const bool inCheck = pos.attackCount[enemy][pos.kingSquare[mover]] != 0;
  int count = 0;
  bool again = false;
  for (int i = 0; i < total; ++i) {
    if (keeps(pos, candidates[i], inCheck, again)) list[count++] = candidates[i];
  }
  return endMoveList(list, count);
}

int candidateMoves(const Position& pos, Move* list) {
  const int captures = captureMoves(pos, list);
  return captures + aiMoves(pos, list + captures);
}

int generatedMoves(Position& pos, Move* list) {
  const Color mover = pos.sideToMove;
  if (pos.attackCount[1 - mover][pos.kingSquare[mover]] != 0) {
    const int captures = checkEvasionCaptures(pos, list);
    return captures + checkEvasionOthers(pos, list + captures);
  }
  return candidateMoves(pos, list);
}

bool keepsCandidate(Position& pos, Move m, bool inCheck) {
  bool again = false;
  return keeps(pos, m, inCheck, again);
}
