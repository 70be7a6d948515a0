/*
 * Generates pawn moves for both colours by shifting whole bitboards, one shift per kind of move.
 * Squares run up a file, so a rank is a shift by 1 and a file a shift by 8. Each destination set
 * goes to movesFromOffset, which subtracts the offset to recover the origin, and the slot it
 * returns starts the next group. No terminator is written here.
 */
#include "pawn_moves.h"

#include "bitboard.h"

namespace {

// Pawns standing on their last rank (possible only after a faulty set-up)
// are left out: shifting them would wrap onto the next file.
Bitboard movablePawns(const Position& pos, Color c) {
  return pos.pieceBB[Pawn] & pos.colorBB[c] & ~lastRankMask(c);
}

Bitboard emptySquares(const Position& pos) { return ~(pos.colorBB[White] | pos.colorBB[Black]); }

}  // namespace

Move* whitePawnMovesTo(const Position& pos, Move* list, Bitboard targets, PieceType promotion) {
  const Bitboard pawns = movablePawns(pos, White);
  const Bitboard empty = emptySquares(pos);
  const Bitboard single = (pawns << 1) & empty;
  list = movesFromOffset(list, single & targets, 1, Pawn, promotion);
  // Built from single before targets is applied, so a double push can reach a target its single
  // push misses. With ranks counted from 0, square 33 goes to 34, then 35.
  const Bitboard doubled = ((single & rankMask(2)) << 1) & empty;
  list = movesFromOffset(list, doubled & targets, 2, Pawn, promotion);
  const Bitboard victims = targets & pos.colorBB[Black];
  // The lowest file needs no mask: square 6 shifted by 7 drops out, and movablePawns has removed
  // square 7.
  list = movesFromOffset(list, (pawns >> 7) & victims, -7, Pawn, promotion);
  return movesFromOffset(list, (pawns << 9) & victims, 9, Pawn, promotion);
}

Move* blackPawnMovesTo(const Position& pos, Move* list, Bitboard targets, PieceType promotion) {
  const Bitboard pawns = movablePawns(pos, Black);
  const Bitboard empty = emptySquares(pos);
  const Bitboard single = (pawns >> 1) & empty;
  list = movesFromOffset(list, single & targets, -1, Pawn, promotion);
  const Bitboard doubled = ((single & rankMask(5)) >> 1) & empty;
  list = movesFromOffset(list, doubled & targets, -2, Pawn, promotion);
  const Bitboard victims = targets & pos.colorBB[White];
  list = movesFromOffset(list, (pawns >> 9) & victims, -9, Pawn, promotion);
  return movesFromOffset(list, (pawns << 7) & victims, 7, Pawn, promotion);
}

Move* whitePawnCapturesTo(const Position& pos, Move* list, Bitboard targets) {
  const Bitboard pawns = movablePawns(pos, White);
  list = movesFromOffset(list, (pawns >> 7) & targets, -7, Pawn, NoPiece);
  return movesFromOffset(list, (pawns << 9) & targets, 9, Pawn, NoPiece);
}

Move* blackPawnCapturesTo(const Position& pos, Move* list, Bitboard targets) {
  const Bitboard pawns = movablePawns(pos, Black);
  list = movesFromOffset(list, (pawns >> 9) & targets, -9, Pawn, NoPiece);
  // On the highest file, square 57 would reach 64 and drops out; square 56 would land on 63, but
  // is already excluded.
  return movesFromOffset(list, (pawns << 7) & targets, 7, Pawn, NoPiece);
}
