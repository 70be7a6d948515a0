#include "search_root.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "book.h"
#include "clock.h"
#include "game_end.h"
#include "game_flags.h"
#include "moves.h"
#include "notation.h"
#include "order_moves.h"
#include "output.h"
#include "pawn_moves.h"
#include "probe.h"
#include "search.h"
#include "syzygy.h"
#include "threads.h"
#include "transposition.h"
#include "validate.h"

int searchStartMs = 0;
int rootMoveCount = 0;
int rootMoveIndex = 0;
long long totalNodes = 0;
void (*searchIdleHook)() = nullptr;

namespace {

constexpr int NoScore = -30000;           // start of rootScore and of untried moves
constexpr int LostScore = -SearchWindow;  // a move cut short by stopSearch
constexpr int WideningStep = 50;          // H grows by |H| + 50 per re-search
constexpr int LosingScore = -20000;       // at or below: a mate against us
constexpr int MateScore = 30000;          // 30000 - |score| = moves to mate + 1
constexpr int LostBudgetFactor = 4;       // a lost root may use more time ...
constexpr int FallingBudgetFactor = 8;    // ... and so may a falling score
constexpr int FallingScoreMargin = 80;
constexpr int FailHighNoticeCentis = 5;  // "!!" lines only after this time
constexpr int MaxPvMoves = 48;
constexpr int FiftyMovePlies = 100;
constexpr int PonderReductionMargin = 80;
constexpr int PonderLineDepth = 5;  // "pondering" lines after this depth
constexpr int PonderReductionDepth = 3;

// The root list: moves with their own scores and learning biases, which
// travel with the move whenever the list is reordered.
Move rootMoves[RootListRoom];
int rootScores[RootListRoom];
int learnBias[RootListRoom];

void moveText(Move m, char* text) { DBMoveToRawAlgebraicMove(m, text); }

int elapsedCentis() { return (getSysMilliSecs() - searchStartMs) / 10; }

void swapRootEntries(int i, int j) {
  std::swap(rootMoves[i], rootMoves[j]);
  std::swap(rootScores[i], rootScores[j]);
  std::swap(learnBias[i], learnBias[j]);
}

// Stable exchange sort, highest score first.
void sortRootMoves() {
  for (int pass = 0; pass < rootMoveCount; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < rootMoveCount - pass; ++i)
      if (rootScores[i + 1] > rootScores[i]) {
        swapRootEntries(i, i + 1);
        swapped = true;
      }
    if (!swapped) break;
  }
}

void storeRootResult(int depth, Move move, int score) {
  store(mainSearch.position, depth * OnePly, move, score, -SearchWindow, SearchWindow, 0);
}

// The score of the move just made at the root after a null-window search
// returned g for the opponent, widened until it is known: below rootScore
// the lower bound falls, above it the upper bound rises. An empty window
// means the bound is still on the wrong side of the known score.
int widenFirstMove(int bias, int g, int rootScore, int depth) {
  int s = bias - g;
  int bound;
  if (s < rootScore) {
    bound = rootScore - 1;
    for (;;) {
      bound = bound - std::abs(bound) - WideningStep;
      int high = std::min(bias - bound, SearchWindow);
      if (g >= high) {
        if (high == SearchWindow) return s;
        continue;
      }
      int c = bias - search(g, high, depth, 1);
      if (searchStopped(mainSearch)) return LostScore;
      if (c > bound) return c;
    }
  }
  bound = rootScore;
  for (;;) {
    bound = bound + std::abs(bound) + WideningStep;
    int low = std::max(bias - bound, -SearchWindow);
    if (low >= g) {
      if (low == -SearchWindow) return s;
      continue;
    }
    int c = bias - search(low, g, depth, 1);
    if (searchStopped(mainSearch)) return LostScore;
    if (c < bound) return c;
  }
}

