// PGN reading, book building and export, and the speed test: the engine's
// batch work (not unit tests, whatever the unit's name suggests).
//
// The PGN accepted is a plain subset: tag pairs, move numbers, moves in any
// notation the move parser reads, the two annotations {??} and {!!}, and the
// three results.  Anything else comes back as a move token and is counted
// as illegal by the book builder, which goes on with the next token.
#pragma once

#include <cstdio>

// ---- PGN tokens ------------------------------------------------------------

inline constexpr int TokenBufferSize = 512;  // a token holds at most 511 characters

// Reads one token: a comment or tag pair (from "{" or "[" through the word
// that closes it, each word followed by one space), or a run of non-blank
// characters.  Empty at the end of the file or when a comment never closes.
void nextToken(std::FILE* file, char buffer[TokenBufferSize]);

// 0 with the next move token in the buffer, or "OVER" when a result ended a
// game; -1 at the end of the file.  Tags and move numbers are skipped.
int nextMoveOrResult(std::FILE* file, char buffer[TokenBufferSize]);
