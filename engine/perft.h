// Leaf counts of the legal move tree, plain and with every make and
// unmake checked.
#pragma once

#include <cstdint>
#include <string>

#include "board.h"

// Leaves of the legal move tree depth plies deep (1 for depth 0), counted
// with moves, changeBoard and unchangeBoard. The position must have room
// for depth more plies.
std::uint64_t perft(Position& pos, int depth);

// The same count with bulk counting at the last ply: the legal moves of a
// node one ply above the leaves are counted without being made, from the
// generators and a pin test (an en-passant capture, whose two vacated
// squares a pin test does not cover, is made and taken back). The inner
// nodes walk the same legal moves with make and unmake.
std::uint64_t perftBulk(Position& pos, int depth);

// The legal moves of the side to move, as moves() finds them but not made
// and not sorted: list gets them in generation order (room for
// MoveListCapacity words); returns the count.
int legalMovesUnmade(Position& pos, Move* list);

// The same count, walking every move the capture and quiet generators
// produce (illegal ones included) and checking the position after each
// make and each unmake (verify.h), and a null move with its unmake at every
// node. At every node it also checks that the legal subset of the generated
// moves is what moves returns, that the evasion generators give all of it
// when in check, and that every safe check is a quiet checking move. On the
// first mismatch failure receives it with the path of moves that led
// there, and the walk stops.
std::uint64_t perftVerified(Position& pos, int depth, std::string& failure);
