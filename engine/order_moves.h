// Move ordering: the exchange evaluator, the capture order score, and the
// history and killer tables of the search.
//
// History and killers are keyed not only by the move but by the balance of
// attackers on its destination square (white's attackers minus black's,
// read from attackCount), so a quiet move that was good while its square
// was covered is not preferred once the cover has changed.
#pragma once

#include <cstdint>

#include "board.h"

// ---- History and killer tables ---------------------------------------------------

constexpr int BalanceRows = 25;     // attacker balances -12..12
constexpr int BalanceOffset = 12;
constexpr int KillerPlies = 64;
constexpr int KillerSlots = 2;

// [side to move][balance row][from][to]: credit of quiet moves that were best.
extern std::int32_t history[2][BalanceRows][64][64];
// [side to move][ply][slot]: quiet moves that were best at that ply, with the
// balance row of their destination when they were stored.
extern Move killers[2][KillerPlies][KillerSlots];
extern std::int32_t killerBalance[2][KillerPlies][KillerSlots];

// Clears the history and marks every killer slot empty (the stored
// balances stay); called by every set-up.
void initializeHistory();

// Balance row of a destination square in the position before the move,
// kept inside the table however lopsided the square is.
inline int balanceRow(const Position& pos, Square to) {
  const int row = pos.attackCount[White][to] - pos.attackCount[Black][to] + BalanceOffset;
  return row < 0 ? 0 : row >= BalanceRows ? BalanceRows - 1 : row;
}

// ---- Exchange evaluation ----------------------------------------------------------

// Value for `side` of the capture m (its destination must be occupied) when
// both sides keep recapturing on the square with their cheapest piece, each
// free to stop: material plus the piece-square change at the current phase.
// Pieces behind a capturer on its line join in as it leaves (x-rays); kings
// never take part.
int captureGain(const Position& pos, Color side, Move m);

// Order score of a move from the capture generator: the exchange value when
// the destination is occupied; otherwise (en passant, or a promotion without
// capture) by the promotion piece: queen 900, knight 300, none 100, rook or
// bishop -100.
int captureOrderScore(const Position& pos, Move m);

// Scores the count moves of a capture list into scores and sorts both,
// highest score first, equal scores keeping their generation order.
// Returns the highest score (meaningless when count is 0).
int sortCaptures(const Position& pos, Move* list, int* scores, int count);