// A later root move that failed high over the null window (score e, the
// opponent's k): raise the bound until it holds. Returns the new score, or
// the null-window score when a stop cuts the widening short.
int widenFailHigh(int bias, int k, int e, int bound, int depth) {
  for (;;) {
    bound = bound + std::abs(bound) + WideningStep;
    int low = std::max(bias - bound, -SearchWindow);
    if (low >= k) {
      if (low == -SearchWindow) return e;
      continue;
    }
    int f = search(low, k, depth, 1);
    if (searchStopped(mainSearch)) return e;
    if (bias - f < bound) return bias - f;
  }
}

void printStatistics(Move best, int rootScore) {
  char text[8];
  moveText(best, text);
  searchReports.statistics({text, rootScore, mainSearch.iterationDepth - 1, searchedNodes(), tbProbes, tbHits,
                            timeBudgetMs, getSysMilliSecs() - searchStartMs});
}

// Only legal moves are followed in the variation: a key collision must not
// move a piece that is not there. The legality test fills the node's
// best-capture entry, which the running search reads; it is put back.
bool legalKeepingSearchState(Position& pos, Move m) {
  int saved = pos.bestCapture[pos.ply];
  bool legal = isLegal(pos, m);
  pos.bestCapture[pos.ply] = saved;
  return legal;
}

// The analysis that has searched every depth, and a finished ponder, wait
// for input between polls; without an input hook there is nothing to wait
// for.
bool pollInput() {
  if (searchInputHook == nullptr) return false;
  if (searchInputHook() != 0) return true;
  if (searchIdleHook != nullptr) searchIdleHook();
  return false;
}

void waitForInput() {
  while (searchInputHook != nullptr && !pollInput()) {
  }
}

// A helper thread that has finished an iteration at least `depth` deep:
// its result stands for the main thread's iterations up to that depth. Its
// move goes first with its score (and the move's learning bias), and it is
// the root's result in the table, shown as a thinking line when `show`.
// Answers the depth taken, 0 when no helper is that far.
int takeHelperResult(int depth, int& rootScore, Move& bestMove, bool show) {
  mainSearch.stop = 0;
  const HelperResult result = deepestHelperResult();
  if (result.depth < depth) return 0;
  for (int i = 0; i < rootMoveCount; ++i) {
    if (rootMoves[i] != result.move) continue;
    if (i > 0) swapRootEntries(0, i);
    rootScores[0] = result.score + learnBias[0];
    rootScore = rootScores[0];
    bestMove = result.move;
    armMoveTime(true);
    mainSearch.iterationDepth = result.depth;
    noteMainIteration(result.depth);
    storeRootResult(result.depth, bestMove, rootScore);
    if (show) printPrincipalVar(rootScore);
    return result.depth;
  }
  return 0;
}

bool helperHasFinished(int depth) { return searchThreadCount() > 1 && deepestHelperResult().depth >= depth; }

Move searchMove();
void ponderReplies();

}  // namespace

bool searchInProgress = false;

Move searchRoot() {
  searchInProgress = true;
  armMoveTime(false);
  const Move move = searchMove();
  armMoveTime(false);
  searchInProgress = false;
  return move;
}

void ponder() {
  searchInProgress = true;
  ponderReplies();
  armMoveTime(false);
  searchInProgress = false;
}

