// Static evaluation and its piece-square tables.
#pragma once

#include <cstdint>

#include "board.h"

// ---- Piece-square tables -------------------------------------------------------

// Phases run from 0 (bare kings) to 7 (full material); see pstPhase.
constexpr int PhaseCount = 8;

// [phase][colour][type][square]; black's tables mirror white's top to bottom.
extern std::int16_t pstTable[PhaseCount][2][PieceTypeCount][64];

// Per phase, for bounds on exchange values: each type's highest table
// value, and the most any piece gains in table value by a move.
extern std::int16_t pstHighest[PhaseCount][PieceTypeCount];
extern std::int16_t pstLargestGain[PhaseCount];

// Fills pstTable by interpolating each type's full-material and
// bare-material tables, and the bounds above. Done once before main runs
// (the engine, the tools and the tests all have the tables from the start);
// the tables are then read-only, shared by every search thread. A second
// call writes the same values again, so it is harmless only while no search
// runs.
void initializeEval();

// ---- Evaluation ------------------------------------------------------------------

constexpr int KingDangerSize = 240;

// Penalty for the weighted attacks on a king's zone; indices beyond the
// table read its last entry.
int kingDanger(int index);

// Pawn structure from white's side: passed, unsupported and weak pawns.
int pawnScore(const Position& pos);

// Score of the position in centipawns for the side to move: material,
// piece-square sum, pawn structure, centre control and king safety.
int eval(const Position& pos);
