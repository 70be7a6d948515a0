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

// The moves the legal list is drawn from, unsorted: the captures and
// promotions, then the other moves, as generated. Returns the count.
int candidateMoves(const Position& pos, Move* list);

// The test the legal list applies to each candidate, with inCheck telling
// whether the mover's king is attacked: no castling out of check, no
// capture of the enemy king, and the mover's king not attacked once the
// move is made (made and unmade to see).
bool keepsCandidate(Position& pos, Move m, bool inCheck);

// The moves the search and perft try, unsorted and not yet tested for
// legality: the check evasions when the side to move is in check, else
// the captures and promotions, then the other moves. Returns the count.
int generatedMoves(Position& pos, Move* list);