namespace {

Move searchMove() {
  // Set-up
  searchStartMs = getSysMilliSecs();
  clearSearchedNodes();
  tbProbes = 0;
  tbHits = 0;
  if (!recordHasRoom(gamePosition) || !searchCanStart(gamePosition)) return NoMoveMark;
  copy(mainSearch.position, gamePosition);
  setCheckHistory(mainSearch.position, 0);
  setBestCapture(mainSearch.position, 0);
  gameFlags.stopSearch = 0;
  Move bestMove = NoMoveMark;
  int rootScore = NoScore;
  int startDepth = 1;
  bool skipFirst = false;

  rootMoveCount = generatedMoves(mainSearch.position, rootMoves);
  rootMoveIndex = 0;
  if (rootMoveCount == 0) return NoMoveMark;
  // Tables that decide the root leave only the moves that hold its result.
  rootMoveCount = filterRootMoves(mainSearch.position, rootMoves, rootMoveCount, drawScore());
  if (rootMoveCount == 1 && !gameFlags.analyzeMode) return rootMoves[0];
  // The second entry's score is read after every first move, also in an
  // analysis of a single move.
  for (int i = 0; i < std::max(rootMoveCount, 2); ++i) {
    rootScores[i] = NoScore;
    learnBias[i] = 0;
  }

  // Book step
  if (gameFlags.bookMode != BookOff) {
    Move book = chooseBookMove(rootMoves, rootMoveCount, learnBias);
    if (!isNoMove(book)) return book;
  }

  // Transposition entry of the root: its move is trusted only when it is
  // one of the root moves.
  TranspositionHit hit;
  if (probeTransposition(mainSearch.position, 0, hit)) {
    int index = -1;
    for (int i = 0; i < rootMoveCount && !isNoMove(hit.move); ++i)
      if (rootMoves[i] == hit.move) index = i;
    if (hit.bound != ExactBound || index < 0) {
      rootScore = hit.score;
    } else {
      bestMove = hit.move;
      rootScore = hit.score;
      if (index > 0) swapRootEntries(0, index);
      rootScores[0] = hit.score;
      startDepth = std::max(hit.depth / OnePly, 1);
      skipFirst = true;
    }
  }

  timeBudgetMs = computeTimeBudget(timeControl, gamePosition.engineSide, gameFlags.analyzeMode);
  const int engineClock = timeControl.clockMs[gamePosition.engineSide & 1];
  const double budgetLimit = moveTimeLimitMs(timeControl, gamePosition.engineSide);
  // Only a budget drawn from the clock may grow: "st" fixes the time of
  // every move, and the clock, which the GUI need not send then, says
  // nothing about it.
  const bool budgetMayGrow = timeControl.msPerMove == 0;

  // Iterative deepening (a table entry from a deep ponder may leave no
  // iteration to run: the statistics then show its depth), with the
  // helper threads searching beside it
  startHelperThreads(true);
  mainSearch.iterationDepth = startDepth;
  bool searchDone = false;  // by its depth or a mate, not by the clock or a command
  for (int depth = startDepth; depth < MaxIterationDepth; ++depth) {
    mainSearch.iterationDepth = depth;
    noteMainIteration(depth);
    rootMoveIndex = 0;
    if (budgetMayGrow && rootScore <= LosingScore && depth > 5 &&
        engineClock > LostBudgetFactor * timeBudgetMs)
      timeBudgetMs = std::min(2 * timeBudgetMs, budgetLimit);
    // Without a move to play the first iteration always runs: a spent
    // budget or "sd 1" must not leave the engine without an answer.
    const bool haveMove = !isNoMove(bestMove);
    armMoveTime(haveMove);
    if (getSysMilliSecs() - moveStartMs >= timeBudgetMs && haveMove) {
      stopThought();
      break;
    }
    // A depth-limited analysis is finished there, as at the last depth,
    // and waits for input: stopped, the main loop would start it again
    // at once and print its last lines over and over.
    if (timeControl.fixedDepth != 0 && depth >= timeControl.fixedDepth && haveMove) {
      if (!gameFlags.analyzeMode) stopThought();
      searchDone = true;
      break;
    }
    const int d = OnePly * depth - OnePly;

    // First move. A helper that has finished this iteration before the
    // main thread (at its start, between root moves or at an input
    // poll, which stops the main thread's search) overtakes it: the
    // main thread goes on from the helper's result.
    bool overtaken = false;
    if (skipFirst) {
      skipFirst = false;
    } else if (helperHasFinished(depth)) {
      overtaken = true;
    } else {
      int bias = learnBias[0];
      changeBoard(mainSearch.position, rootMoves[0]);
      int g = search(bias - rootScore, bias - rootScore + 1, d, 1);
      int score = searchStopped(mainSearch) ? LostScore : widenFirstMove(bias, g, rootScore, d);
      unchangeBoard(mainSearch.position);
      rootScores[0] = searchStopped(mainSearch) ? LostScore : score;
      overtaken = mainSearch.stop;
    }
    if (gameFlags.stopSearch) break;
    if (!overtaken) {
      rootScore = rootScores[0];
      bestMove = rootMoves[0];
      armMoveTime(true);
      storeRootResult(depth, bestMove, rootScore);
      printPrincipalVar(rootScore);
      if (budgetMayGrow && rootScore + FallingScoreMargin < rootScores[1] && depth > 6 &&
          engineClock > FallingBudgetFactor * timeBudgetMs)
        timeBudgetMs = std::min(2 * timeBudgetMs, budgetLimit);
    }

    // The other moves, each first through a null window at rootScore
    for (int i = 1; i < rootMoveCount && !overtaken; ++i) {
      if (helperHasFinished(depth)) {
        overtaken = true;
        break;
      }
      rootMoveIndex = i;
      int bias = learnBias[i];
      changeBoard(mainSearch.position, rootMoves[i]);
      int bound = rootScore + 1;
      int k = search(bias - bound, bias - rootScore, d, 1);
      int e = bias - k;
      if (gameFlags.stopSearch) {
        e = LostScore;
      } else if (e >= bound && !mainSearch.stop) {
        int centis = elapsedCentis();
        if (centis > FailHighNoticeCentis) {
          char text[8];
          moveText(rootMoves[i], text);
          searchReports.failHighLine({depth, bound, centis, searchedNodes(), text});
        }
        e = widenFailHigh(bias, k, e, bound, d);
      }
      unchangeBoard(mainSearch.position);
      if (mainSearch.stop && !gameFlags.stopSearch) {
        overtaken = true;
        break;
      }
      rootScores[i] = e;
      if (gameFlags.stopSearch && e == LostScore) break;
      if (e > rootScore) {
        bestMove = rootMoves[i];
        storeRootResult(depth, bestMove, e);
        if (!gameFlags.stopSearch) printPrincipalVar(e);
        rootScore = e;
      }
      if (gameFlags.stopSearch) break;
    }

    if (!overtaken) {
      sortRootMoves();
    } else {
      const int taken = takeHelperResult(depth, rootScore, bestMove, true);
      if (taken == 0) break;
      depth = taken;
    }
    if (std::abs(rootScore) > -LosingScore && !gameFlags.analyzeMode &&
        MateScore - std::abs(rootScore) <= depth / 2) {
      stopThought();
      searchDone = true;
    }
    if (gameFlags.stopSearch) break;
  }

  // A search cut short: a helper may have finished an iteration as deep
  // as the one the main thread was searching.
  if (!searchDone && helperHasFinished(mainSearch.iterationDepth) &&
      takeHelperResult(mainSearch.iterationDepth, rootScore, bestMove, false) != 0)
    mainSearch.iterationDepth += 1;
  stopHelperThreads();

  // Ending: an interrupted first iteration has no score to learn from.
  if (rootScore != NoScore) markStoreTill(rootScore);
  if (!gameFlags.analyzeMode && !gameFlags.forceMode) {
    if (gameFlags.icsMode) printPrincipalVar(rootScore);
    printStatistics(bestMove, rootScore);
  }
  totalNodes += searchedNodes();
  ageHistory(mainSearch.order);
  if (gameFlags.analyzeMode && !gameFlags.stopSearch) waitForInput();
  return bestMove;
}

}  // namespace

