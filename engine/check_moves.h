// Generators of checking moves and of check evasions.
#pragma once

#include "board.h"

// Quiet checks the enemy cannot answer by simply taking the checker, for a
// side to move that is not in check: queens next to the enemy king on a
// square only that king guards and another own piece defends; rooks on a
// square sharing an edge with the king, and bishops on one sharing a
// corner, under the same condition; knights checking from a square the
// enemy does not attack. Order: queens, rooks, knights, bishops.
int mateTries(const Position& pos, Move* list);

// In check only: captures of a single checker that do not expose the own
// king (en passant of a checking pawn, other captures by ascending square
// of the capturing piece, pawn captures on the last rank as promotions to
// queen, knight, rook, bishop), then king captures of unguarded pieces.
// The pin tests lift pieces off the bitboards and put them back.
int checkEvasionCaptures(Position& pos, Move* list);

// In check only: with a single sliding checker the interpositions (knights,
// bishops, rooks, queens, then pawn pushes, then pushes to the last rank as
// promotions to queen, knight, rook, bishop), then the king steps to empty
// squares off every enemy line. No pin tests for the interpositions.
int checkEvasionOthers(Position& pos, Move* list);

// checkEvasionCaptures followed by checkEvasionOthers in one list, the
// checkers and the king's lines worked out once; returns the total.
int checkEvasions(Position& pos, Move* list);
