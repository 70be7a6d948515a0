// The engine's side of the tablebases: `tbpath` and the probe the search
// makes at full nodes.
#pragma once

#include "board.h"
#include "tablebase_shared.h"

struct TbThreadCache;

// Scores of table positions: a stored value v (32641..32766 won, sooner the
// larger; -32766..-32641 lost) becomes v - d/2 - TbWinOffset or
// v + d/2 + TbLossOffset at ply d, in line with the search's own mate scores.
constexpr int TbWinOffset = 2768;
constexpr int TbLossOffset = 2766;

// Work of the `tbpath` command: registers the table files on the list
// (directories separated by "," or ";") and sets up the block cache.
void InitialiseTB(const char* pathList);

// Exact value of pos for its side to move from the tables: answers 1 with
// *score set, or 0 when no registered table holds the position. d is the
// node's distance from the root. A helper thread of the search reads
// through its own cache; the main thread passes none.
int ProbeEGTB(const Position& pos, int* score, int d, TbThreadCache* cache = nullptr);

// Our tables first, then the Gaviota tables (gaviota.h), then the win,
// draw or loss of the Syzygy tables (syzygy.h), at a
// node of `ply` with `depth` quarter plies left. Near the root and with
// much depth left the Gaviota probe may read the disk; elsewhere it answers
// only from the library's cache, so that reads do not stall the search.
//
// A helper thread of the parallel search probes both kinds too: ours
// through its own block cache, `helperCache`, the Gaviota tables through
// the library, which locks its own; the main thread passes no cache. A
// Gaviota or Syzygy draw scores `draw`, the draw score of the probing thread.
int probeTablebases(const Position& pos, int* score, int ply, int depth, TbThreadCache* helperCache,
                    int draw);
constexpr int HardProbePly = 2;
constexpr int HardProbeDepth = 32;

// The root moves, on the main thread before the helpers start: where
// neither our tables nor Gaviota's hold the root (their mate distances
// lead the search to the mate), the Syzygy tables' distances to zeroing
// keep only the moves that hold the root's result under the fifty-move
// rule (syzygy.h). Answers the number kept.
int filterRootMoves(const Position& pos, Move* moves, int count, int draw);

// Writes the squares of bb (lowest first), mapped to tablebase numbering,
// into the list slots of one piece kind; answers how many there are.
int InitialiseCount(int* list, int kind, Bitboard bb);

// The stored-value to score mapping of ProbeEGTB (0 stays 0).
int tbScoreOfValue(int value, int d);
