// Gaviota tables through their probing library: `egtpath gaviota`, the
// library's cache, and the probe the search makes where our own tables
// have no answer.
#pragma once

#include <cstddef>

#include "board.h"

// Cache of the library while no `memory` command has sized it.
constexpr std::size_t DefaultGaviotaCacheBytes = 32u << 20;
// With `memory N` the cache takes N / GaviotaMemoryShare megabytes (at
// least one).
constexpr long long GaviotaMemoryShare = 8;

// `egtpath gaviota PATHS`: one directory or several separated by ';' or
// ':'. Starts the library afresh on the directories and says in one line
// what it found there; an empty or unusable path turns the tables off.
void setGaviotaPath(const char* paths);

// The cache size that `memory` megabytes give the tables.
std::size_t gaviotaCacheBytesForMemory(long long megabytes);
// The `memory` command's share: sizes the cache now (when tables are in
// use) and for every later `egtpath`. Answers the bytes taken.
std::size_t setGaviotaMemory(long long megabytes);
std::size_t gaviotaCacheBytes();

// Pieces (kings included) of the largest tables found; 0 while off.
extern int gaviotaMaxPieces;

// Exact value of pos for its side to move, like ProbeEGTB: answers 1 with
// *score on the search's scale for a node at `ply`, or 0. A hard probe may
// read the disk; a soft one answers only from the cache. Counted in
// tbProbes and tbHits. Helper threads may probe at the same time (the
// library locks its cache), but not while a command changes the tables.
// A draw scores `draw`.
int probeGaviota(const Position& pos, int* score, int ply, bool hard, int draw);

// The library's answer for the side to move `stm` (info: draw, white mates
// or black mates; plies: distance to mate) as a score at `ply`. Being mated
// at ply p scores p / 2 - 29999, as in the search; a draw scores `draw`.
int gaviotaScore(unsigned info, unsigned plies, Color stm, int ply, int draw);

// Releases the library (tables, cache, paths).
void closeGaviota();
