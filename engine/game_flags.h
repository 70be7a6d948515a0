#pragma once
// Program-wide game flags. Written by the interpreter (interface), the main
// loop and the root search; read by the search (stopSearch) and the book.
// Everything here is touched by the main thread only, except stopSearch,
// which the helper threads of the search read as well.

#include "shared_value.h"

// Book use, set by the book/learn commands and the batch modes.
enum BookModeValue { BookOff = 0, BookOn = 1, BookLearn = 2 };

struct GameFlags {
  int gameInProgress = 0;           // the engine only moves or ponders while set
  int forceMode = 0;                // the engine plays neither side
  int ponderOn = 0;                 // think on the opponent's time (hard/easy)
  int analyzeMode = 0;              // analyze: search the side to move, never play
  int icsMode = 0;                  // attached to an Internet chess server
  SharedValue<int> stopSearch = 0;  // abort the running search or ponder at the next test
  int postThinking = 1;             // print thinking lines (post/nopost)
  int bookMode = BookOff;           // BookModeValue
};

extern GameFlags gameFlags;

// Sets stopSearch: the running search or ponder returns at its next test.
inline void stopThought() { gameFlags.stopSearch = 1; }
