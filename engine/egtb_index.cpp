#include "egtb_index.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int NoPair = -1;

// Per ordered pair of king squares (first king, second king): the symmetry
// that makes the pair canonical and the canonical pair's number.
struct KingPairEntry {
  std::int16_t index;
  std::uint8_t transform;
};

KingPairEntry pawnlessPairs[64][64];
KingPairEntry pawnPairs[64][64];
// The canonical king squares of each pair number, for decoding.
std::uint8_t pawnlessPairSquares[TbPawnlessKingPairs][2];
std::uint8_t pawnPairSquares[TbPawnKingPairs][2];

// Pawn squares a2..h7 numbered 0..47, and back.
int pawnNumber[64];
int pawnSquare[TbPawnSquares];
// Combinatorial number system: choose2[n] = n(n-1)/2, choose3[n] = n(n-1)(n-2)/6.
std::uint32_t choose2[65];
std::uint32_t choose3[65];
bool enumerationsReady = false;

constexpr int fileOfTb(int sq) { return sq & 7; }
constexpr int rankOfTb(int sq) { return sq >> 3; }

// Symmetry t: bit 0 mirrors the files, bit 1 the ranks, bit 2 transposes
// (applied after the mirrors).
constexpr int applyTransform(int t, int sq) {
  if (t & 1) sq ^= 7;
  if (t & 2) sq ^= 56;
  if (t & 4) sq = (sq & 7) << 3 | sq >> 3;
  return sq;
}

bool kingsApart(int a, int b) {
  const int df = fileOfTb(a) - fileOfTb(b);
  const int dr = rankOfTb(a) - rankOfTb(b);
  return std::max(df < 0 ? -df : df, dr < 0 ? -dr : dr) > 1;
}

bool inTriangle(int sq) { return fileOfTb(sq) <= 3 && rankOfTb(sq) <= fileOfTb(sq); }

void buildPawnlessPairs() {
  int next = 0;
  for (int wk = 0; wk < 64; ++wk) {
    for (int bk = 0; bk < 64; ++bk) {
      pawnlessPairs[wk][bk] = {NoPair, 0};
      if (!inTriangle(wk) || !kingsApart(wk, bk)) continue;
      if (fileOfTb(wk) == rankOfTb(wk) && rankOfTb(bk) > fileOfTb(bk)) continue;
      pawnlessPairSquares[next][0] = static_cast<std::uint8_t>(wk);
      pawnlessPairSquares[next][1] = static_cast<std::uint8_t>(bk);
      pawnlessPairs[wk][bk].index = static_cast<std::int16_t>(next++);
    }
  }
  // Every other pair takes the first symmetry that makes it canonical.
  for (int wk = 0; wk < 64; ++wk) {
    for (int bk = 0; bk < 64; ++bk) {
      if (!kingsApart(wk, bk)) continue;
      for (int t = 0; t < 8; ++t) {
        const KingPairEntry& canonical = pawnlessPairs[applyTransform(t, wk)][applyTransform(t, bk)];
        if (canonical.index != NoPair && canonical.transform == 0) {
          pawnlessPairs[wk][bk].index = canonical.index;
          pawnlessPairs[wk][bk].transform = static_cast<std::uint8_t>(t);
          break;
        }
      }
    }
  }
}

void buildPawnPairs() {
  int next = 0;
  for (int wk = 0; wk < 64; ++wk) {
    for (int bk = 0; bk < 64; ++bk) {
      pawnPairs[wk][bk] = {NoPair, 0};
      if (fileOfTb(wk) > 3 || !kingsApart(wk, bk)) continue;
      pawnPairSquares[next][0] = static_cast<std::uint8_t>(wk);
      pawnPairSquares[next][1] = static_cast<std::uint8_t>(bk);
      pawnPairs[wk][bk].index = static_cast<std::int16_t>(next++);
    }
  }
  for (int wk = 0; wk < 64; ++wk) {
    for (int bk = 0; bk < 64; ++bk) {
      if (fileOfTb(wk) > 3 && kingsApart(wk, bk)) {
        pawnPairs[wk][bk].index = pawnPairs[wk ^ 7][bk ^ 7].index;
        pawnPairs[wk][bk].transform = 1;
      }
    }
  }
}

// Number of a group of c squares (ascending, already numbered 0..n-1).
std::uint32_t groupNumber(const int* sq, int c) {
  switch (c) {
    case 1: return static_cast<std::uint32_t>(sq[0]);
    case 2: return choose2[sq[1]] + static_cast<std::uint32_t>(sq[0]);
    default: return choose3[sq[2]] + choose2[sq[1]] + static_cast<std::uint32_t>(sq[0]);
  }
}

// Inverse of groupNumber: the largest square first.
void groupSquares(std::uint32_t number, int c, int n, int* sq) {
  if (c == 3) {
    int top = n - 1;
    while (choose3[top] > number) --top;
    sq[2] = top;
    number -= choose3[top];
  }
  if (c >= 2) {
    int top = n - 1;
    while (choose2[top] > number) --top;
    sq[1] = top;
    number -= choose2[top];
  }
  sq[0] = static_cast<int>(number);
}

}  // namespace

