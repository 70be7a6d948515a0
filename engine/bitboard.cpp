/*
 * Precomputes the attack, ray, square-relation and pawn-structure tables, and answers one query
 * from them: how far sliders reach through an empty square. Each line of the board becomes a list
 * of squares in which a square's place is its occupancy bit, and one filler turns such lists into
 * lookup entries for files, ranks and both diagonal directions. The tables are globals filled
 * during static initialisation. Some are derived from others, so the order of the builders in
 * initBitboards matters.
 */
#include "bitboard.h"

#include <cstdlib>
#include <initializer_list>

Bitboard squareMask[64];
Bitboard kingAttacks[64];
Bitboard knightAttacks[64];
Bitboard pawnAttacks[2][64];
Bitboard orthoNeighbours[64];
Bitboard diagNeighbours[64];

Bitboard rankLayoutMask[64];
Bitboard diagALayoutMask[64];
Bitboard diagBLayoutMask[64];
int diagABit[64];
int diagBBit[64];
int diagAShift[64];
int diagBShift[64];

Bitboard fileAttacks[64][256];
Bitboard rankAttacks[64][256];
Bitboard diagAAttacks[64][256];
Bitboard diagBAttacks[64][256];
Bitboard straightRays[64];
Bitboard diagonalRays[64];

int lineType[64][64];
Bitboard beyond[64][64];
Bitboard pathTo[64][64];

Bitboard passedMaskWhite[64];
Bitboard passedMaskBlack[64];
Bitboard besideBelowMask[64];
Bitboard besideAboveMask[64];
Bitboard adjacentBelowMask[64];
Bitboard adjacentAboveMask[64];

namespace {

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Gives an empty set for a square off the board, so callers can step over an edge without a test
// of their own; the check also keeps the shift count below 64.
Bitboard bitAt(int file, int rank) { return onBoard(file, rank) ? Bitboard{1} << squareOf(file, rank) : 0; }

// The squares of one line in the order of its occupancy index bits.
struct Line {
  int squares[8];
  int length;
};

// Fills table[s][i] for every square s of the line: i bit j says whether
// the line's j-th square is occupied.
void fillLineTable(Bitboard table[64][256], const Line& line) {
  // Bit k of i, the square's own, is never tested, so the entry is the same whether or not s is
  // occupied. Bits from line.length up are ignored too, which lets a short diagonal be indexed
  // with a full byte that also holds bits of neighbouring runs.
  for (int k = 0; k < line.length; ++k) {
    const int s = line.squares[k];
    for (int i = 0; i < 256; ++i) {
      Bitboard attacks = 0;
      // The first occupied square is added before the break, whatever its colour, so captures and
      // defended pieces are both in the set. For a3 on the a-file (k = 2) with i = 0x20, this loop
      // gives a4, a5 and a6, the next one a2 and a1.
      for (int j = k + 1; j < line.length; ++j) {
        attacks |= Bitboard{1} << line.squares[j];
        if (i & (1 << j)) break;
      }
      for (int j = k - 1; j >= 0; --j) {
        attacks |= Bitboard{1} << line.squares[j];
        if (i & (1 << j)) break;
      }
      table[s][i] = attacks;
    }
  }
}

// Packed diagonal layouts: the diagonals (keyed by file - rank for layout
// A, file + rank for layout B) in the order of their runs; within a run the
// squares go up the board from the lowest rank.
constexpr int diagAOrder[15] = {7, 6, 5, -4, 4, 3, 2, 1, 0, -1, -2, -3, -5, -6, -7};
constexpr int diagBOrder[15] = {0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14};

// Bits, shifts, masks and attack entries come from the same walk over the order array, so they
// agree as long as each diagonal's key stands there exactly once. In layout A the runs before key
// 0 take 32 bits, so the a1-h8 diagonal has shift 32 and d4 has bit 35.
void buildDiagonalLayout(bool layoutA, int bitOf[64], int shiftOf[64], Bitboard maskOf[64],
                         Bitboard table[64][256]) {
  int nextBit = 0;
  for (int key : layoutA ? diagAOrder : diagBOrder) {
    Line line{};
    for (int rank = 0; rank < 8; ++rank) {
      const int file = layoutA ? key + rank : key - rank;
      if (onBoard(file, rank)) line.squares[line.length++] = squareOf(file, rank);
    }
    for (int j = 0; j < line.length; ++j) {
      const int s = line.squares[j];
      bitOf[s] = nextBit + j;
      shiftOf[s] = nextBit;
      maskOf[s] = Bitboard{1} << (nextBit + j);
    }
    nextBit += line.length;
    fillLineTable(table, line);
  }
}

void buildBasicTables() {
  constexpr int kingSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  constexpr int knightSteps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
  for (int s = 0; s < 64; ++s) {
    const int f = fileOf(s), r = rankOf(s);
    squareMask[s] = Bitboard{1} << s;
    // Rank times eight plus file: e4 is square 35 and gets bit 28.
    rankLayoutMask[s] = Bitboard{1} << whichFileRankSwap(s);
    kingAttacks[s] = knightAttacks[s] = 0;
    for (const auto& step : kingSteps) kingAttacks[s] |= bitAt(f + step[0], r + step[1]);
    for (const auto& step : knightSteps) knightAttacks[s] |= bitAt(f + step[0], r + step[1]);
    pawnAttacks[White][s] = bitAt(f - 1, r + 1) | bitAt(f + 1, r + 1);
    pawnAttacks[Black][s] = bitAt(f - 1, r - 1) | bitAt(f + 1, r - 1);
    orthoNeighbours[s] = bitAt(f - 1, r) | bitAt(f + 1, r) | bitAt(f, r - 1) | bitAt(f, r + 1);
    diagNeighbours[s] = bitAt(f - 1, r - 1) | bitAt(f - 1, r + 1) | bitAt(f + 1, r - 1) | bitAt(f + 1, r + 1);
  }
}

// The bit orders must match the bytes that fileAttacksFrom and rankAttacksFrom cut out of the two
// occupancies.
void buildOrthogonalTables() {
  for (int n = 0; n < 8; ++n) {
    Line file{}, rank{};
    for (int j = 0; j < 8; ++j) {
      file.squares[j] = squareOf(n, j);  // index bit j = rank j
      rank.squares[j] = squareOf(j, n);  // index bit j = file j
    }
    file.length = rank.length = 8;
    fillLineTable(fileAttacks, file);
    fillLineTable(rankAttacks, rank);
  }
}

int sign(int v) { return (v > 0) - (v < 0); }

void buildRelationTables() {
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const int df = fileOf(b) - fileOf(a), dr = rankOf(b) - rankOf(a);
      lineType[a][b] = 0;
      beyond[a][b] = pathTo[a][b] = 0;
      // With a equal to b both steps would be zero, and the loop that fills beyond would never
      // leave the board.
      if (a == b) continue;
      const bool straight = df == 0 || dr == 0;
      const bool diagonal = std::abs(df) == std::abs(dr);
      if (straight || diagonal) {
        lineType[a][b] = straight ? 2 : 4;
        const int stepF = sign(df), stepR = sign(dr);
        // No edge test is needed, since aligned squares guarantee that the walk meets b. From a1
        // to a3, pathTo gets a2 and a3, and beyond gets a4 to a8.
        for (int f = fileOf(a) + stepF, r = rankOf(a) + stepR;; f += stepF, r += stepR) {
          pathTo[a][b] |= bitAt(f, r);
          if (squareOf(f, r) == b) break;
        }
        for (int f = fileOf(b) + stepF, r = rankOf(b) + stepR; onBoard(f, r); f += stepF, r += stepR)
          beyond[a][b] |= bitAt(f, r);
      } else if (knightAttacks[a] & squareMask[b]) {
        pathTo[a][b] = squareMask[b];
      }
    }
  }
}

