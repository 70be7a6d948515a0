// Transposition table: one table of two-slot buckets per side to move.
#pragma once

#include <atomic>
#include <cstdint>

#include "board.h"

// Bound types kept in an entry.
enum TranspositionBound : int {
  ExactBound = 0,  // alpha < score < beta
  LowerBound = 1,  // the score reached beta
  UpperBound = 2,  // the score did not exceed alpha
};

// One 16-byte slot as two 64-bit words, which every search thread reads
// and writes without a lock, one word at a time. `data` holds the result:
// bits 0-3 the bound, 4-7 `ttAge`, 8-15 the depth in quarter plies (0..255),
// 16-31 the score (int16, mate scores relative to the node) and 32-63 the
// best move or a word with the no-move bit, stored with that bit flipped so
// that an all-zero slot (as the kernel hands out memory) holds no move. `check` holds the key,
// `hashKey` >> 16, XOR `data`: a slot whose two words come from two
// different stores gives a wrong key and is taken for another position.
struct TranspositionEntry {
  std::uint64_t check;
  std::uint64_t data;
};
static_assert(sizeof(TranspositionEntry) == 16);

// Written by makeTranspositionTable and zapHashValues; read and written by
// every probe and store. `slots` is null for both sides while the tables
// are absent.
struct TranspositionTable {
  TranspositionEntry* slots[2] = {nullptr, nullptr};  // [side to move]
  std::uint64_t count = 0;                            // slots per side
  std::uint64_t ttIndexMask = 0;                      // count - 2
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
// Reports the entries made ("Created space for ..."), unless `quiet`, or
// in one line why it failed. The memory comes zeroed from the kernel and
// is not cleared again: a table of any size that fits is ready at once.
int makeTranspositionTable(std::uint64_t bytes, bool quiet = false);
void releaseTranspositionTable();
void zapHashValues();

// Probe and store for the side to move of a position
bool probeTransposition(Position& pos, int ply, TranspositionHit& hit);
void store(const Position& pos, int depth, Move move, int score, int alpha, int beta, int ply);

// The same by key, side and age (used by the two above)
bool probeTranspositionKey(int side, HashKey key, int age, int ply, TranspositionHit& hit);
void storeTranspositionKey(int side, HashKey key, int age, int depth, Move move, int score, int alpha,
                           int beta, int ply);

inline bool transpositionTableReady() {
  return transpositionTable.slots[0] != nullptr && transpositionTable.slots[1] != nullptr;
}
inline std::uint64_t transpositionKeyOf(HashKey key) { return key >> 16; }
// Starts loading the bucket of a key in the table of a side to move, so
// that its probe waits less. The prefetch helpers must be inlined: g++
// takes a function whose only effect is a prefetch for one without side
// effects and drops every call to it, prefetch and all.
[[gnu::always_inline]] inline void prefetchTransposition(Color side, HashKey key) {
  if (transpositionTableReady())
    __builtin_prefetch(transpositionTable.slots[side] + (key & transpositionTable.ttIndexMask));
}
[[gnu::always_inline]] inline void prefetchTransposition(const Position& pos) {
  prefetchTransposition(pos.sideToMove, pos.hashKey);
}
// The key make will give the position after a move, for the common moves
// (castling rights and promotions aside: a wrong guess only loads a line
// for nothing), so that the child's bucket is on its way from memory while
// other work goes on. The part every move of a position shares is taken
// once.
struct ChildKeys {
  HashKey base;  // the old en-passant key out, none in
  Color side;
  explicit ChildKeys(const Position& pos)
      : base(pos.hashKey ^ epKeys[pos.epSquare] ^ epKeys[NoSquare]), side(pos.sideToMove) {}
  HashKey of(const Position& pos, Move m) const {
    const Square from = moveFrom(m), to = moveTo(m);
    const PieceType piece = movePieceType(m);
    HashKey key = base ^ pieceKeys[side][piece][from] ^ pieceKeys[side][piece][to];
    if (const PieceType victim = pos.board[to]) key ^= pieceKeys[side ^ 1][victim][to];
    if (piece == Pawn && (to - from == 2 || from - to == 2))
      key ^= epKeys[NoSquare] ^ epKeys[(from + to) / 2];
    return key;
  }
};
[[gnu::always_inline]] inline void prefetchChild(const Position& pos, Move m) {
  prefetchTransposition(pos.sideToMove ^ 1, ChildKeys(pos).of(pos, m));
}
// The fields of a slot's data word, and of a slot (read word by word).
inline int dataBound(std::uint64_t data) { return int(data & 0x0F); }
inline int dataAge(std::uint64_t data) { return int((data >> 4) & 0x0F); }
inline int dataDepth(std::uint64_t data) { return int((data >> 8) & 0xFF); }
inline int dataScore(std::uint64_t data) { return std::int16_t(std::uint16_t(data >> 16)); }
inline Move dataMove(std::uint64_t data) { return Move(data >> 32) ^ NoMoveMark; }
inline std::uint64_t loadWord(const std::uint64_t& word) {
  return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(word)).load(std::memory_order_relaxed);
}
inline std::uint64_t entryKey(const TranspositionEntry& e) { return loadWord(e.check) ^ loadWord(e.data); }
inline int entryBound(const TranspositionEntry& e) { return dataBound(loadWord(e.data)); }
inline int entryAge(const TranspositionEntry& e) { return dataAge(loadWord(e.data)); }
inline int entryDepth(const TranspositionEntry& e) { return dataDepth(loadWord(e.data)); }
inline int entryScore(const TranspositionEntry& e) { return dataScore(loadWord(e.data)); }
inline Move entryMove(const TranspositionEntry& e) { return dataMove(loadWord(e.data)); }
