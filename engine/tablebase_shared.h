// What both tablebase probes (ours, probe.h, and Gaviota's, gaviota.h)
// share: their counters and the en-passant test.
#pragma once

#include "board.h"

// Tablebase probes and hits of the current root search, by all its threads
// (countTbProbe, countTbHit); the root search clears them before the helpers
// start and prints them after they have stopped.
extern int tbProbes;
extern int tbHits;
void countTbProbe();
void countTbHit();

// Whether the side to move has an en-passant capture.
bool enPassantCapturePossible(const Position& pos);
