// PGN reading, book building and export, and the speed test: the engine's
// batch work (not unit tests, whatever the unit's name suggests).
//
// The PGN read is what GUIs, databases and servers write: tag pairs, move
// numbers (also glued to their move), moves in any notation the move parser
// reads, the results and "*".  Skipped: comments in braces (except the two
// annotations {??} and {!!}, which mark the move before them), comments
// after ";" to the end of the line, escape lines with "%" in the first
// column, numeric glyphs ($n), the suffixes ! ? !! ?? !? ?! on moves and
// variations in parentheses, nested or not.  Any other word comes back as a
// move token and is counted as illegal by the book builder, which goes on
// with the next token.
#pragma once

#include <cstdio>

// ---- PGN tokens ------------------------------------------------------------

inline constexpr int TokenBufferSize = 512;  // a token holds at most 511 characters

// Reads one token, skipping blanks, ";" comments and "%" lines: a comment
// (from "{" through the first "}", without the blanks after the brace), a
// tag pair (from "[" through the word that ends with "]", each word
// followed by one space), "(" or ")", or a word (a run of characters up to
// a blank or one of { ( ) ; $).  Empty at the end of the file or when a
// comment or tag pair never closes.
void nextToken(std::FILE* file, char buffer[TokenBufferSize]);

// 0 with the next move token of the main line in the buffer (without a
// glued move number or a suffix), an annotation as "{??} " or "{!!} ", or
// "OVER" when a result ended a game; -1 at the end of the file, also inside
// a variation that never closes.  Tags, move numbers, glyphs, variations
// and other comments are skipped.
int nextMoveOrResult(std::FILE* file, char buffer[TokenBufferSize]);

// ---- Book building and export -------------------------------------------------

inline constexpr int BookBuildPlies = 40;  // only a game's first 40 plies count
inline constexpr int BookBatchCapacity = 1250;
inline constexpr int BookBatchFlushSize = 1200;  // flush at a game end beyond this
inline constexpr int BookCountCap = 20000;
inline constexpr int BookAnnotationValue = 10000;  // {!!} / {??}
inline constexpr int BookExportDepth = 40;

// What a book building run saw.
struct BookBuildStats {
  int games = 0;
  int relevant = 0;  // flushed entries of weight >= 4
  int illegal = 0;
  char firstIllegal[TokenBufferSize] = {};
};

// Plays the games of a PGN file on gamePosition and adds their first 40
// plies to the book table, printing progress and the closing warning.
BookBuildStats buildBookFromPgn(std::FILE* pgn);

// Ends a book batch mode: writes the learn file in learn mode (exit code 1
// when that fails), then runs "quit".
[[noreturn]] void quitBookBatch();

// The makeBook batch mode: games.pgn into the table, then "quit" (which
// writes the learn file).  An unreadable games.pgn ends the mode with a
// message and exit code 1, leaving the learn file as it was.
void fromPGNTop();

// Writes the book as one PGN game, from gamePosition, to an open file.
void writeBookPgn(std::FILE* file);
void toPGNRecursive(int depth, std::FILE* file);

// The exportBook batch mode: book.pgn, then "quit".  An unwritable book.pgn
// ends the mode with a message and exit code 1.
void toPGNTop();

// ---- Speed test ------------------------------------------------------------------

inline constexpr int MakeUnmakeRounds = 200000;
inline constexpr int MoveGenRounds = 100000;

// Per second at the elapsed milliseconds, dividing first; an elapsed time of
// zero or less (the MoveGen time has the make/unmake time taken off) counts
// as one millisecond.
long long ratePerSecond(long long count, int elapsedMs);

// The speedtest batch mode: argv[2] a PGN file, argv[3] an optional depth.
void speedtest(int argc, char** argv);
