// Move text: reading what a GUI or a PGN file sends, writing what the
// engine prints.
#pragma once

#include "board.h"

// Piece type of a letter in either case (P R N B Q K), 0 for anything else.
PieceType charToPiece(char letter);

// Reads one move text against the position: "null"; castling as 0-0-0,
// o-o-o, O-O-O, 0-0, o-o, O-O, or as the king's coordinate move from e1 or
// e8 (any letter case) while a king stands there; coordinate notation with
// an optional promotion letter, with or without "="; otherwise SAN matched
// against the legal moves (capture marks, disambiguation, promotion, check
// marks). A word with the no-move mark means the text was rejected. The
// null, castling and coordinate forms are built without looking at the
// legal moves: callers test the result with isLegal. The position is left
// as it was.
Move algebraicMoveToDBMove(Position& pos, const char* text);

// True when the text has the shape of a move in one of the notations
// algebraicMoveToDBMove reads (null, castling, coordinates, SAN), whatever
// the position: a word without it is no move at all.
bool hasMoveShape(const char* text);

// Reads the text as algebraicMoveToDBMove does, but answers the move only
// when it is legal (isLegal), else a word with the no-move mark. Cheaper
// than the two together: only the generated moves the text can name are
// made and unmade to test them.
Move readLegalMove(Position& pos, const char* text);

// Coordinate text of a move ("e2e4", "e7e8Q", "null") into buffer, which
// must hold at least 6 bytes; NUL-terminated.
void DBMoveToRawAlgebraicMove(Move m, char* buffer);
