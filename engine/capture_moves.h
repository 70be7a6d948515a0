// Generator of captures and promotions.
#pragma once

#include "board.h"

// Every capture and every promotion of the side to move, in this order:
// bishops, rooks, queens, knights taking an enemy piece; queen promotions
// (push, capture towards the lower file, towards the higher file); pawn
// captures without promotion, en passant among them; under-promotions to
// knight, rook, then bishop, each ordered like the queen promotions; king
// captures, whether the square is guarded or not. Returns the count; the
// slot after the last move gets the no-move mark.
int captureMoves(const Position& pos, Move* list);
