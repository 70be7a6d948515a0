// The alpha-beta search over the position of a search thread.
#pragma once

#include <cstdint>
#include <memory>

#include "board.h"
#include "egtb.h"
#include "game_flags.h"
#include "order_moves.h"
#include "scores.h"
#include "shared_value.h"

// Depths (the scores are in scores.h)
constexpr int OnePly = 4;  // depths are in quarter plies

// The root search's iterations (and the helpers') run while the depth is
// below this.
constexpr int MaxIterationDepth = 48;
// Room for the root moves of any position.
constexpr int RootListRoom = MoveListCapacity + 8;

// The search's own per-ply tables (move lists, killers, picker records)
// hold plies 0..MaxSearchPly - 1; deeper nodes only stand pat.
constexpr int MaxSearchPly = 64;

// The main thread looks at the clock and the input when its poll counter
// exceeds this, every 1024 calls of search: well under a millisecond at
// the search's speed, so that neither a command nor the end of the move's
// time waits noticeably, while a poll (a clock reading and a look at the
// input queue's count) costs nothing measurable.
constexpr int InputPollInterval = 1023;

// The state of one search thread. Every thread searches its own copy of
// the position with its own move lists, move-ordering tables and counters;
// what all threads share is the transposition table. The main thread's
// record, mainSearch, holds the game copy that the root search, the
// thinking output and pondering work on.
// A helper thread does not poll input, reads our tables through a block
// cache of its own (the main thread's program-wide cache is not shared),
// and its draw score is fixed when it starts.
struct SearchThread {
  // The thread's game copy (changed by make and unmake only) and move
  // ordering; written by the thread's own search.
  Position position;
  MoveOrderTables order;
  // Counters, written by the thread's search; the main thread's output
  // reads every thread's nodeCount.
  SharedValue<long long> nodeCount = 0;  // calls of search in the current root search
  int iterationDepth = 0;                // the thread's current iteration in plies
  int pollCounter = 0;                   // calls since input was last polled
  // Written by the main thread when it sets up, starts and stops a helper.
  bool isHelper = false;
  // Ends the helper's search; the main thread sets its own when a helper
  // has finished the iteration it is searching (the rest of it is then
  // given up for the helper's result).
  SharedValue<int> stop = 0;
  int helperDrawScore = 0;
  // A helper's latest finished iteration (packed by threads.cpp; 0 while
  // none): written by the helper, read by the main thread.
  SharedValue<std::uint64_t> finishedIteration = 0;
  // The moves each node has put off while other threads searched their
  // positions (below).
  static constexpr int PutOffRoom = 64;
  Move putOff[MaxSearchPly][PutOffRoom];
  // A helper's own cache, made with its record.
  std::unique_ptr<TbThreadCache, TbThreadCacheDeleter> tbCache;
};

extern SearchThread mainSearch;

// ---- Positions being searched ----------------------------------------------

// While helpers run (threads.h), every node from PutOffDepth on (quarter plies) marks
// the position of the move it is searching, and puts off a later move whose
// position some thread has marked. One word a slot, the position's key and
// side; a slot that two positions share, or a mark another thread has just
// overwritten, only puts off a move now and then or not at all, and a move
// put off is always searched in the end.
constexpr int PutOffDepth = 20;
constexpr int BusyTableBits = 14;
extern SharedValue<std::uint64_t> busyPositions[1 << BusyTableBits];
// Whether the running search puts moves off: only with helpers, so that one
// thread searches as it always has. Written only while no helper runs.
extern bool putOffBusyMoves;
// Empties the table; while no helper runs.
void clearBusyPositions();

inline std::uint64_t busyKey(const Position& pos) {
  return pos.hashKey ^ (pos.sideToMove != White ? 0x9E3779B97F4A7C15ull : 0);
}
inline SharedValue<std::uint64_t>& busySlot(std::uint64_t key) {
  return busyPositions[key >> (64 - BusyTableBits)];
}
inline bool isBusy(std::uint64_t key) { return busySlot(key) == key; }
inline void markBusy(std::uint64_t key) { busySlot(key) = key; }
inline void clearBusy(std::uint64_t key) {
  if (busySlot(key) == key) busySlot(key) = 0;
}

// Input poll run from inside the search (checkInput); null polls nothing,
// the search then only tests stopSearch.
extern int (*searchInputHook)();

// The main thread's look at the helper threads at its input polls (with
// the helpers, threads.cpp): sets its stop when it is to give up its
// iteration for a helper's result (see startHelperThreads).
void checkHelpersAhead(SearchThread& main);

// Search
int search(SearchThread& thread, int alpha, int beta, int depth, int ply);
// The main thread's search over mainSearch.position.
inline int search(int alpha, int beta, int depth, int ply) {
  return search(mainSearch, alpha, beta, depth, ply);
}
bool nullCondition(const Position& pos, int depth);
bool escapingAttack(const Position& pos);

// May a search start from pos: the tables exist and its game record has
// room for the deepest path of a search.
bool searchCanStart(const Position& pos);

// Draw score for the side to move: ratingDiff / 5.
int drawScore();

// True once the thread's search is to end: stopSearch for every thread,
// and the helper's own stop.
inline bool searchStopped(const SearchThread& thread) { return gameFlags.stopSearch || thread.stop; }
