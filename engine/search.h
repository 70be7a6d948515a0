// The alpha-beta search over searchPosition.
#pragma once

#include "board.h"

// Scores and depths
constexpr int SearchWindow = 32000;     // full window; a capturable king scores this
constexpr int MatedScore = -29999;      // mated at the root's children; + ply / 2 below
constexpr int MateScoreThreshold = 20000;  // |score| at or above this is a mate score
constexpr int OnePly = 4;               // depths are in quarter plies

// The search's own per-ply tables (move lists, killers, picker records)
// hold plies 0..MaxSearchPly - 1; deeper nodes only stand pat.
constexpr int MaxSearchPly = 64;

// checkInput is called when the poll counter exceeds this (every 20002 nodes).
constexpr int InputPollInterval = 20001;

// Calls of search since input was last polled. (nodeCount and
// iterationDepth belong to the root search.)
extern int pollCounter;

// Input poll run from inside the search (checkInput); null polls nothing,
// the search then only tests stopSearch.
extern int (*searchInputHook)();

// Search
int search(int alpha, int beta, int depth, int ply);
bool nullCondition(const Position& pos, int depth);
bool escapingAttack(const Position& pos);

// May a search start from pos: the tables exist and its game record has
// room for the deepest path of a search.
bool searchCanStart(const Position& pos);

// Draw score for the side to move: ratingDiff / 5.
int drawScore();
