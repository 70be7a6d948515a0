// Index scheme of our tablebase files (docs/tablebases.md describes it).
//
// A table's data for one side to move is an array with one entry per index.
// The index is a mixed-radix number: the king pair first, then one digit per
// group of identical pieces, the first side's groups (pawns, knights,
// bishops, rooks, queens) before the second side's. Symmetry is taken out
// through the king pair: pawnless tables bring the first king into the
// a1-d1-d4 triangle (and the second king onto or below the long diagonal when
// the first stands on it), pawn tables only mirror the first king onto the
// a-d files. Identical pieces form an unordered set, numbered with the
// combinatorial number system over 64 squares (48 for pawns).
//
// Squares here are in tablebase numbering: rank * 8 + file.
#pragma once

#include <cstdint>

// ---- Piece lists ---------------------------------------------------------

// A side's piece list: three slots each for pawns, knights, bishops, rooks
// and queens, in that order, then the king in slot 15.
constexpr int TbListSize = 16;
constexpr int TbKingSlot = 15;
constexpr int TbSlotsPerType = 3;
constexpr int TbPieceKinds = 5;  // pawn, knight, bishop, rook, queen
constexpr int TbPawnKind = 0;

// ---- Enumeration tables (filled by VInitEnumerations) ----------------------

constexpr int TbPawnlessKingPairs = 462;
constexpr int TbPawnKingPairs = 1806;
constexpr int TbPawnSquares = 48;
constexpr int TbMaxGroup = 3;

// Builds the king-pair, single, pair and triple tables. Idempotent.
void VInitEnumerations();
void VInitSingle();
void VInitPair();
void VInitTriple();

// ---- Layouts -------------------------------------------------------------

// One digit of the index: a group of identical pieces and how many
// placements it has.
struct TbGroup {
  std::int8_t side;
  std::int8_t kind;
  std::int8_t count;
  std::uint32_t size;
};

// What a table holds: piece counts per side (first = the side written first
// in the table's name) and kind, the index digits after the king pair in
// order, and the number of entries per side.
struct TbLayout {
  int counts[2][TbPieceKinds];
  bool pawns;
  int groupCount;
  TbGroup groups[2 * TbPieceKinds];
  std::uint64_t entries;
};

// Layout of a table name such as "kqkr"; constant-evaluable so that every
// table's index function carries its layout. A malformed name gives
// entries == 0.
constexpr TbLayout tbLayoutOfName(const char* name) {
  TbLayout layout{};
  int side = -1;
  for (const char* p = name; *p != '\0'; ++p) {
    int kind = -1;
    switch (*p) {
      case 'k': ++side; continue;
      case 'p': kind = 0; break;
      case 'n': kind = 1; break;
      case 'b': kind = 2; break;
      case 'r': kind = 3; break;
      case 'q': kind = 4; break;
      default: return TbLayout{};
    }
    if (side < 0 || side > 1 || layout.counts[side][kind] == TbMaxGroup) return TbLayout{};
    ++layout.counts[side][kind];
  }
  if (side != 1) return TbLayout{};
  layout.pawns = layout.counts[0][0] + layout.counts[1][0] > 0;
  std::uint64_t entries = layout.pawns ? TbPawnKingPairs : TbPawnlessKingPairs;
  for (int s = 0; s < 2; ++s) {
    for (int kind = 0; kind < TbPieceKinds; ++kind) {
      const std::uint64_t n = kind == TbPawnKind ? TbPawnSquares : 64;
      const int c = layout.counts[s][kind];
      if (c == 0) continue;
      const std::uint64_t size = c == 1 ? n : c == 2 ? n * (n - 1) / 2 : n * (n - 1) * (n - 2) / 6;
      layout.groups[layout.groupCount++] = {static_cast<std::int8_t>(s), static_cast<std::int8_t>(kind),
                                            static_cast<std::int8_t>(c), static_cast<std::uint32_t>(size)};
      entries *= size;
    }
  }
  layout.entries = entries;
  return layout;
}

// Index of a position: first/second are the piece lists of the side written
// first in the table's name and of the other side; invert = 1 when the first
// list holds black's pieces (the board is then mirrored top to bottom).
// Lists must hold distinct squares, kings not adjacent.
std::uint32_t tbIndexOf(const TbLayout& layout, const int* first, const int* second, int invert);

// The canonical position of an index (invert 0). Answers false when the
// index names no placement (two pieces on one square, index out of range);
// legality beyond that (checks, side to move) is the caller's concern.
bool tbPositionOf(const TbLayout& layout, std::uint64_t index, int* first, int* second);