int shownScore(int score) {
  if (score > -LosingScore) return 2 * score - 27234;
  if (score < LosingScore) return 2 * score + 27232;
  return score;
}

namespace {

// With the root in the Syzygy tables the lines show their verdict, unless
// the search has found a mate.
int tableShownScore(int score) {
  if (syzygyRoot.filtered && syzygyRoot.key == mainSearch.position.hashKey &&
      syzygyRoot.side == mainSearch.position.sideToMove && std::abs(score) < MateScoreThreshold)
    return syzygyRoot.score;
  return score;
}

}  // namespace

void printPrincipalVar(int score) {
  int centis = elapsedCentis();
  if (mainSearch.iterationDepth < FirstThinkingDepth) return;
  const int reported = tableShownScore(score);  // of the root, before the line is walked
  char line[MaxPvMoves * 6 + 1];
  int length = 0;
  int made = 0;
  TranspositionHit hit;
  while (made < MaxPvMoves && pliesLeft(mainSearch.position) > 1 &&
         probeTransposition(mainSearch.position, 0, hit) && !isNoMove(hit.move) &&
         legalKeepingSearchState(mainSearch.position, hit.move)) {
    changeBoard(mainSearch.position, hit.move);
    ++made;
    moveText(hit.move, line + length);
    while (line[length] != '\0') ++length;
    line[length++] = ' ';
    line[length] = '\0';
    if (countRepetitions(mainSearch.position, 1) > 0 ||
        pliesSinceIrreversible(mainSearch.position) > FiftyMovePlies)
      break;
  }
  line[length] = '\0';
  searchReports.thinkingLine(
      {mainSearch.iterationDepth, reported, centis, searchedNodes(), line, made, gameFlags.stopSearch != 0});
  for (int i = 0; i < made; ++i) unchangeBoard(mainSearch.position);
}

