#include "aimoves.h"

#include "bitboard.h"
#include "pawn_moves.h"

namespace {

// Squares of the castling paths, by square number.
constexpr Square B1 = 8, C1 = 16, D1 = 24, F1 = 40, G1 = 48;
constexpr Square B8 = 15, C8 = 23, D8 = 31, F8 = 47, G8 = 55;

bool emptyAndSafe(const Position& pos, Color enemy, Square s) {
  return pos.board[s] == NoPiece && pos.attackCount[enemy][s] == 0;
}

// The king's own square and the rook are not looked at: the generator runs
// only when not in check, and a right is gone once king or rook has moved
// or the rook was taken.
Move* castlingMoves(const Position& pos, Move* list) {
  if (pos.sideToMove == White) {
    if (pos.castleRights[WhiteShort] && emptyAndSafe(pos, Black, F1) && emptyAndSafe(pos, Black, G1))
      *list++ = WhiteShortCastle;
    if (pos.castleRights[WhiteLong] && emptyAndSafe(pos, Black, D1) && emptyAndSafe(pos, Black, C1) &&
        pos.board[B1] == NoPiece)
      *list++ = WhiteLongCastle;
  } else {
    if (pos.castleRights[BlackShort] && emptyAndSafe(pos, White, F8) && emptyAndSafe(pos, White, G8))
      *list++ = BlackShortCastle;
    if (pos.castleRights[BlackLong] && emptyAndSafe(pos, White, D8) && emptyAndSafe(pos, White, C8) &&
        pos.board[B8] == NoPiece)
      *list++ = BlackLongCastle;
  }
  return list;
}

}  // namespace

int aiMoves(const Position& pos, Move* list) {
  const Color side = pos.sideToMove;
  const Color enemy = 1 - side;
  const Bitboard own = pos.colorBB[side];
  const Bitboard empty = ~(own | pos.colorBB[enemy]);
  Move* out = list;

  out = pieceMovesTo(pos, out, Bishop, pos.pieceBB[Bishop] & own, empty);
  out = pieceMovesTo(pos, out, Rook, pos.pieceBB[Rook] & own, empty);
  out = pieceMovesTo(pos, out, Queen, pos.pieceBB[Queen] & own, empty);
  out = pieceMovesTo(pos, out, Knight, pos.pieceBB[Knight] & own, empty);

  out = pawnMovesTo(pos, side, out, empty & ~lastRankMask(side), NoPiece);

  const Square king = pos.kingSquare[side];
  for (Bitboard targets = kingAttacks[king] & empty; targets; targets &= targets - 1) {
    const Square to = lowestBit(targets);
    if (pos.attackCount[enemy][to] == 0) *out++ = makeMove(king, to, King);
  }

  out = castlingMoves(pos, out);
  return endMoveList(list, static_cast<int>(out - list));
}
