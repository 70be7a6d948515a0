// Transposition table: one table of two-slot buckets per side to move.
#pragma once

#include <cstdint>

#include "board.h"

// Bound types kept in an entry.
enum TranspositionBound : int {
  ExactBound = 0,  // alpha < score < beta
  LowerBound = 1,  // the score reached beta
  UpperBound = 2,  // the score did not exceed alpha
};

// One 16-byte slot. The key field keeps `hashKey` >> 16 in its low six
// bytes; the two bytes above stay zero.
struct TranspositionEntry {
  std::uint64_t key;
  std::uint8_t boundAndAge;  // bits 0-3 bound, bits 4-7 `ttAge`
  std::uint8_t depth;        // quarter plies, 0..255
  std::int16_t score;        // mate scores relative to the node
  std::uint32_t move;        // best move or a word with the no-move bit
};
static_assert(sizeof(TranspositionEntry) == 16);

// Written by makeTranspositionTable and zapHashValues; read and written by
// every probe and store. `slots` is null for both sides while the tables
// are absent.
struct TranspositionTable {
  TranspositionEntry* slots[2] = {nullptr, nullptr};  // [side to move]
  std::uint64_t count = 0;                             // slots per side
  std::uint64_t ttIndexMask = 0;                       // count - 2
};

extern TranspositionTable transpositionTable;

// Smallest size accepted by makeTranspositionTable, in bytes.
constexpr std::uint64_t MinTranspositionBytes = 16777216;
// Scores beyond this (in absolute value) are mate scores for storing.
constexpr int MateStoreThreshold = 19999;

// What a probe hands back: the score is already corrected to the node.
struct TranspositionHit {
  int bound;
  int depth;
  int score;
  Move move;
};

// Creation and reset
int makeTranspositionTable(std::uint64_t bytes);
void releaseTranspositionTable();
void zapHashValues();

// Probe and store for the side to move of a position
bool probeTransposition(Position& pos, int ply, TranspositionHit& hit);
void store(const Position& pos, int depth, Move move, int score, int alpha, int beta, int ply);

// The same by key, side and age (used by the two above)
bool probeTranspositionKey(int side, HashKey key, int age, int ply, TranspositionHit& hit);
void storeTranspositionKey(int side, HashKey key, int age, int depth, Move move, int score,
                           int alpha, int beta, int ply);

inline bool transpositionTableReady() {
  return transpositionTable.slots[0] != nullptr && transpositionTable.slots[1] != nullptr;
}
inline std::uint64_t transpositionKeyOf(HashKey key) { return key >> 16; }
// Starts loading the bucket of a position so that its probe waits less.
inline void prefetchTransposition(const Position& pos) {
  if (transpositionTableReady())
    __builtin_prefetch(transpositionTable.slots[pos.sideToMove] + (pos.hashKey & transpositionTable.ttIndexMask));
}
inline int entryBound(const TranspositionEntry& e) { return e.boundAndAge & 0x0F; }
inline int entryAge(const TranspositionEntry& e) { return e.boundAndAge >> 4; }