void printSearchUpdate() {
  searchReports.status({elapsedCentis(), searchedNodes(), mainSearch.iterationDepth,
                        rootMoveCount - rootMoveIndex - 1, rootMoveCount});
}

namespace {

void ponderReplies() {
  static Move replies[RootListRoom];
  static int replyScores[RootListRoom];
  if (!recordHasRoom(gamePosition) || !searchCanStart(gamePosition)) return;
  copy(mainSearch.position, gamePosition);
  setCheckHistory(mainSearch.position, 0);
  setBestCapture(mainSearch.position, 0);
  gameFlags.stopSearch = 0;
  mainSearch.iterationDepth = 1;
  timeBudgetMs = PonderBudgetMs;
  armMoveTime(true);
  int count = moves(mainSearch.position, replies);
  for (int i = 0; i < count; ++i) replyScores[i] = NoScore;
  int previousReduction = 0;
  startHelperThreads(false);
  while (!gameFlags.stopSearch && mainSearch.iterationDepth < MaxIterationDepth) {
    noteMainIteration(mainSearch.iterationDepth);
    if (mainSearch.iterationDepth > PonderLineDepth && count > 0) {
      char text[8];
      moveText(replies[0], text);
      output("pondering %s %6d [%2d-%2d]\n", text, replyScores[0], mainSearch.iterationDepth,
             mainSearch.iterationDepth + previousReduction / OnePly);
    }
    int reduction = 0;
    for (int i = 0; i < count; ++i) {
      changeBoard(mainSearch.position, replies[i]);
      int score =
          -search(-SearchWindow, SearchWindow, OnePly * mainSearch.iterationDepth - OnePly + reduction, 1);
      unchangeBoard(mainSearch.position);
      if (gameFlags.stopSearch) break;
      replyScores[i] = score;
      if (i + 1 < count && mainSearch.iterationDepth > PonderReductionDepth &&
          replyScores[i + 1] + PonderReductionMargin < score)
        reduction -= OnePly;
    }
    if (gameFlags.stopSearch) break;
    previousReduction = reduction;
    // Stable exchange sort, best reply first.
    for (int pass = 0; pass < count; ++pass)
      for (int i = 0; i + 1 < count - pass; ++i)
        if (replyScores[i + 1] > replyScores[i]) {
          std::swap(replies[i], replies[i + 1]);
          std::swap(replyScores[i], replyScores[i + 1]);
        }
    ++mainSearch.iterationDepth;
  }
  stopHelperThreads();
  output("\n");
  if (mainSearch.iterationDepth < MaxIterationDepth) return;
  // Everything is searched: wait for the opponent's move (or anything
  // else that ends the ponder).
  while (searchInputHook != nullptr && gamePosition.sideToMove != gamePosition.engineSide &&
         !gameFlags.stopSearch && gameFlags.gameInProgress && !gameFlags.forceMode)
    pollInput();
}

}  // namespace
