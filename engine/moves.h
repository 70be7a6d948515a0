// The list of legal moves.
#pragma once

#include "board.h"
#include "pawn_moves.h"

// The legal moves of the side to move, written into list (room for
// MoveListCapacity words): captures and promotions first, best exchange
// value first, then the quiet moves in generation order. Each generated
// move is made and kept when it does not leave the mover's king attacked;
// castling is dropped while in check, and so is a capture of the enemy
// king (possible only after a set-up with the side not to move in check).
// Sets bestCapture[ply] when there is
// any capture or promotion. Returns the count; the slot after the last move
// gets the no-move mark. Returns 0 when the per-ply record has no room left
// to try a move.
int moves(Position& pos, Move* list);
