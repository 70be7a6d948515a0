#pragma once
// The root search with iterative deepening and time allocation, the
// thinking output, pondering and analysis.
//
// searchRoot works on a whole copy of the game position (mainSearch.position) and
// searches every root move through null windows around the best score so
// far, widening on a fail; the transposition table carries results from one
// iteration to the next and from pondering into the engine's own search.
// Input is polled from inside search, so a command can stop it at any time
// by setting stopSearch; the counters below stay readable afterwards for the
// status line. Analysis is this same root search run over and over by the
// main loop with an unlimited budget and without playing its move.
#include "board.h"
#include "pawn_moves.h"
#include "shared_value.h"

// Search counters, written by the root search and by search (nodeCount);
// read by the thinking output. The tablebase counters are the probe's.
extern int searchStartMs;  // clock at the start of the latest root search
extern int rootMoveCount;
extern int rootMoveIndex;  // root move being searched
// The main thread's record (search.h) holds its current iteration and its
// calls of search in this root search (64-bit: analysis runs for hours);
// searchedNodes (threads.h) adds the helpers' calls.
extern long long totalNodes;  // searchedNodes summed over all root searches

// True while searchRoot or ponder runs; the commands it polls then run from
// inside it.
extern bool searchInProgress;

// Waits one poll interval, or until input arrives (sleep): the analysis
// that has searched every depth and the ponder that has, wait so between
// their input polls (searchInputHook). Start-up sets it; without it they
// poll without a pause.
extern void (*searchIdleHook)();

// Thinking lines are printed from this iteration on.
constexpr int FirstThinkingDepth = 8;

// Root search
// The move to play in gamePosition, or a word with the no-move mark when no
// root move was searched.
Move searchRoot();

// Thinking output
// The thinking line of the current iteration with the principal variation
// read from the transposition table (the ICS whisper once stopSearch is set).
void printPrincipalVar(int score);
// Score as shown in thinking lines: mate scores are spread apart.
int shownScore(int score);
// Status line for the "." command.
void printSearchUpdate();

// Pondering: searches every reply of the opponent until a command stops it.
void ponder();
