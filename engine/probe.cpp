/*
 * Registers the endgame tables and turns their contents into search scores. InitialiseTB sets the
 * square map, the cache and tbMaxPieces, the limit that gates ProbeEGTB. A probe goes from piece
 * lists to a table number, an index, a stored value and a score. probeTablebases tries Gaviota and
 * Syzygy after it, and filterRootMoves narrows the root moves only when neither ProbeEGTB nor
 * Gaviota knows the root.
 */
#include "probe.h"

#include <cstdlib>

#include "bitboard.h"
#include "egtb.h"
#include "game_end.h"
#include "gaviota.h"
#include "output.h"
#include "syzygy.h"

namespace {

// Engine square (file * 8 + rank) to tablebase square (rank * 8 + file).
int tbSquare[64];
void* cacheBuffer = nullptr;

void fillSquareMap() {
  // File 4, rank 3 is engine square 35 and maps to 3 * 8 + 4 = 28.
  for (Square s = 0; s < 64; ++s) tbSquare[s] = rankOf(s) * 8 + fileOf(s);
}

// Piece kinds of the lists, weakest first, as engine piece types.
constexpr PieceType ListKinds[TbPieceKinds] = {Pawn, Knight, Bishop, Rook, Queen};

}  // namespace

void InitialiseTB(const char* pathList) {
  fillSquareMap();
  output("Checking for Tablebase Files\n");
  tbMaxPieces = IInitializeTb(pathList);
  int found = 0;
  for (int table = 1; table <= TbTableCount; ++table)
    found += FRegisteredFun(table, 0) || FRegisteredFun(table, 1);
  if (tbMaxPieces == 0) {
    output("Tables: none found in %s\n", pathList);
    return;
  }
  output("Tables: %d found in %s, up to %d pieces\n", found, pathList, tbMaxPieces);
  // One buffer for the life of the program; a later tbpath lays it out anew.
  if (cacheBuffer == nullptr) cacheBuffer = std::malloc(TbCacheBytes);
  if (cacheBuffer == nullptr) {
    output("Not Enough memory for EGTBs!\n\n");
    // A limit of 0 makes the piece-count test reject every position, so no table is read without a
    // cache. cacheBuffer stays null, and a later call tries the allocation again.
    tbMaxPieces = 0;
    return;
  }
  output("Including %d-man Endgame Table Bases\n\n", tbMaxPieces);
  FTbSetCacheSize(cacheBuffer, TbCacheBytes);
}

int InitialiseCount(int* list, int kind, Bitboard bb) {
  int count = 0;
  for (; bb != 0; bb &= bb - 1, ++count) {
    // Pieces beyond the last slot are still counted but not stored, so a write cannot spill into
    // the next kind's slots.
    if (count < TbSlotsPerType) list[kind * TbSlotsPerType + count] = tbSquare[lowestBit(bb)];
  }
  return count;
}

int tbScoreOfValue(int value, int d) {
  // At d = 4 a stored 32766 gives 32766 - 2 - 2768 = 29996, and -32766 gives -29998.
  if (value > 0) return value - d / 2 - TbWinOffset;
  if (value < 0) return value + d / 2 + TbLossOffset;
  return 0;
}

int ProbeEGTB(const Position& pos, int* score, int d, TbThreadCache* cache) {
  // 1. one side must be down to a queen's worth
  if (pos.material[White] > pieceValue[Queen] && pos.material[Black] > pieceValue[Queen]) return 0;
  // 2. no table this large
  if (popCount(pos.colorBB[White] | pos.colorBB[Black]) > tbMaxPieces) return 0;
  countTbProbe();
  // 4. piece lists and material counts
  int lists[2][TbListSize] = {};
  int counters[2 * TbPieceKinds];
  for (Color c = White; c <= Black; ++c) {
    for (int kind = 0; kind < TbPieceKinds; ++kind)
      counters[c * TbPieceKinds + kind] =
          InitialiseCount(lists[c], kind, pos.pieceBB[ListKinds[kind]] & pos.colorBB[c]);
    lists[c][TbKingSlot] = tbSquare[pos.kingSquare[c]];
  }
  // 5.-6. the table, and which colour it names first
  int table = IDescFindFromCounters(counters);
  if (table == 0) return 0;
  const int* first = lists[White];
  const int* second = lists[Black];
  int side = pos.sideToMove;
  int invert = 0;
  // A negative number means the table has the colours exchanged: Black's list goes first, and
  // Black to move (1) becomes side 0.
  if (table < 0) {
    first = lists[Black];
    second = lists[White];
    side = 1 - side;
    invert = 1;
    table = -table;
  }
  if (!FRegisteredFun(table, side)) return 0;
  // The index is computed with no en passant square, so it cannot tell such a position from one
  // without the capture.
  if (enPassantCapturePossible(pos)) return 0;
  // 8.-9. the stored value
  const std::uint32_t index = PfnIndCalcFun(table, side)(first, second, TbNoEpSquare, invert);
  const int value = L_TbtProbeTable(table, side, index, cache);
  if (value == TbUnknown) return 0;
  // 10.-11. onto the search's scale
  *score = tbScoreOfValue(value, d);
  countTbHit();
  return 1;
}

int probeTablebases(const Position& pos, int* score, int ply, int depth, TbThreadCache* helperCache,
                    int draw) {
  if (ProbeEGTB(pos, score, ply, helperCache)) return 1;
  if (gaviotaMaxPieces != 0 &&
      probeGaviota(pos, score, ply, ply <= HardProbePly || depth >= HardProbeDepth, draw))
    return 1;
  return syzygyMaxPieces != 0 ? probeSyzygy(pos, score, ply, draw) : 0;
}

int filterRootMoves(const Position& pos, Move* moves, int count, int draw) {
  clearSyzygyRoot();
  if (syzygyMaxPieces == 0) return count;
  int score = 0;
  // The score is discarded; only whether a table holds the root matters here.
  if (ProbeEGTB(pos, &score, 0) || (gaviotaMaxPieces != 0 && probeGaviota(pos, &score, 0, true, draw)))
    return count;
  return filterSyzygyRootMoves(pos, pliesSinceIrreversible(pos), moves, count, draw);
}
