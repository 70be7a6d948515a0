#include "tablebase_shared.h"

#include <atomic>

int tbProbes = 0;
int tbHits = 0;

// Helper threads probe too.
void countTbProbe() { std::atomic_ref<int>(tbProbes).fetch_add(1, std::memory_order_relaxed); }
void countTbHit() { std::atomic_ref<int>(tbHits).fetch_add(1, std::memory_order_relaxed); }

// Our tables hold positions without a pending en-passant capture; where one
// is possible the stored value may be wrong, so the search goes on without it.
bool enPassantCapturePossible(const Position& pos) {
  if (pos.epSquare == NoSquare) return false;
  const Color us = pos.sideToMove;
  const int behind = rankOf(pos.epSquare) + (us == White ? -1 : 1);
  if (behind < 0 || behind > 7) return false;
  for (int df = -1; df <= 1; df += 2) {
    const int file = fileOf(pos.epSquare) + df;
    if (file < 0 || file > 7) continue;
    const Square from = squareOf(file, behind);
    if (pos.board[from] == Pawn && (pos.colorBB[us] >> from & 1)) return true;
  }
  return false;
}
