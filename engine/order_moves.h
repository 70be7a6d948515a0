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
#include "pawn_moves.h"

// ---- History and killer tables ---------------------------------------------------

constexpr int BalanceRows = 25;  // attacker balances -12..12
constexpr int BalanceOffset = 12;
constexpr int KillerPlies = 64;
constexpr int KillerSlots = 2;

// Per-ply move lists of the search and their order scores (captures, and
// quiet moves by history).
constexpr int PickerPlies = KillerPlies;

// The move-ordering state of one search thread: its per-ply move lists and
// its history and killers. Each search thread has its own, so that threads
// searching at once never write into each other's lists.
struct MoveOrderTables {
  Move moveLists[PickerPlies][MoveListCapacity];
  std::int32_t moveScores[PickerPlies][MoveListCapacity];
  // [side to move][balance row][from][to]: credit of quiet moves that were best.
  std::int32_t history[2][BalanceRows][64][64];
  // [side to move][ply][slot]: quiet moves that were best at that ply, with
  // the balance row of their destination when they were stored.
  Move killers[2][KillerPlies][KillerSlots];
  std::int32_t killerBalance[2][KillerPlies][KillerSlots];
};

// Clears the history and marks every killer slot empty (the stored
// balances stay); called for the main thread's tables when a game starts
// (resetGameRecords).
void initializeHistory(MoveOrderTables& tables);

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
// The same where only the moves scoring at least floor matter: a capture
// whose first gain is already below floor keeps that bound as its score.
// The moves at or above floor come first, in the order sortCaptures gives
// them; the others follow in no particular order. Returns the highest
// score all the same. The table buckets of the children of the moves that
// may reach floor start loading (prefetchChild) as they are valued.
int sortCapturesFrom(const Position& pos, Move* list, int* scores, int count, int floor);

// Inserts m with its score into list[0..count), which is sorted highest
// score first, behind the moves of equal score (a stable insertion).
inline void insertByScore(Move* list, std::int32_t* scores, int count, Move m, std::int32_t score) {
  int j = count;
  for (; j > 0 && scores[j - 1] < score; --j) {
    list[j] = list[j - 1];
    scores[j] = scores[j - 1];
  }
  list[j] = m;
  scores[j] = score;
}

// ---- Staged move picker -------------------------------------------------------------

// Stages of nextMove. The caller starts a node at FullHash, ShallowHash,
// QuiescencePrepare (capture margin in quietIndex) or EvasionPrepare; the
// two preparing stages return once without a move.
enum PickerStage : std::int32_t {
  PickerDone = 0,
  // full node
  FullHash = 40,
  FullGoodCaptures = 23,
  FullNextGoodCapture = 24,
  FullKiller0 = 18,
  FullKiller1 = 19,
  FullHistoryFirst = 20,
  FullHistoryNext = 21,
  FullRemainingQuiets = 22,
  FullBadCaptures = 25,
  // shallow node: good captures, then safe checks
  ShallowHash = 50,
  ShallowCaptures = 11,
  ShallowNextCapture = 12,
  ShallowChecks = 13,
  ShallowNextCheck = 14,
  // quiescence node: captures that can still reach beta
  QuiescencePrepare = 30,
  QuiescenceHash = 31,
  QuiescenceCaptures = 32,
  QuiescenceNextCapture = 33,
  // node in check: every evasion
  EvasionPrepare = 60,
  EvasionHash = 15,
  EvasionFirst = 16,
  EvasionNext = 17,
};

// One per search node, on the stack of search.
struct MovePicker {
  std::int32_t stage;
  std::int32_t quietIndex;  // quiet moves handed out; quiescence margin before preparing
  std::int32_t captureIndex;
  std::int32_t quietCount;  // quiet moves or safe checks; evasions at check nodes
  std::int32_t goodCaptureCount;
  std::int32_t captureTotal;  // generated captures; the quiet moves follow them
  Move hashMove;              // no-move bit when there is none
};

// Hands out the node's next move; false when there is none left. The list
// of `ply` (0..PickerPlies - 1) in `tables` is the node's own.
bool nextMove(Position& pos, MoveOrderTables& tables, Move& moveOut, int ply, MovePicker& picker);

// The table buckets of the children of the hash move and of every capture
// and evasion are prefetched as the node's lists are made; those of quiet
// moves are not. True after nextMove has handed out a quiet move.
inline bool handedOutQuietMove(const MovePicker& picker) {
  switch (picker.stage) {
    case FullKiller1:
    case FullHistoryFirst:
    case FullHistoryNext:
    case FullRemainingQuiets:
    case ShallowNextCheck: return true;
    default: return false;
  }
}
// The quiet move nextMove will hand out next when that is already fixed
// (the stages that walk the quiet moves or the checks in generation
// order), or a word with the no-move bit. Changes nothing.
Move upcomingMove(const MoveOrderTables& tables, int ply, const MovePicker& picker);

// True when m is a move of the side to move that the generators could
// produce here (pins aside): a hash move from a colliding key never reaches
// make unless it passes.
bool isPseudoLegalMove(const Position& pos, Move m);

// Credits the quiet best move m of a node at `ply` with depth d (plies):
// history += d * d (saturating) and m becomes killer slot 0.
void updateHistory(const Position& pos, MoveOrderTables& tables, Move m, int d, int ply);

// Divides every history counter by HistoryAgeDivisor; run after each root search.
constexpr int HistoryAgeDivisor = 8;
void ageHistory(MoveOrderTables& tables);
