#pragma once
// What the engine prints: the one print routine, and the record of hooks
// through which the search reports its progress.
//
// The units below the interpreter (the search, the book, the tablebases, the
// transposition table) print through output() and report through
// searchReports, so they never include the interpreter: the search hands
// over numbers and move texts, and the protocol layer, which fills the
// record in at start-up (installXboardReports, xboard_output.h), decides
// the lines. Until then every report prints nothing, so that a tool or a
// test that searches without the protocol stays silent. This unit includes
// nothing of the engine.

// Formatted text to standard output, flushed at once so that it reaches the
// GUI whole.
void output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- The search's reports ---------------------------------------------------------

// The principal variation of the current iteration.
struct ThinkingLine {
  int depth;              // the iteration, in plies
  int score;              // as searched, for the side to move at the root
  int centis;             // since the root search started
  long long nodes;        // calls of search by all threads
  const char* variation;  // moves in coordinate form, each followed by one space
  int moves;              // in the variation
  bool summary;           // the line once the search has stopped (the ICS whisper)
};

// A root move that failed high on its null window, before its re-search.
struct FailHighLine {
  int depth;
  int bound;  // the score it reached at least
  int centis;
  long long nodes;
  const char* move;
};

// What a search for the engine's move found and spent.
struct SearchStatistics {
  const char* move;
  int score;
  int fullPlies;  // the last iteration completed
  long long nodes;
  int tbProbes;
  int tbHits;
  double budgetMs;
  int usedMs;
};

// The state of the latest root search, for the status command.
struct SearchStatus {
  int centis;
  long long nodes;
  int depth;
  int movesLeft;  // root moves still to search in this iteration
  int moveCount;  // root moves in all
};

struct SearchReports {
  void (*thinkingLine)(const ThinkingLine&);
  void (*failHighLine)(const FailHighLine&);
  void (*statistics)(const SearchStatistics&);
  void (*status)(const SearchStatus&);
};

// Written at start-up only, before any search; read by the main thread.
extern SearchReports searchReports;
