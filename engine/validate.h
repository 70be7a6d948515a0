// Check, legality and the rule-draw test of the search.
#pragma once

#include "board.h"

// True when the enemy attacks side's king.
inline bool isInCheck(const Position& pos, Color side) {
  return pos.attackCount[1 - side][pos.kingSquare[side]] != 0;
}

// True exactly when m is one of the legal moves of the side to move; a word
// with the no-move mark never is.
bool isLegal(Position& pos, Move m);

// The side to move is in check and has no legal move. A stalemate is not
// reported here.
bool isCheckmate(Position& pos);

// The draw test made at every search node: the position occurred before
// with the same side to move since the last capture or pawn move (one
// earlier occurrence is enough, the game before the search counts as well),
// or more than 100 plies have passed without a capture or pawn move.
bool isSearchDraw(const Position& pos);
