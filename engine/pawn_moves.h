// Pawn moves shared by the generators, and the capacity of a move list.
//
// Every generator writes its moves from the start of a caller-supplied
// array and puts the no-move mark into the slot after the last move. The
// pawn routines below write one group after another and return the slot
// behind their last move, so a generator can chain them.
#pragma once

#include "bitboard.h"
#include "board.h"

// ---- Move lists ----------------------------------------------------------------

// Room for the output of any generator, with the terminator slot, in any
// placement set-up accepts: no more than 29 moves can end on a last-rank
// square and 21 on any other square (one slider per direction, eight
// knights, the king, and the pawn moves with their promotion pieces).
constexpr int MoveListCapacity = 16 * 29 + 48 * 21 + 2 + 1;

// Ends a list of count moves with the terminator; returns count.
inline int endMoveList(Move* list, int count) {
  list[count] = NoMoveMark;
  return count;
}

// ---- Rank masks ----------------------------------------------------------------

constexpr Bitboard RankMask1 = 0x0101010101010101ULL;
constexpr Bitboard rankMask(int rank) { return RankMask1 << rank; }
// The rank a pawn of colour c promotes on.
constexpr Bitboard lastRankMask(Color c) { return c == White ? rankMask(7) : rankMask(0); }

// ---- Pawn moves onto a target set --------------------------------------------

// Single pushes onto empty squares, double pushes (to rank 4 for white,
// rank 5 for black), captures of enemy pieces towards the lower file, then
// towards the higher file; each group by ascending destination, every word
// carrying the given promotion piece (0 for none).
Move* whitePawnMovesTo(const Position& pos, Move* list, Bitboard targets, PieceType promotion);
Move* blackPawnMovesTo(const Position& pos, Move* list, Bitboard targets, PieceType promotion);
inline Move* pawnMovesTo(const Position& pos, Color c, Move* list, Bitboard targets, PieceType promotion) {
  return c == White ? whitePawnMovesTo(pos, list, targets, promotion)
                    : blackPawnMovesTo(pos, list, targets, promotion);
}

// Pawn captures without promotion onto every square of targets, occupied
// or not (the caller adds the en-passant square to the enemy pieces):
// towards the lower file first, then towards the higher file.
Move* whitePawnCapturesTo(const Position& pos, Move* list, Bitboard targets);
Move* blackPawnCapturesTo(const Position& pos, Move* list, Bitboard targets);
inline Move* pawnCapturesTo(const Position& pos, Color c, Move* list, Bitboard targets) {
  return c == White ? whitePawnCapturesTo(pos, list, targets) : blackPawnCapturesTo(pos, list, targets);
}

// One move per square of destinations, from the square `delta` below it.
inline Move* movesFromOffset(Move* list, Bitboard destinations, int delta, PieceType piece,
                             PieceType promotion) {
  while (destinations) {
    const Square to = lowestBit(destinations);
    destinations &= destinations - 1;
    *list++ = makeMove(to - delta, to, piece, promotion);
  }
  return list;
}

// One move per square of targets for the piece on from.
inline Move* movesFromSquare(Move* list, Square from, Bitboard targets, PieceType piece) {
  while (targets) {
    const Square to = lowestBit(targets);
    targets &= targets - 1;
    *list++ = makeMove(from, to, piece);
  }
  return list;
}

// One move per target of every piece of `type` in pieces. Called once per
// piece type with the type written out, so the attack look-up is chosen
// when compiling, not per piece.
[[gnu::always_inline]] inline Move* pieceMovesTo(const Position& pos, Move* list, PieceType type,
                                                 Bitboard pieces, Bitboard targets) {
  for (; pieces; pieces &= pieces - 1) {
    const Square from = lowestBit(pieces);
    list = movesFromSquare(list, from, attacksFrom(pos, type, from) & targets, type);
  }
  return list;
}
