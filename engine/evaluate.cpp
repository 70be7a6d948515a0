#include "evaluate.h"

std::int16_t pstTable[PhaseCount][2][PieceTypeCount][64];

namespace {

// White's values, rank 8 in the first row, files a..h left to right.
using Diagram = int[8][8];

constexpr Diagram pawnOpening = {
    {0, 0, 0, 0, 0, 0, 0, 0},     {15, 18, 19, 20, 20, 19, 18, 15}, {5, 7, 10, 14, 14, 10, 7, 5},
    {0, 3, 7, 12, 12, 7, 3, 0},   {0, 0, 5, 10, 10, 5, 0, 0},       {0, 0, 1, 4, 4, 1, 0, 0},
    {0, 0, 0, -5, -5, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram pawnEnding = {
    {0, 0, 0, 0, 0, 0, 0, 0},         {40, 50, 50, 50, 50, 50, 50, 40}, {20, 25, 25, 25, 25, 25, 25, 20},
    {11, 16, 16, 16, 16, 16, 16, 11}, {6, 10, 10, 10, 10, 10, 10, 6},   {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},         {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram rookOpening = {
    {0, 0, 0, 0, 0, 0, 0, 0},     {12, 12, 12, 12, 12, 12, 12, 12}, {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, -1, -2, -2, -1, 0, 0}, {0, 0, -1, -2, -2, -1, 0, 0},     {0, 0, -1, -2, -2, -1, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0, -1},   {0, 0, 3, 4, 4, 3, 0, 0}};
constexpr Diagram rookEnding = {
    {30, 30, 30, 30, 30, 30, 30, 30}, {40, 40, 40, 40, 40, 40, 40, 40}, {30, 30, 30, 30, 30, 30, 30, 30},
    {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30},
    {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30}};
constexpr Diagram knightAll = {
    {-5, -3, -2, -2, -2, -2, -3, -5}, {-2, 0, 0, 2, 2, 0, 0, -2}, {-2, 0, 3, 5, 5, 3, 0, -2},
    {-2, 3, 5, 8, 8, 5, 3, -2},       {-2, 3, 5, 8, 8, 5, 3, -2}, {-2, 0, 3, 5, 5, 3, 0, -2},
    {-2, 0, 0, 1, 1, 0, 0, -2},       {-5, -3, -2, -2, -2, -2, -3, -5}};
constexpr Diagram bishopAll = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0},
    {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram queenOpening = {
    {-20, -20, -20, -20, -20, -20, -20, -20}, {-20, -20, -20, -20, -20, -20, -20, -20},
    {-25, -35, -35, -35, -35, -35, -35, -25}, {-30, -35, -35, -35, -35, -35, -35, -30},
    {-30, -35, -35, -35, -35, -35, -35, -30}, {-22, -22, -30, -30, -30, -30, -22, -22},
    {-14, -14, -12, -12, -12, -12, -14, -14}, {-20, -14, -12, -6, -12, -12, -14, -20}};
constexpr Diagram queenEnding = {
    {2, 6, 9, 16, 16, 9, 6, 2},       {6, 9, 16, 21, 21, 16, 9, 6},     {12, 16, 21, 25, 22, 21, 16, 12},
    {16, 15, 25, 35, 35, 25, 21, 16}, {16, 15, 25, 35, 35, 25, 21, 16}, {12, 16, 21, 25, 25, 21, 16, 12},
    {6, 9, 16, 21, 21, 16, 9, 6},     {2, 6, 9, 16, 16, 9, 6, 2}};
constexpr Diagram kingOpening = {
    {-70, -80, -90, -90, -90, -90, -80, -70}, {-80, -90, -90, -90, -90, -90, -90, -80},
    {-80, -90, -90, -90, -90, -90, -90, -80}, {-80, -90, -90, -90, -90, -90, -90, -80},
    {-80, -90, -90, -90, -90, -90, -90, -80}, {-70, -80, -80, -80, -80, -80, -80, -70},
    {-40, -40, -40, -40, -40, -30, -30, -30}, {6, 8, 2, -6, -6, -6, 8, 6}};
constexpr Diagram kingEnding = {
    {-20, -14, -10, -8, -8, -10, -14, -20}, {-14, 18, 30, 38, 38, 30, 18, -14},
    {-10, 33, 45, 60, 60, 45, 33, -10},     {-8, 43, 60, 80, 80, 60, 43, -8},
    {-8, 43, 60, 80, 80, 60, 43, -8},       {-10, 33, 45, 60, 60, 45, 33, -10},
    {-14, 18, 30, 38, 38, 30, 18, -14},     {-20, -14, -10, -8, -8, -10, -14, -20}};

struct TablePair {
  PieceType type;
  const Diagram* opening;  // phase 7
  const Diagram* ending;   // phase 0
};

constexpr TablePair tablePairs[] = {
    {Pawn, &pawnOpening, &pawnEnding},       {Rook, &rookOpening, &rookEnding},
    {Knight, &knightAll, &knightAll},        {Bishop, &bishopAll, &bishopAll},
    {Queen, &queenOpening, &queenEnding},    {King, &kingOpening, &kingEnding}};

// The diagram value of white's square (file, rank index 0..7).
int diagramValue(const Diagram& d, int file, int rank) { return d[7 - rank][file]; }

}  // namespace

void initializeEval() {
  constexpr int lastPhase = PhaseCount - 1;
  for (int phase = 0; phase < PhaseCount; ++phase) {
    for (int s = 0; s < 64; ++s) {
      pstTable[phase][White][NoPiece][s] = pstTable[phase][Black][NoPiece][s] = 0;
    }
    for (const TablePair& pair : tablePairs) {
      for (int s = 0; s < 64; ++s) {
        const int file = fileOf(s), rank = rankOf(s);
        const int o = diagramValue(*pair.opening, file, rank);
        const int e = diagramValue(*pair.ending, file, rank);
        // C++ division truncates towards zero, as the interpolation wants.
        const int white = o - (o - e) * (lastPhase - phase) / lastPhase;
        pstTable[phase][White][pair.type][s] = static_cast<std::int16_t>(white);
        pstTable[phase][Black][pair.type][squareOf(file, 7 - rank)] = static_cast<std::int16_t>(white);
      }
    }
  }
}
