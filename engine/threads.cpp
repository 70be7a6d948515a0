#include "threads.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "hardware.h"
#include "moves.h"
#include "order_moves.h"
#include "syzygy.h"
#include "transposition.h"

namespace {

// Records of the helpers (searchThreadCount() - 1 of them), kept from one
// search to the next, and the threads running on them during a search.
// Never destroyed: a fatal error during a search (a damaged table file) ends
// the process with the helpers still running on their records.
std::vector<std::unique_ptr<SearchThread>>& helpers = *new std::vector<std::unique_ptr<SearchThread>>;
std::vector<std::thread>& running = *new std::vector<std::thread>;

// The main thread's current iteration (noteMainIteration).
SharedValue<int> mainIteration = 0;
// Whether the running root search takes up the helpers' results; the main
// thread's own.
bool mainTakesHelperResults = false;

// A finished iteration in one word: depth, score and move.
std::uint64_t packResult(int depth, Move move, int score) {
  return std::uint64_t(depth) | std::uint64_t(std::uint16_t(score)) << 8 | std::uint64_t(move) << 32;
}
HelperResult unpackResult(std::uint64_t word) {
  return HelperResult{int(word & 0xFF), Move(word >> 32), std::int16_t(std::uint16_t(word >> 8))};
}

// Stable insertion sort, highest score first.
void sortByScore(Move* moves, int* scores, int count) {
  for (int i = 1; i < count; ++i) insertByScore(moves, scores, i, moves[i], scores[i]);
}

// The helper's own iterative deepening over the root moves: the first move
// with the full window, the others through a null window above the best so
// far. What it finds reaches the main thread through the table only.
void searchAsHelper(SearchThread& thread, int cpu) {
  moveThreadTo(cpu);
  Position& pos = thread.position;
  Move moves[RootListRoom];
  int scores[RootListRoom];
  // the root moves the tables leave, as the main thread's
  const int count = keepSyzygyRootMoves(pos, moves, generatedMoves(pos, moves));
  for (int depth = 1; depth < MaxIterationDepth; ++depth) {
    // Never behind the main thread, which may have gone on from another
    // helper's result.
    depth = std::max(depth, int(mainIteration));
    if (depth >= MaxIterationDepth) break;
    thread.iterationDepth = depth;
    const int d = OnePly * depth - OnePly;
    int alpha = -SearchWindow;
    for (int i = 0; i < count; ++i) {
      changeBoard(pos, moves[i]);
      int v;
      if (i == 0) {
        v = -search(thread, -SearchWindow, SearchWindow, d, 1);
      } else {
        v = -search(thread, -alpha - 1, -alpha, d, 1);
        if (v > alpha && !searchStopped(thread)) v = -search(thread, -SearchWindow, -alpha, d, 1);
      }
      unchangeBoard(pos);
      if (searchStopped(thread)) return;
      scores[i] = v;
      alpha = std::max(alpha, v);
    }
    sortByScore(moves, scores, count);
    // The iteration's result, for the main thread to take up, and in the
    // table as a search from the root would store it.
    thread.finishedIteration = packResult(depth, moves[0], scores[0]);
    store(pos, OnePly * depth, moves[0], scores[0], -SearchWindow, SearchWindow, 0);
  }
}

}  // namespace

int searchThreadLimit() { return std::clamp(usableHardwareThreads(), 1, MaxSearchThreads); }

int searchThreadCount() { return int(helpers.size()) + 1; }

int setSearchThreadCount(int count) {
  stopHelperThreads();
  const std::size_t wanted = std::size_t(std::clamp(count, 1, searchThreadLimit()) - 1);
  if (helpers.size() > wanted) helpers.resize(wanted);
  while (helpers.size() < wanted) {
    std::unique_ptr<SearchThread> record(new (std::nothrow) SearchThread);
    if (record == nullptr) break;
    record->tbCache.reset(tbNewThreadCache());
    if (record->tbCache == nullptr) break;
    record->isHelper = true;
    helpers.push_back(std::move(record));
  }
  return searchThreadCount();
}

void noteMainIteration(int depth) { mainIteration = depth; }

// The node counts go on from the root search into the ponder after it, as
// the main thread's does; the root search clears them (clearSearchedNodes).
void startHelperThreads(bool mainTakesResults) {
  stopHelperThreads();
  mainIteration = 0;
  mainTakesHelperResults = mainTakesResults;
  mainSearch.stop = 0;
  putOffBusyMoves = !helpers.empty();
  const MoveOrderTables& main = mainSearch.order;
  // A new thread starts on the CPU of the thread that made it, and the
  // scheduler may leave it there, beside the main thread, for much of a
  // short search while a CPU of the process stands idle: each helper first
  // moves to a CPU of its own.
  int cpus[MaxSearchThreads];
  helperCpus(cpus, int(helpers.size()));
  for (std::size_t k = 0; k < helpers.size(); ++k) {
    SearchThread& helper = *helpers[k];
    copy(helper.position, mainSearch.position);
    std::copy_n(&main.history[0][0][0][0], sizeof(main.history) / sizeof(main.history[0][0][0][0]),
                &helper.order.history[0][0][0][0]);
    std::copy_n(&main.killers[0][0][0], sizeof(main.killers) / sizeof(main.killers[0][0][0]),
                &helper.order.killers[0][0][0]);
    std::copy_n(&main.killerBalance[0][0][0],
                sizeof(main.killerBalance) / sizeof(main.killerBalance[0][0][0]),
                &helper.order.killerBalance[0][0][0]);
    helper.pollCounter = 0;
    helper.iterationDepth = 0;
    helper.stop = 0;
    helper.finishedIteration = 0;
    helper.helperDrawScore = drawScore();
    // A thread the system will not give leaves the search to fewer helpers.
    try {
      running.emplace_back(searchAsHelper, std::ref(helper), cpus[k]);
    } catch (const std::system_error&) {
      break;
    }
  }
}

void stopHelperThreads() {
  mainTakesHelperResults = false;
  mainSearch.stop = 0;
  if (running.empty()) return;
  for (const std::unique_ptr<SearchThread>& helper : helpers) helper->stop = 1;
  for (std::thread& thread : running) thread.join();
  running.clear();
  // A search that stopped left its marks.
  putOffBusyMoves = false;
  clearBusyPositions();
}

HelperResult deepestHelperResult() {
  HelperResult deepest;
  for (std::size_t k = 0; k < running.size(); ++k) {
    const HelperResult r = unpackResult(helpers[k]->finishedIteration);
    if (r.depth > deepest.depth) deepest = r;
  }
  return deepest;
}

void checkHelpersAhead(SearchThread& main) {
  if (mainTakesHelperResults && deepestHelperResult().depth >= main.iterationDepth) main.stop = 1;
}

void clearSearchedNodes() {
  mainSearch.nodeCount = 0;
  for (const std::unique_ptr<SearchThread>& helper : helpers) helper->nodeCount = 0;
}

long long searchedNodes() {
  long long nodes = mainSearch.nodeCount;
  for (const std::unique_ptr<SearchThread>& helper : helpers) nodes += helper->nodeCount;
  return nodes;
}
