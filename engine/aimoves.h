// Generator of quiet moves.
#pragma once

#include "board.h"

// Every move that neither captures nor promotes, for a side to move that
// is not in check, in this order: bishops, rooks, queens, knights; pawn
// single pushes, then double pushes; king steps to squares the enemy does
// not attack; castling short, then long. Returns the count; the slot after
// the last move gets the no-move mark.
int aiMoves(const Position& pos, Move* list);
