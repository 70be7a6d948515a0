// Attack tables and bitboard helpers.
//
// Sliding attacks are pure table lookup over rotated bitboards: besides the
// normal occupancy (each file one byte) the Position carries the occupancy
// transposed (each rank one byte) and in two packed diagonal layouts (each
// diagonal a run of consecutive bits), so the occupancy of any line through
// a square is an 8-bit index into a [64][256] table. initBitboards fills all
// tables once before any position is set up; afterwards they are read-only.
#pragma once

#include <bit>

#include "position.h"

// ---- Basic tables ------------------------------------------------------------

extern Bitboard squareMask[64];
extern Bitboard kingAttacks[64];
extern Bitboard knightAttacks[64];
extern Bitboard pawnAttacks[2][64];  // diagonally forward squares of a pawn of that colour
extern Bitboard orthoNeighbours[64];
extern Bitboard diagNeighbours[64];

// ---- Rotated occupancy ---------------------------------------------------------

// Bit of each square in occupiedRanks, occupiedDiagA and occupiedDiagB.
extern Bitboard rankLayoutMask[64];
extern Bitboard diagALayoutMask[64];
extern Bitboard diagBLayoutMask[64];
// Bit of the square in each packed diagonal layout, and the first bit of
// the diagonal's run.
extern int diagABit[64];
extern int diagBBit[64];
extern int diagAShift[64];
extern int diagBShift[64];

// ---- Line attack tables, [square][8-bit occupancy of the line] ---------------

extern Bitboard fileAttacks[64][256];
extern Bitboard rankAttacks[64][256];
extern Bitboard diagAAttacks[64][256];  // a1-h8 direction
extern Bitboard diagBAttacks[64][256];  // a8-h1 direction

// The squares a rook (straightRays) or a bishop (diagonalRays) on s reaches
// on an empty board: a small table that tells whether a slider can bear on
// s at all before the line tables are looked up.
extern Bitboard straightRays[64];
extern Bitboard diagonalRays[64];

// ---- Square relations, [a][b] ---------------------------------------------------

// 2 for a shared file or rank, 4 for a shared diagonal, 0 otherwise (and a = b).
extern int lineType[64][64];
// Squares on the ray from a through b strictly beyond b, to the edge.
extern Bitboard beyond[64][64];
// Aligned: squares strictly between a and b, plus b; a knight's move: just b.
extern Bitboard pathTo[64][64];

// ---- Pawn-structure masks for a pawn on file f, rank r -------------------------

extern Bitboard passedMaskWhite[64];    // files f-1..f+1, ranks above r
extern Bitboard passedMaskBlack[64];    // files f-1..f+1, ranks below r
extern Bitboard besideBelowMask[64];    // files f-1, f+1, ranks r and r-1
extern Bitboard besideAboveMask[64];    // files f-1, f+1, ranks r and r+1
extern Bitboard adjacentBelowMask[64];  // files f-1, f+1, all ranks below r
extern Bitboard adjacentAboveMask[64];  // files f-1, f+1, all ranks above r

// ---- Set-up --------------------------------------------------------------------

// Fills every table above; repeated calls are harmless.
void initBitboards();

// ---- Queries -------------------------------------------------------------------

// For an empty square s, the squares colour c's sliders reach through s:
// the continuation beyond s of every rook/queen (file, rank) and
// bishop/queen (diagonal) line of c that attacks s.
Bitboard blockedAttacks(const Position& pos, Color c, Square s);

// Bit of square s in occupiedRanks.
constexpr int whichFileRankSwap(Square s) { return (s & 7) * 8 + (s >> 3); }

// Index of the least significant set bit; bb must not be empty.
inline int lowestBit(Bitboard bb) { return std::countr_zero(bb); }
// Without the processor's own instruction (the portable build) the
// library's popcount is a call; the usual bit-parallel sum is inline.
inline int popCount(Bitboard bb) {
#if defined(__POPCNT__)
  return std::popcount(bb);
#else
  bb -= (bb >> 1) & 0x5555555555555555ULL;
  bb = (bb & 0x3333333333333333ULL) + ((bb >> 2) & 0x3333333333333333ULL);
  bb = (bb + (bb >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((bb * 0x0101010101010101ULL) >> 56);
#endif
}

inline Bitboard occupiedSquares(const Position& pos) { return pos.colorBB[White] | pos.colorBB[Black]; }

inline Bitboard fileAttacksFrom(const Position& pos, Square s) {
  return fileAttacks[s][(occupiedSquares(pos) >> (s & 0x38)) & 0xFF];
}
inline Bitboard rankAttacksFrom(const Position& pos, Square s) {
  return rankAttacks[s][(pos.occupiedRanks >> ((s & 7) * 8)) & 0xFF];
}
inline Bitboard diagAAttacksFrom(const Position& pos, Square s) {
  return diagAAttacks[s][(pos.occupiedDiagA >> diagAShift[s]) & 0xFF];
}
inline Bitboard diagBAttacksFrom(const Position& pos, Square s) {
  return diagBAttacks[s][(pos.occupiedDiagB >> diagBShift[s]) & 0xFF];
}
inline Bitboard rookAttacksFrom(const Position& pos, Square s) {
  return fileAttacksFrom(pos, s) | rankAttacksFrom(pos, s);
}
inline Bitboard bishopAttacksFrom(const Position& pos, Square s) {
  return diagAAttacksFrom(pos, s) | diagBAttacksFrom(pos, s);
}

// Attack set of a piece of type 2..6 on s in the current occupancy; pawns
// are not served here (use pawnAttacks).
inline Bitboard attacksFrom(const Position& pos, PieceType type, Square s) {
  switch (type) {
    case Rook: return rookAttacksFrom(pos, s);
    case Knight: return knightAttacks[s];
    case Bishop: return bishopAttacksFrom(pos, s);
    case Queen: return rookAttacksFrom(pos, s) | bishopAttacksFrom(pos, s);
    case King: return kingAttacks[s];
    default: return 0;
  }
}

// Every piece of both colours except the kings that attacks s.
inline Bitboard attacksTo(const Position& pos, Square s) {
  const Bitboard queens = pos.pieceBB[Queen];
  return (knightAttacks[s] & pos.pieceBB[Knight]) |
         (pawnAttacks[White][s] & pos.pieceBB[Pawn] & pos.colorBB[Black]) |
         (pawnAttacks[Black][s] & pos.pieceBB[Pawn] & pos.colorBB[White]) |
         (bishopAttacksFrom(pos, s) & (pos.pieceBB[Bishop] | queens)) |
         (rookAttacksFrom(pos, s) & (pos.pieceBB[Rook] | queens));
}

// Take a piece's bits out of (or put them into) colorBB, pieceBB and the
// rotated boards, leaving board and everything else alone.
inline void removeFromBitboards(Position& pos, Color c, PieceType type, Square s) {
  const Bitboard keep = ~squareMask[s];
  pos.colorBB[c] &= keep;
  pos.pieceBB[type] &= keep;
  pos.occupiedRanks &= ~rankLayoutMask[s];
  pos.occupiedDiagA &= ~diagALayoutMask[s];
  pos.occupiedDiagB &= ~diagBLayoutMask[s];
}
inline void addToBitboards(Position& pos, Color c, PieceType type, Square s) {
  const Bitboard bit = squareMask[s];
  pos.colorBB[c] |= bit;
  pos.pieceBB[type] |= bit;
  pos.occupiedRanks |= rankLayoutMask[s];
  pos.occupiedDiagA |= diagALayoutMask[s];
  pos.occupiedDiagB |= diagBLayoutMask[s];
}
