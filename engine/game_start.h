#pragma once
// What a new game or a set-up starts afresh besides the position itself.
//
// Set-up (resetBoard, editBoard) changes only the position it is given. The
// records of the whole program that belong to one game are reset here: the
// main search thread's history and killers (helpers copy them when a search
// starts), the learning horizon, the move clock, and the random source,
// reseeded from the clock. The interpreter calls it once the helper threads
// have stopped, after it has set up the game position.
void resetGameRecords();
