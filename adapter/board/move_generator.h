#pragma once
// Legal move generation for the adapter's board (stateless, so each user
// may keep its own): pseudo-legal moves by piece,
// an attack test, make and unmake, and the legality filter that makes and
// unmakes every move. Moves of a square come in generation order; the legal
// filter fills the gaps of refused moves from the end of the list.

#include "board/board_state.h"

class MoveGenerator {
 public:
  MoveGenerator();

  virtual void genPawnMoves(const BoardState& board, MoveList& list, int square);
  virtual void addPromotions(const BoardState& board, MoveList& list, const BoardMove& move);
  virtual void genStepMoves(const BoardState& board, MoveList& list, int square, const int* offsets);
  virtual void genSlideMoves(const BoardState& board, MoveList& list, int square, const int* directions);
  virtual void genKingMoves(const BoardState& board, MoveList& list, int square);
  virtual void genKnightMoves(const BoardState& board, MoveList& list, int square);
  virtual void genPawnCaptures(const BoardState& board, MoveList& list, int square);
  virtual void genStepCaptures(const BoardState& board, MoveList& list, int square, const int* offsets);
  virtual void genSlideCaptures(const BoardState& board, MoveList& list, int square, const int* directions);
  virtual void genKnightCaptures(const BoardState& board, MoveList& list, int square);
  // Whether the square is attacked by the given colour on these squares.
  virtual bool isAttacked(const int* squares, int square, bool byBlack) const;
  virtual void initKnightTable();
  virtual ~MoveGenerator();
  // A side without a king is not in check.
  virtual bool inCheck(const BoardState& board, int side) const;
  virtual void genPseudoLegal(const BoardState& board, MoveList& list);
  virtual void genLegal(BoardState& board, MoveList& list);
  virtual void genPseudoCaptures(const BoardState& board, MoveList& list);
  virtual void genLegalCaptures(BoardState& board, MoveList& list);
  virtual void applyMove(BoardState& board, BoardMove& move);
  virtual void retractMove(BoardState& board, const BoardMove& move);
  // Leaves the mover's king safe (castling: not out of or through check).
  virtual bool isLegalMove(BoardState& board, BoardMove& move);
  virtual bool makeIfLegal(BoardState& board, BoardMove& move);

 private:
  void filterLegal(BoardState& board, MoveList& list);
};

// Whether the side to move has a legal move (none: mate or stalemate).
bool hasLegalMove(BoardState& board);

// Direction tables.
inline constexpr int KingSteps[8] = {-1, 15, 16, 17, 1, -15, -16, -17};
inline constexpr int BishopDirections[4] = {15, 17, -15, -17};
inline constexpr int RookDirections[4] = {-1, 16, 1, -16};
inline constexpr int KnightSteps[8] = {14, 31, 33, 18, -14, -31, -33, -18};