void VInitSingle() {
  int next = 0;
  for (int sq = 0; sq < 64; ++sq) {
    const int rank = rankOfTb(sq);
    pawnNumber[sq] = rank >= 1 && rank <= 6 ? next : -1;
    if (pawnNumber[sq] >= 0) pawnSquare[next++] = sq;
  }
}

void VInitPair() {
  for (std::uint32_t n = 0; n <= 64; ++n) choose2[n] = n < 2 ? 0 : n * (n - 1) / 2;
}

void VInitTriple() {
  for (std::uint32_t n = 0; n <= 64; ++n) choose3[n] = n < 3 ? 0 : n * (n - 1) * (n - 2) / 6;
}

void VInitEnumerations() {
  if (enumerationsReady) return;
  VInitSingle();
  VInitPair();
  VInitTriple();
  buildPawnlessPairs();
  buildPawnPairs();
  enumerationsReady = true;
}

namespace {

// The piece digits of the index under symmetry t, after the king pair.
std::uint32_t pieceDigits(const TbLayout& layout, const int* const* lists, int flip, int t,
                          std::uint32_t index) {
  for (int g = 0; g < layout.groupCount; ++g) {
    const TbGroup& group = layout.groups[g];
    const int c = group.count;
    const int* list = lists[group.side] + group.kind * TbSlotsPerType;
    int sq[TbMaxGroup] = {0, 0, 0};
    for (int i = 0; i < c; ++i) {
      sq[i] = applyTransform(t, list[i] ^ flip);
      if (group.kind == TbPawnKind) sq[i] = std::max(pawnNumber[sq[i]], 0);
    }
    // at most three: a sorting network
    if (c >= 2 && sq[0] > sq[1]) std::swap(sq[0], sq[1]);
    if (c == 3) {
      if (sq[1] > sq[2]) std::swap(sq[1], sq[2]);
      if (sq[0] > sq[1]) std::swap(sq[0], sq[1]);
    }
    index = index * group.size + groupNumber(sq, c);
  }
  return index;
}

bool onDiagonal(int sq) { return fileOfTb(sq) == rankOfTb(sq); }

}  // namespace

std::uint32_t tbIndexOf(const TbLayout& layout, const int* first, const int* second, int invert) {
  const int flip = invert ? 56 : 0;
  const int firstKing = first[TbKingSlot] ^ flip;
  const int secondKing = second[TbKingSlot] ^ flip;
  const KingPairEntry& pair =
      layout.pawns ? pawnPairs[firstKing][secondKing] : pawnlessPairs[firstKing][secondKing];
  const std::uint32_t kings = static_cast<std::uint32_t>(pair.index < 0 ? 0 : pair.index);
  const int* const lists[2] = {first, second};
  const std::uint32_t index = pieceDigits(layout, lists, flip, pair.transform, kings);
  // Both kings on the long diagonal: the mirror in that diagonal keeps the
  // kings in place, so the smaller of the two placements is the position's.
  if (!layout.pawns && onDiagonal(applyTransform(pair.transform, firstKing)) &&
      onDiagonal(applyTransform(pair.transform, secondKing)))
    return std::min(index, pieceDigits(layout, lists, flip, pair.transform ^ 4, kings));
  return index;
}

bool tbPositionOf(const TbLayout& layout, std::uint64_t index, int* first, int* second) {
  if (index >= layout.entries) return false;
  const std::uint64_t original = index;
  int* lists[2] = {first, second};
  std::fill(first, first + TbListSize, -1);
  std::fill(second, second + TbListSize, -1);
  std::uint64_t occupied = 0;
  for (int g = layout.groupCount - 1; g >= 0; --g) {
    const TbGroup& group = layout.groups[g];
    const int c = group.count;
    const bool pawns = group.kind == TbPawnKind;
    int sq[TbMaxGroup] = {0, 0, 0};
    groupSquares(static_cast<std::uint32_t>(index % group.size), c, pawns ? TbPawnSquares : 64, sq);
    index /= group.size;
    for (int i = 0; i < c; ++i) {
      const int square = pawns ? pawnSquare[sq[i]] : sq[i];
      if (occupied >> square & 1) return false;
      occupied |= std::uint64_t{1} << square;
      lists[group.side][group.kind * TbSlotsPerType + i] = square;
    }
  }
  const std::uint8_t* kings = layout.pawns ? pawnPairSquares[index] : pawnlessPairSquares[index];
  for (int s = 0; s < 2; ++s) {
    if (occupied >> kings[s] & 1) return false;
    occupied |= std::uint64_t{1} << kings[s];
    lists[s][TbKingSlot] = kings[s];
  }
  // Of two placements mirrored in the long diagonal only one is used.
  if (!layout.pawns && onDiagonal(kings[0]) && onDiagonal(kings[1]))
    return tbIndexOf(layout, first, second, 0) == original;
  return true;
}
