#pragma once
// Helper threads of the search: the shared-table ("lazy") parallel search.
//
// The main thread runs the root search, the time control, the input polls
// and all output exactly as it does alone. While it searches, every helper
// thread searches the same root on its own copy of the position with its
// own move lists, history and killers, and all threads read and write the
// one transposition table, so that what one thread has found cuts the
// trees of the others short. The helpers search the main thread's
// iteration (or a deeper one, once they have finished it), and the threads
// keep out of each other's way inside the tree: a node puts off a move
// whose position another thread is searching at that moment and comes back
// to it after its other moves, when the table may well hold that thread's
// result, so that threads at the same depth split the work instead of
// repeating it. A helper that finishes an iteration before the main thread
// overtakes it: the main thread gives up that iteration and goes on from
// the helper's result, and at the end of a move it plays a helper's result
// that is as deep as the iteration it was searching. The helpers stop when
// the main thread's search stops or ends.

#include "search.h"

// The most threads `cores` may ask for, whatever the machine has.
constexpr int MaxSearchThreads = 256;

// Threads (main thread included) `cores` may give the search: the hardware
// threads the process may run on (hardware.h), 1..MaxSearchThreads.
int searchThreadLimit();
// Threads that the next search uses (1: the main thread alone).
int searchThreadCount();
// Sets the number of search threads, 1..searchThreadLimit(); only while no
// search runs. Answers the number now in use (fewer when the helpers'
// records cannot be allocated).
int setSearchThreadCount(int count);

// Starts the helpers on the root that the main thread has just set up in
// mainSearch.position; they begin with copies of its history and killers. With
// `mainTakesResults` (the root search, not the ponder) the main thread's
// search gives up an iteration at its next input poll once a helper has
// finished that iteration.
void startHelperThreads(bool mainTakesResults);
// The main thread's iteration, which the helpers keep up with.
void noteMainIteration(int depth);

// The deepest iteration any helper has finished in the running search:
// depth in plies (0 when none), best root move and its score.
struct HelperResult {
  int depth = 0;
  Move move = NoMoveMark;
  int score = 0;
};
HelperResult deepestHelperResult();
// Stops the helpers and waits for them to end; does nothing when none runs.
// Called at the end of every search, and before the transposition table is
// re-created or cleared and before the engine quits.
void stopHelperThreads();

// Calls of search by all threads in the current or latest search.
long long searchedNodes();
// Sets every thread's count to 0; while no helper runs.
void clearSearchedNodes();
