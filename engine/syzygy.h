// Syzygy tables through their probing library (Debian's libfathom):
// `egtpath syzygy`, the win/draw/loss probe the search makes where our own
// tables and Gaviota's have no answer, and the distance-to-zeroing filter
// of the root moves.
//
// The tables know nothing of mate distances: a won position scores in a
// band of its own below the mate scores (SyzygyWinScore - ply), which the
// thinking output, the transposition table's mate correction and the root
// search's mate tests never take for a mate. The tables judge by the
// fifty-move rule: a win that only comes after it (a cursed win) and a loss
// that it saves (a blessed loss) score as draws, one point to the side
// that would have won.
#pragma once

#include "board.h"

// A table win at ply p scores SyzygyWinScore - p, a loss its negation;
// always below MateScoreThreshold (search.h) and above any evaluation.
constexpr int SyzygyWinScore = 19000;
// A cursed win scores the draw score + this, a blessed loss the draw score - this.
constexpr int SyzygyCursedMargin = 1;

// Table results for the side to move, worst first (the library's order).
constexpr int SyzygyLoss = 0;
constexpr int SyzygyBlessedLoss = 1;
constexpr int SyzygyDraw = 2;
constexpr int SyzygyCursedWin = 3;
constexpr int SyzygyWin = 4;
constexpr int SyzygyUnknown = -1;

// Pieces (kings included) of the largest tables found; 0 while off.
extern int syzygyMaxPieces;

// `egtpath syzygy PATHS`: one directory or several separated by ';' or
// ':'. Starts the library afresh on the directories, checks their files,
// and says in one line what it found; an empty or unusable path turns the
// tables off. Not while a helper thread probes.
void setSyzygyPath(const char* paths);

// ---- The search's probe ------------------------------------------------------

// The table result of pos for its side to move, or SyzygyUnknown where the
// tables cannot answer: tables off, more pieces than the largest table,
// castling rights, the side not to move in check, or a fifty-move count
// above zero (the tables hold
// positions right after a capture or pawn move). Helper threads may probe
// at the same time (the library is thread-safe here).
int probeSyzygyResult(const Position& pos);

// The probe of the search: answers 1 with *score for a node at `ply`, or 0.
// Counted in tbProbes and tbHits. A draw scores `draw`.
int probeSyzygy(const Position& pos, int* score, int ply, int draw);

// A table result as a score at `ply`.
int syzygyScore(int result, int ply, int draw);

// ---- The root ------------------------------------------------------------------

// Room for the legal moves of any position.
constexpr int SyzygyRootRoom = 256;

// The root moves the distance-to-zeroing tables keep for a root position,
// with the table's score of the root. Written by the main thread before
// the helper threads start (the library's root probe is not thread-safe),
// read by the helpers of that search.
struct SyzygyRoot {
  bool filtered = false;  // the root was in the tables
  HashKey key = 0;        // which root: key and side to move
  Color side = White;
  int count = 0;
  Move moves[SyzygyRootRoom];
  int score = 0;  // the table's verdict on the root, as a score at the root
};
extern SyzygyRoot syzygyRoot;

// On the main thread only: where the tables hold pos (and its
// distance-to-zeroing file is there), keeps in `moves` only the moves that
// keep the best result under the fifty-move rule, `rule50` plies of it
// used: of the winning moves those that reach the next capture or pawn move
// soonest, so that the win is made without a fifty-move or repetition
// draw; of drawing moves all; of losing moves those that resist longest.
// Answers the number kept (count where the tables do not answer), and
// records the outcome in syzygyRoot.
int filterSyzygyRootMoves(const Position& pos, int rule50, Move* moves, int count, int draw);
// Forgets the last root (a root that the tables do not decide).
void clearSyzygyRoot();
// A helper thread's root list: where syzygyRoot holds pos, only its moves.
int keepSyzygyRootMoves(const Position& pos, Move* moves, int count);

// ---- For the check and the tests -------------------------------------------------

// A random legal position of the material (white's pieces and black's,
// kings included, in upper case: "KQ", "KR") with `side` to move, drawn
// from `seed`; false when none was found in many tries.
bool randomTablePosition(const std::string& white, const std::string& black, Color side, unsigned& seed,
                         Position& pos);
// The library's square numbering (rank * 8 + file) of a set of squares.
Bitboard librarySquares(Bitboard engineSquares);
