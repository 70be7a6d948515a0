#include "evaluate.h"

#include <algorithm>
#include <cstring>

#include "bitboard.h"

std::int16_t pstTable[PhaseCount][2][PieceTypeCount][64];
std::int16_t pstHighest[PhaseCount][PieceTypeCount];
std::int16_t pstLargestGain[PhaseCount];

namespace {

// White's values, rank 8 in the first row, files a..h left to right.
using Diagram = int[8][8];

constexpr Diagram pawnOpening = {{0, 0, 0, 0, 0, 0, 0, 0},     {15, 18, 19, 20, 20, 19, 18, 15},
                                 {5, 7, 10, 14, 14, 10, 7, 5}, {0, 3, 7, 12, 12, 7, 3, 0},
                                 {0, 0, 5, 10, 10, 5, 0, 0},   {0, 0, 1, 4, 4, 1, 0, 0},
                                 {0, 0, 0, -5, -5, 0, 0, 0},   {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram pawnEnding = {{0, 0, 0, 0, 0, 0, 0, 0},         {40, 50, 50, 50, 50, 50, 50, 40},
                                {20, 25, 25, 25, 25, 25, 25, 20}, {11, 16, 16, 16, 16, 16, 16, 11},
                                {6, 10, 10, 10, 10, 10, 10, 6},   {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},         {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram rookOpening = {{0, 0, 0, 0, 0, 0, 0, 0},     {12, 12, 12, 12, 12, 12, 12, 12},
                                 {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, -1, -2, -2, -1, 0, 0},
                                 {0, 0, -1, -2, -2, -1, 0, 0}, {0, 0, -1, -2, -2, -1, 0, 0},
                                 {-1, 0, 0, 0, 0, 0, 0, -1},   {0, 0, 3, 4, 4, 3, 0, 0}};
constexpr Diagram rookEnding = {{30, 30, 30, 30, 30, 30, 30, 30}, {40, 40, 40, 40, 40, 40, 40, 40},
                                {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30},
                                {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30},
                                {30, 30, 30, 30, 30, 30, 30, 30}, {30, 30, 30, 30, 30, 30, 30, 30}};
constexpr Diagram knightAll = {{-5, -3, -2, -2, -2, -2, -3, -5}, {-2, 0, 0, 2, 2, 0, 0, -2},
                               {-2, 0, 3, 5, 5, 3, 0, -2},       {-2, 3, 5, 8, 8, 5, 3, -2},
                               {-2, 3, 5, 8, 8, 5, 3, -2},       {-2, 0, 3, 5, 5, 3, 0, -2},
                               {-2, 0, 0, 1, 1, 0, 0, -2},       {-5, -3, -2, -2, -2, -2, -3, -5}};
constexpr Diagram bishopAll = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0},
                               {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 0},
                               {0, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Diagram queenOpening = {
    {-20, -20, -20, -20, -20, -20, -20, -20}, {-20, -20, -20, -20, -20, -20, -20, -20},
    {-25, -35, -35, -35, -35, -35, -35, -25}, {-30, -35, -35, -35, -35, -35, -35, -30},
    {-30, -35, -35, -35, -35, -35, -35, -30}, {-22, -22, -30, -30, -30, -30, -22, -22},
    {-14, -14, -12, -12, -12, -12, -14, -14}, {-20, -14, -12, -6, -12, -12, -14, -20}};
constexpr Diagram queenEnding = {{2, 6, 9, 16, 16, 9, 6, 2},       {6, 9, 16, 21, 21, 16, 9, 6},
                                 {12, 16, 21, 25, 22, 21, 16, 12}, {16, 15, 25, 35, 35, 25, 21, 16},
                                 {16, 15, 25, 35, 35, 25, 21, 16}, {12, 16, 21, 25, 25, 21, 16, 12},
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

constexpr TablePair tablePairs[] = {{Pawn, &pawnOpening, &pawnEnding},    {Rook, &rookOpening, &rookEnding},
                                    {Knight, &knightAll, &knightAll},     {Bishop, &bishopAll, &bishopAll},
                                    {Queen, &queenOpening, &queenEnding}, {King, &kingOpening, &kingEnding}};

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
    // Black's tables mirror white's, so white's give both colours' bounds.
    int largestGain = 0;
    for (PieceType type = NoPiece; type < PieceTypeCount; ++type) {
      const std::int16_t* values = pstTable[phase][White][type];
      const int highest = *std::max_element(values, values + 64);
      const int lowest = *std::min_element(values, values + 64);
      pstHighest[phase][type] = static_cast<std::int16_t>(highest);
      largestGain = std::max(largestGain, highest - lowest);
    }
    pstLargestGain[phase] = static_cast<std::int16_t>(largestGain);
  }
}

namespace {
[[maybe_unused]] const bool tablesReady = (initializeEval(), true);
}  // namespace

// ---- Evaluation ------------------------------------------------------------------
//
// Every attack fact the terms need comes from the attackCount table kept by
// make; only the pawns are walked. The king terms are scaled by the
// attacker's material, so they fade as pieces come off, and centre control
// enters twice: on its own and as the weight of attacks near each king.

namespace {

// {first index, value} of each band of kingDanger; the last band runs to the end.
constexpr int kingDangerBands[][2] = {{0, 0},   {4, 1},   {6, 2},   {9, 3},   {11, 4},  {14, 5},  {16, 6},
                                      {19, 7},  {21, 8},  {24, 9},  {26, 10}, {29, 11}, {31, 12}, {34, 13},
                                      {36, 14}, {39, 15}, {41, 16}, {44, 17}, {46, 18}, {49, 20}, {51, 21},
                                      {54, 22}, {56, 23}, {59, 24}, {61, 25}, {64, 26}, {66, 27}, {69, 28},
                                      {71, 29}, {74, 30}, {76, 31}, {79, 32}};

struct KingDangerTable {
  std::int32_t values[KingDangerSize];
  constexpr KingDangerTable() : values() {
    int band = 0;
    const int bands = int(sizeof(kingDangerBands) / sizeof(kingDangerBands[0]));
    for (int i = 0; i < KingDangerSize; ++i) {
      while (band + 1 < bands && kingDangerBands[band + 1][0] <= i) ++band;
      values[i] = kingDangerBands[band][1];
    }
  }
};

constexpr KingDangerTable kingDangerTable;

// Pawn structure
constexpr int PassedRankBonus = 8;
constexpr int SupportedPassedRankBonus = 12;
constexpr int FreePathBonus = 4;  // per square from the pawn to its promotion square
constexpr int UnsupportedPenalty = 4;
constexpr int WeakPenalty = 12;
constexpr int AttackedWeakPenalty = 20;
constexpr int CentreWeakPenalty = 8;
constexpr Square CentreWeakFirst = 25;  // d2
constexpr Square CentreWeakLast = 38;   // e7
// Centre control
constexpr int CentreControlWeight = 2;
// King safety
constexpr int KingSafetyMaterial = 1601;  // attacker's material for the king terms to count
constexpr int KingScaleBase = 1200;
constexpr int KingScaleStep = 200;
constexpr int WingShieldWeight = 3;  // king on the a/b or g/h files
constexpr int WingNoPawnPenalty = 6;
constexpr int WingBase = 12;
constexpr int WingCentreDivisor = 4;
constexpr int BishopFileShieldWeight = 2;  // king on the c or f file
constexpr int BishopFileNoPawnPenalty = 4;
constexpr int BishopFileBase = 8;
constexpr int BishopFileCentreDivisor = 6;
constexpr int BishopFileCentreHalf = 2;

constexpr Bitboard bit(Square s) { return Bitboard{1} << s; }
constexpr Square at(char file, int rank) { return squareOf(file - 'a', rank - 1); }

constexpr Bitboard CentreSquares = 0x00003C3C3C3C0000ULL;  // c3-f6
constexpr Bitboard InnerCentre = bit(at('d', 4)) | bit(at('d', 5)) | bit(at('e', 4)) | bit(at('e', 5));

constexpr Bitboard WhiteQueenSideShield =
    bit(at('a', 2)) | bit(at('a', 3)) | bit(at('b', 2)) | bit(at('b', 3)) | bit(at('c', 2)) | bit(at('c', 4));
constexpr Bitboard WhiteKingSideShield =
    bit(at('f', 2)) | bit(at('f', 4)) | bit(at('g', 2)) | bit(at('g', 3)) | bit(at('h', 2)) | bit(at('h', 3));
constexpr Bitboard BlackQueenSideShield =
    bit(at('a', 6)) | bit(at('a', 7)) | bit(at('b', 6)) | bit(at('b', 7)) | bit(at('c', 5)) | bit(at('c', 7));
constexpr Bitboard BlackKingSideShield =
    bit(at('f', 5)) | bit(at('f', 7)) | bit(at('g', 6)) | bit(at('g', 7)) | bit(at('h', 6)) | bit(at('h', 7));
constexpr Bitboard WhiteBFilePawns = bit(at('b', 2)) | bit(at('b', 3));
constexpr Bitboard WhiteGFilePawns = bit(at('g', 2)) | bit(at('g', 3));
constexpr Bitboard BlackBFilePawns = bit(at('b', 6)) | bit(at('b', 7));
constexpr Bitboard BlackGFilePawns = bit(at('g', 6)) | bit(at('g', 7));

bool inCentreWeakRange(Square s) { return s >= CentreWeakFirst && s <= CentreWeakLast; }

// Whole-board forms of the pawn masks of bitboard.h (file = byte, rank =
// bit within it): shifting by 8 changes the file, by 1 the rank, and a
// rank step must not carry into the next file.
constexpr Bitboard NotRank1 = ~0x0101010101010101ULL;
constexpr Bitboard NotRank8 = ~0x8080808080808080ULL;

// The squares whose besideBelowMask (files f-1 and f+1, ranks r and r-1)
// holds one of `pawns`, and those whose besideAboveMask (ranks r and r+1) does.
constexpr Bitboard besideBelow(Bitboard pawns) {
  const Bitboard up = (pawns & NotRank8) << 1;
  return pawns << 8 | pawns >> 8 | up << 8 | up >> 8;
}
constexpr Bitboard besideAbove(Bitboard pawns) {
  const Bitboard down = (pawns & NotRank1) >> 1;
  return pawns << 8 | pawns >> 8 | down << 8 | down >> 8;
}
// The squares below (above) a piece of `pieces` on its own file.
// (Filled in three doubling steps, each kept inside its file's byte.)
constexpr Bitboard belowOnFile(Bitboard pieces) {
  Bitboard fill = pieces;
  fill |= (fill >> 1) & 0x7F7F7F7F7F7F7F7FULL;
  fill |= (fill >> 2) & 0x3F3F3F3F3F3F3F3FULL;
  fill |= (fill >> 4) & 0x0F0F0F0F0F0F0F0FULL;
  return (fill >> 1) & 0x7F7F7F7F7F7F7F7FULL;
}
constexpr Bitboard aboveOnFile(Bitboard pieces) {
  Bitboard fill = pieces;
  fill |= (fill << 1) & 0xFEFEFEFEFEFEFEFEULL;
  fill |= (fill << 2) & 0xFCFCFCFCFCFCFCFCULL;
  fill |= (fill << 4) & 0xF0F0F0F0F0F0F0F0ULL;
  return (fill << 1) & 0xFEFEFEFEFEFEFEFEULL;
}
static_assert(belowOnFile(0x0000000000000080ULL) == 0x7FULL &&
              belowOnFile(0x0100000000000010ULL) == 0x0FULL &&
              aboveOnFile(0x0000000000000001ULL) == 0xFEULL &&
              aboveOnFile(0x0000000000000808ULL) == 0xF0F0ULL);
// A set of squares spread onto the files beside it: fed with the squares
// below (above) the enemy pawns, it gives every square whose passed mask
// holds an enemy pawn.
constexpr Bitboard frontSpans(Bitboard span) { return span | span << 8 | span >> 8; }
// The squares on the files beside those of `squares`, on the same ranks.
constexpr Bitboard besideFiles(Bitboard squares) { return squares << 8 | squares >> 8; }

}  // namespace

int pawnScore(const Position& pos) {
  const auto& W = pos.attackCount[White];
  const auto& B = pos.attackCount[Black];
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  const Bitboard whitePawns = pos.pieceBB[Pawn] & pos.colorBB[White];
  const Bitboard blackPawns = pos.pieceBB[Pawn] & pos.colorBB[Black];
  // A supported pawn that is not passed scores nothing: only the others
  // are walked.
  const Bitboard whiteSupported = whitePawns & besideBelow(whitePawns);
  const Bitboard blackSupported = blackPawns & besideAbove(blackPawns);
  const Bitboard whitePassed = whitePawns & ~frontSpans(belowOnFile(blackPawns));
  const Bitboard blackPassed = blackPawns & ~frontSpans(aboveOnFile(whitePawns));
  // A pawn with an own pawn on a neighbouring file below it (above, for
  // black) is never weak, only unsupported.
  const Bitboard whiteBacked = besideFiles(aboveOnFile(whitePawns));
  const Bitboard blackBacked = besideFiles(belowOnFile(blackPawns));
  const Bitboard whiteLoose = whitePawns & NotRank8 & ~whitePassed & ~whiteSupported;
  const Bitboard blackLoose = blackPawns & NotRank1 & ~blackPassed & ~blackSupported;
  int score = 0;

  // Only a faulty set-up puts a pawn on its last rank; it has no square ahead.
  for (Bitboard pawns = whitePawns & NotRank8 & whitePassed; pawns; pawns &= pawns - 1) {
    const Square s = lowestBit(pawns);
    const int r = rankOf(s);
    const Square front = s + 1;
    const bool supported = (whiteSupported >> s) & 1;
    score += (supported ? SupportedPassedRankBonus : PassedRankBonus) * r;
    if (B[s] <= W[s] && B[front] <= W[front] && ((occupied >> front) & 1) == 0)
      score += FreePathBonus * (8 - r);
  }
  const Bitboard whiteFrontTaken = occupied >> 1;  // bit s: the square above s is occupied
  for (Bitboard pawns = whiteLoose; pawns; pawns &= pawns - 1) {
    const Square s = lowestBit(pawns);
    const Square front = s + 1;
    if (((whiteBacked >> s) & 1) == 0 && (((whiteFrontTaken >> s) & 1) || W[front] < B[front])) {
      score -= (B[s] != 0 && W[s] <= B[s]) ? AttackedWeakPenalty : WeakPenalty;
      if (inCentreWeakRange(s)) score -= CentreWeakPenalty;
    } else {
      score -= UnsupportedPenalty;
    }
  }

  for (Bitboard pawns = blackPawns & NotRank1 & blackPassed; pawns; pawns &= pawns - 1) {
    const Square s = lowestBit(pawns);
    const int r = rankOf(s);
    const Square front = s - 1;
    const bool supported = (blackSupported >> s) & 1;
    score -= (supported ? SupportedPassedRankBonus : PassedRankBonus) * (7 - r);
    if (W[s] <= B[s] && W[front] <= B[front] && ((occupied >> front) & 1) == 0)
      score -= FreePathBonus * (r + 1);
  }
  const Bitboard blackFrontTaken = occupied << 1;  // bit s: the square below s is occupied
  for (Bitboard pawns = blackLoose; pawns; pawns &= pawns - 1) {
    const Square s = lowestBit(pawns);
    const Square front = s - 1;
    if (((blackBacked >> s) & 1) == 0 && (((blackFrontTaken >> s) & 1) || B[front] < W[front])) {
      score += (W[s] != 0 && B[s] <= W[s]) ? AttackedWeakPenalty : WeakPenalty;
      if (inCentreWeakRange(s)) score += CentreWeakPenalty;
    } else {
      score += UnsupportedPenalty;
    }
  }
  return score;
}

namespace {

// Sums of counters that lie side by side within files: four (or two)
// neighbouring 16-bit counters are read as one word, the files' words are
// added lane by lane, and one multiplication adds the lanes (every sum
// stays far below 2^16, so no lane carries into the next).
inline std::uint64_t fourCounters(const std::uint16_t* first) {
  std::uint64_t word;
  std::memcpy(&word, first, sizeof word);
  return word;
}
inline int laneSum(std::uint64_t lanes) { return static_cast<int>((lanes * 0x0001000100010001ULL) >> 48); }

// The counts on c3-f6, those on d4, d5, e4, e5 counted twice.
int centreControl(const std::uint16_t counts[64]) {
  static_assert(CentreSquares == 0x00003C3C3C3C0000ULL && InnerCentre == 0x0000001818000000ULL &&
                CentreControlWeight == 2);
  constexpr int C3 = squareOf(2, 2), D3 = squareOf(3, 2), E3 = squareOf(4, 2), F3 = squareOf(5, 2);
  const std::uint64_t d = fourCounters(counts + D3), e = fourCounters(counts + E3);
  const int centre = laneSum(fourCounters(counts + C3) + d + e + fourCounters(counts + F3));
  // d4, d5, e4, e5: the middle two lanes of the d and e words.
  const int inner = laneSum(((d + e) >> 16) & 0xFFFFFFFFULL);
  return centre + inner;
}

// The counts summed over ranks 1-4 (lower) or 5-8 (upper) of the three
// files from `file` on: three files' words of four counters.
int zoneAttackSum(const std::uint16_t counts[64], int file, bool upper) {
  const std::uint16_t* first = counts + 8 * file + (upper ? 4 : 0);
  return laneSum(fourCounters(first) + fourCounters(first + 8) + fourCounters(first + 16));
}

// Safety of the white king (negative is bad for white); `enemyCentre` is Fb.
int whiteKingSafety(const Position& pos, int enemyCentre) {
  const auto& B = pos.attackCount[Black];
  const Bitboard pawns = pos.pieceBB[Pawn] & pos.colorBB[White];
  const int file = fileOf(pos.kingSquare[White]);
  if (file == 3 || file == 4) return -kingDanger(enemyCentre);
  const bool queenSide = file <= 2;
  const int n = popCount(pawns & (queenSide ? WhiteQueenSideShield : WhiteKingSideShield));
  const bool knightPawnGone = (pawns & (queenSide ? WhiteBFilePawns : WhiteGFilePawns)) == 0;
  if (file == 2 || file == 5) {
    const int zoneAttacks = zoneAttackSum(B, file - 1, false);
    return BishopFileShieldWeight * n - (knightPawnGone ? BishopFileNoPawnPenalty : 0) -
           kingDanger(zoneAttacks + enemyCentre / BishopFileCentreDivisor) -
           kingDanger(enemyCentre / BishopFileCentreHalf) - BishopFileBase;
  }
  const int zoneAttacks = zoneAttackSum(B, queenSide ? 0 : 5, false);
  return WingShieldWeight * n - (knightPawnGone ? WingNoPawnPenalty : 0) -
         kingDanger(zoneAttacks + enemyCentre / WingCentreDivisor) - WingBase;
}

// Danger to the black king (positive is good for white); `enemyCentre` is Fw.
int blackKingDanger(const Position& pos, int enemyCentre) {
  const auto& W = pos.attackCount[White];
  const Bitboard pawns = pos.pieceBB[Pawn] & pos.colorBB[Black];
  const int file = fileOf(pos.kingSquare[Black]);
  if (file == 3 || file == 4) return kingDanger(enemyCentre);
  const bool queenSide = file <= 2;
  const int n = popCount(pawns & (queenSide ? BlackQueenSideShield : BlackKingSideShield));
  const bool knightPawnGone = (pawns & (queenSide ? BlackBFilePawns : BlackGFilePawns)) == 0;
  if (file == 2 || file == 5) {
    const int zoneAttacks = zoneAttackSum(W, file - 1, true);
    return kingDanger(zoneAttacks + enemyCentre / BishopFileCentreDivisor) +
           kingDanger(enemyCentre / BishopFileCentreHalf) + (knightPawnGone ? BishopFileNoPawnPenalty : 0) -
           BishopFileShieldWeight * n + BishopFileBase;
  }
  const int zoneAttacks = zoneAttackSum(W, queenSide ? 0 : 5, true);
  return kingDanger(zoneAttacks + enemyCentre / WingCentreDivisor) +
         (knightPawnGone ? WingNoPawnPenalty : 0) - WingShieldWeight * n + WingBase;
}

}  // namespace

int kingDanger(int index) {
  return kingDangerTable.values[index < 0 ? 0 : index >= KingDangerSize ? KingDangerSize - 1 : index];
}

int eval(const Position& pos) {
  const int whiteMaterial = pos.material[White];
  const int blackMaterial = pos.material[Black];
  const int whiteCentre = centreControl(pos.attackCount[White]);
  const int blackCentre = centreControl(pos.attackCount[Black]);
  const int whiteKing = blackMaterial >= KingSafetyMaterial ? whiteKingSafety(pos, blackCentre) : 0;
  const int blackKing = whiteMaterial >= KingSafetyMaterial ? blackKingDanger(pos, whiteCentre) : 0;

  const int score = (whiteMaterial - blackMaterial) + pos.pstScore + pawnScore(pos) +
                    CentreControlWeight * (whiteCentre - blackCentre) +
                    whiteKing * ((blackMaterial - KingScaleBase) / KingScaleStep) +
                    blackKing * ((whiteMaterial - KingScaleBase) / KingScaleStep);
  return pos.sideToMove == White ? score : -score;
}
