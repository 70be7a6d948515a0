/*
 * Builds one move list by passing a write pointer from helper to helper. Each helper returns the
 * new end, so the order of the calls is the order of the list. The count is the distance between
 * that end and the start.
 */
#include "capture_moves.h"

#include "bitboard.h"
#include "pawn_moves.h"

int captureMoves(const Position& pos, Move* list) {
  const Color side = pos.sideToMove;
  const Bitboard own = pos.colorBB[side];
  const Bitboard enemy = pos.colorBB[1 - side];
  const Bitboard lastRank = lastRankMask(side);
  Move* out = list;

  out = pieceMovesTo(pos, out, Bishop, pos.pieceBB[Bishop] & own, enemy);
  out = pieceMovesTo(pos, out, Rook, pos.pieceBB[Rook] & own, enemy);
  out = pieceMovesTo(pos, out, Queen, pos.pieceBB[Queen] & own, enemy);
  out = pieceMovesTo(pos, out, Knight, pos.pieceBB[Knight] & own, enemy);

  // Only pawns one step from the last rank promote: without them the four
  // promotion groups are empty and not looked for.
  const bool promotions = (pos.pieceBB[Pawn] & own & (side == White ? rankMask(6) : rankMask(1))) != 0;
  if (promotions) out = pawnMovesTo(pos, side, out, lastRank, Queen);

  // The last rank is left out because the promotion calls already take pieces there, and the empty
  // en passant square has to be added by hand.
  Bitboard captureTargets = enemy & ~lastRank;
  if (pos.epSquare != NoSquare) captureTargets |= squareMask[pos.epSquare];
  out = pawnCapturesTo(pos, side, out, captureTargets);

  if (promotions)
    for (PieceType promotion : {Knight, Rook, Bishop}) out = pawnMovesTo(pos, side, out, lastRank, promotion);

  const Square king = pos.kingSquare[side];
  out = movesFromSquare(out, king, kingAttacks[king] & enemy, King);

  return endMoveList(list, static_cast<int>(out - list));
}
