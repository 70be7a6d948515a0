#pragma once
// The root search with iterative deepening and time allocation, the
// thinking output, pondering and analysis.
//
// searchRoot works on a whole copy of the game position (searchPosition) and
// searches every root move through null windows around the best score so
// far, widening on a fail; the transposition table carries results from one
// iteration to the next and from pondering into the engine's own search.
// Input is polled from inside search, so a command can stop it at any time
// by setting stopSearch; the counters below stay readable afterwards for the
// status line.
#include "board.h"

// Search counters, written by the root search and by search (nodeCount);
// read by the thinking output. The tablebase counters are the probe's.
extern int searchStartMs;   // clock at the start of the latest root search
extern int iterationDepth;  // current iteration in plies
extern int rootMoveCount;
extern int rootMoveIndex;   // root move being searched
extern long long nodeCount;  // calls of search in this root search (64-bit: analysis runs for hours)
extern long long totalNodes;  // nodeCount summed over all root searches

// Status line for the "." command.
void printSearchUpdate();