void buildPawnMasks() {
  for (int s = 0; s < 64; ++s) {
    const int f = fileOf(s), r = rankOf(s);
    // The masks are built up by OR, so they are cleared first to keep a repeated call correct.
    passedMaskWhite[s] = passedMaskBlack[s] = 0;
    besideBelowMask[s] = besideAboveMask[s] = 0;
    adjacentBelowMask[s] = adjacentAboveMask[s] = 0;
    for (int side : {f - 1, f + 1}) {
      besideBelowMask[s] |= bitAt(side, r) | bitAt(side, r - 1);
      besideAboveMask[s] |= bitAt(side, r) | bitAt(side, r + 1);
      for (int rank = 0; rank < r; ++rank) adjacentBelowMask[s] |= bitAt(side, rank);
      for (int rank = r + 1; rank < 8; ++rank) adjacentAboveMask[s] |= bitAt(side, rank);
    }
    // For e4 (f = 4, r = 3) the white mask is d5 to f8, twelve squares; for a4 the missing file
    // adds nothing and eight remain.
    for (int file = f - 1; file <= f + 1; ++file) {
      for (int rank = r + 1; rank < 8; ++rank) passedMaskWhite[s] |= bitAt(file, rank);
      for (int rank = 0; rank < r; ++rank) passedMaskBlack[s] |= bitAt(file, rank);
    }
  }
}

// Engine, tools and tests all get the tables before main runs.
[[maybe_unused]] const bool tablesReady = (initBitboards(), true);

}  // namespace

void initBitboards() {
  buildBasicTables();
  buildOrthogonalTables();
  buildDiagonalLayout(true, diagABit, diagAShift, diagALayoutMask, diagAAttacks);
  buildDiagonalLayout(false, diagBBit, diagBShift, diagBLayoutMask, diagBAttacks);
  for (int s = 0; s < 64; ++s) {
    // Index 0 stands for an empty line, so the line tables must be filled by now.
    straightRays[s] = fileAttacks[s][0] | rankAttacks[s][0];
    diagonalRays[s] = diagAAttacks[s][0] | diagBAttacks[s][0];
  }
  // Reads knightAttacks and squareMask, so it must follow buildBasicTables.
  buildRelationTables();
  buildPawnMasks();
}

Bitboard blockedAttacks(const Position& pos, Color c, Square s) {
  const Bitboard own = pos.colorBB[c];
  const Bitboard straightSliders = own & (pos.pieceBB[Rook] | pos.pieceBB[Queen]);
  const Bitboard diagonalSliders = own & (pos.pieceBB[Bishop] | pos.pieceBB[Queen]);
  Bitboard reached = 0;
  // Along each line the slider's continuation through s is s's own attack
  // set on that line, on the far side from the slider.
  auto extend = [&](Bitboard lineFromS, Bitboard sliders) {
    // lineFromS ends on its first blockers, so the sliders in it are those that see s. With a rook
    // on a1, s = a4 and a piece on a7, beyond gives a5 to a8 and the intersection cuts it to a5,
    // a6 and a7. Two sliders facing each other across s each add the other's side.
    for (Bitboard attackers = lineFromS & sliders; attackers; attackers &= attackers - 1)
      reached |= lineFromS & beyond[lowestBit(attackers)][s];
  };
  if (straightSliders) {
    extend(fileAttacksFrom(pos, s), straightSliders);
    extend(rankAttacksFrom(pos, s), straightSliders);
  }
  if (diagonalSliders) {
    extend(diagAAttacksFrom(pos, s), diagonalSliders);
    extend(diagBAttacksFrom(pos, s), diagonalSliders);
  }
  return reached;
}
