// A plain chess rules model for table generation: a handful of pieces on a
// square array, moves forward (with en passant and promotions) and moves
// backward (un-moves without captures or promotions). It knows nothing of
// the engine's Position: the generator checks itself against the engine's
// own move generator in the tests.
//
// Squares are in tablebase numbering (rank * 8 + file); colour 0 moves up
// the board. No castling: tables never hold castling rights.
#pragma once

#include <cstdint>

#include "egtb_index.h"

// Piece kinds in piece-list order, then the king.
enum TbKind : std::int8_t { TbPawn, TbKnight, TbBishop, TbRook, TbQueen, TbKing };
constexpr int TbMaxMen = 6;
constexpr int TbNoSquare = -1;

struct TbPiece {
  std::int8_t kind;
  std::int8_t color;
  std::int8_t square;
};

struct TbPosition {
  TbPiece pieces[TbMaxMen];
  int count;
  std::int8_t board[64];  // index into pieces, -1 empty
  int sideToMove;
  int epSquare;  // square a pawn skipped on the last move, or TbNoSquare
};

struct TbMove {
  std::int8_t from;
  std::int8_t to;
  std::int8_t promotion;  // kind, or -1
  bool capture;
  bool doubleStep;
};

constexpr int TbMaxMoves = 128;

// ---- Set-up --------------------------------------------------------------------

// The position of two piece lists (first side = colour 0), or false when two
// pieces share a square.
bool tbSetUp(TbPosition& pos, const int* first, const int* second, int sideToMove);
// The piece lists of a position, colour `firstColor` as the first list.
void tbPieceLists(const TbPosition& pos, int firstColor, int* first, int* second);
// Material counts, pawns..queens of colour 0 then of colour 1.
void tbMaterial(const TbPosition& pos, int* counters);

// ---- Queries -------------------------------------------------------------------

bool tbAttacked(const TbPosition& pos, int square, int byColor);
bool tbInCheck(const TbPosition& pos, int color);
// Legal: kings apart, no pawn on its first or last rank, the side not to move
// not in check.
bool tbLegal(const TbPosition& pos);

// ---- Moves ---------------------------------------------------------------------

// All legal moves of the side to move (en passant when epSquare is set);
// when `after` is given it receives the position after each move.
int tbLegalMoves(const TbPosition& pos, TbMove* moves, TbPosition* after = nullptr);
TbPosition tbMakeMove(const TbPosition& pos, const TbMove& move);
// Positions from which the side not to move reaches pos by a move that
// neither captures nor promotes, legal ones only. Answers their number.
int tbUnmoves(const TbPosition& pos, TbPosition* predecessors);
// True when the side to move could take en passant after a double step that
// just landed on `square` (an enemy pawn stands beside it).
bool tbEnPassantPossible(const TbPosition& pos, int square);
