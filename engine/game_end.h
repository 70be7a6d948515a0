#pragma once
// Playing moves on the game record and deciding when a game is over:
// checkmate after either side's move, repetition and the fifty-move rule
// after the engine's own moves, and the result lines.
#include "board.h"

// Result lines of reportResult.
enum GameResult {
  WhiteMates = 1,
  BlackMates = 2,
  WhiteResigns = 3,
  BlackResigns = 4,
  RuleDraw = 7,
};

// Plies kept free at the end of the game record for the deepest search
// path (the search works on a copy of the record, below its last ply).
constexpr int SearchPlyReserve = 80;

// Results
void reportResult(int result);

// Rule draws on the game record
// Plies since the last capture or pawn move (with the set-up FEN's clock
// when none since set-up).
int pliesSinceIrreversible(const Position& pos);
// The same count is 0: the last move was a capture or a pawn move, or
// there was none since a set-up whose own count was 0. Asks only the last
// move.
bool fiftyMoveCountIsZero(const Position& pos);
// Number of earlier positions equal to the current one with the same side
// to move since the last capture or pawn move, counting up to `enough`.
int countRepetitions(const Position& pos, int enough);
// 1 when the game is drawn by threefold repetition or the fifty-move rule.
int isNotRepDraw(const Position& pos);

// Playing moves
// True while the record has room for one more game move and a search.
bool recordHasRoom(const Position& pos);
// Prints the engine's move and handles a rule draw it completes.
void giveMove(Move move);
// Ends the game when the side to move is mated (not in force or analyze mode).
void checkForMate(Position& pos);
// Plays a legal move on pos (returns -1 and changes nothing otherwise),
// announcing it as the engine's move when announce is 1.
int playMove(Position& pos, Move move, int announce);
// Takes back the last move; -1 when there is none, or when white or black
// has put the other side on move since it was made.
int unplayMove(Position& pos);
