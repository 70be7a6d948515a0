/*
 * Checks the attack tables, square relations, pawn masks and bit helpers that the engine looks up.
 * Line attacks are tested twice: on hand-picked cases, and on random occupancies against walkRays,
 * which steps over the board without any table. Expected sets are written as square names and
 * turned into bitboards by squares and sq. Tests that need pieces fill a Position through
 * occupancy or editBoard, while the others read the tables directly. No test calls an initializer,
 * so the tables must be ready before the first one runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "bitboard.h"
#include "board.h"

namespace {

// Takes a lower-case file letter and a rank digit and checks neither. Squares count up along the
// files, so e4 is 4 * 8 + 3 = 35.
Square sq(const char* name) { return squareOf(name[0] - 'a', name[1] - '1'); }

Bitboard squares(std::initializer_list<const char*> names) {
  Bitboard bb = 0;
  // The one has to be a 64-bit value: shifting a plain int by 32 or more, as the e to h files
  // need, is undefined.
  for (const char* name : names) bb |= Bitboard{1} << sq(name);
  return bb;
}

// A position holding only the given occupancy (colour does not matter for
// the line tables).
std::unique_ptr<Position> occupancy(Bitboard occupied) {
  auto pos = std::make_unique<Position>();
  editBitboards(*pos, occupied, 0);
  return pos;
}

// Slider attacks by walking rays square by square: the independent truth
// the rotated-bitboard tables must agree with.
Bitboard walkRays(Bitboard occupied, Square s, bool straight, bool diagonal) {
  // The third number marks the diagonal directions, so one table serves rook, bishop and queen.
  static const int steps[8][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0},  {-1, 0, 0},
                                  {1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, 1}};
  Bitboard result = 0;
  for (const auto& step : steps) {
    if (step[2] ? !diagonal : !straight) continue;
    // Starts one step away, so the slider's own square is not in the result. File and rank are
    // tested separately; a single square index would run from the top of one file into the next.
    for (int f = fileOf(s) + step[0], r = rankOf(s) + step[1]; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += step[0], r += step[1]) {
      // The square is added before the blocker test, so the first occupied square counts as
      // attacked whatever its colour.
      result |= Bitboard{1} << squareOf(f, r);
      if (occupied & (Bitboard{1} << squareOf(f, r))) break;
    }
  }
  return result;
}

}  // namespace

TEST(LineTables, KnownCases) {
  struct Case {
    const char* what;
    Square from;
    Bitboard occupied;
    int line;  // 0 file, 1 rank, 2 diagonal A, 3 diagonal B
    Bitboard expected;
  };
  // Each expected set runs up to and including the first blocker: from a1 with a4 occupied it is
  // a2, a3, a4. On h1 the layout A diagonal has a single square, so the neighbours g1 and h2 do
  // not matter and the set is empty.
  const Case cases[] = {
      {"a1 file blocked on a4", sq("a1"), squares({"a1", "a4"}), 0, squares({"a2", "a3", "a4"})},
      {"a1 open file", sq("a1"), squares({"a1"}), 0, squares({"a2", "a3", "a4", "a5", "a6", "a7", "a8"})},
      {"d4 diagonal between b2 and f6", sq("d4"), squares({"b2", "d4", "f6"}), 2,
       squares({"b2", "c3", "e5", "f6"})},
      {"e4 rank blocked both ways", sq("e4"), squares({"c4", "e4", "g4", "h4"}), 1,
       squares({"c4", "d4", "f4", "g4"})},
      {"c1 short diagonal B", sq("c1"), squares({"c1"}), 3, squares({"b2", "a3"})},
      {"h1 lone square of layout A", sq("h1"), squares({"g1", "h2"}), 2, 0},
  };
  for (const Case& c : cases) {
    auto pos = occupancy(c.occupied);
    const Bitboard got = c.line == 0   ? fileAttacksFrom(*pos, c.from)
                         : c.line == 1 ? rankAttacksFrom(*pos, c.from)
                         : c.line == 2 ? diagAAttacksFrom(*pos, c.from)
                                       : diagBAttacksFrom(*pos, c.from);
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(LineTables, AgreeWithRayWalkingOnRandomOccupancies) {
  // The fixed seed gives the same occupancies in each run, so a failure can be repeated.
  std::mt19937_64 random(12345);
  for (int trial = 0; trial < 400; ++trial) {
    const Bitboard occupied = random() & random();  // about a quarter of the squares
    auto pos = occupancy(occupied);
    // Goes over empty squares too, so the lookup must not depend on whether the slider's own
    // square is occupied.
    for (Square s = 0; s < 64; ++s) {
      // ASSERT ends the test at the first mismatch; a broken table could otherwise report up to
      // 400 * 64 * 3 = 76800 failures.
      ASSERT_EQ(rookAttacksFrom(*pos, s), walkRays(occupied, s, true, false)) << "rook on " << s;
      ASSERT_EQ(bishopAttacksFrom(*pos, s), walkRays(occupied, s, false, true)) << "bishop on " << s;
      ASSERT_EQ(attacksFrom(*pos, Queen, s), walkRays(occupied, s, true, true)) << "queen on " << s;
    }
  }
}

TEST(LineTables, PackedDiagonalLayouts) {
  struct Case {
    const char* square;
    // The shift is the bit where the square's diagonal starts in the packed word, and bit minus
    // shift is the place on it: d8 in layout A is 9 - 6 = 3, the fourth square of a5, b6, c7, d8.
    // Layout B mirrors A from left to right, so a5 has bits 6 and 18 and h5 has 18 and 6.
    int bitA, shiftA, bitB, shiftB;
  };
  const Case cases[] = {
      {"h1", 0, 0, 32, 32}, {"g1", 1, 1, 25, 25}, {"h2", 2, 1, 40, 40},   {"a5", 6, 6, 18, 14},
      {"d8", 9, 6, 57, 53}, {"a1", 32, 32, 0, 0}, {"h8", 39, 32, 63, 63}, {"a8", 63, 63, 39, 32},
      {"h5", 18, 14, 6, 6}, {"e8", 57, 53, 9, 6},
  };
  for (const Case& c : cases) {
    const Square s = sq(c.square);
    EXPECT_EQ(diagABit[s], c.bitA) << c.square;
    EXPECT_EQ(diagAShift[s], c.shiftA) << c.square;
    EXPECT_EQ(diagBBit[s], c.bitB) << c.square;
    EXPECT_EQ(diagBShift[s], c.shiftB) << c.square;
  }
  // Squares are numbered file * 8 + rank, and the swap gives rank * 8 + file: b1 goes from 8 to 1,
  // and a2 from 1 to 8.
  EXPECT_EQ(whichFileRankSwap(sq("b1")), 1);
  EXPECT_EQ(whichFileRankSwap(sq("a2")), 8);
}

TEST(SquareRelations, Table) {
  // pathTo leaves out the starting square and includes the target, so a piece giving check from
  // the target is covered along with the squares between.
  EXPECT_EQ(pathTo[sq("e1")][sq("e8")], squares({"e2", "e3", "e4", "e5", "e6", "e7", "e8"}));
  // A knight's move has no squares between, so the target alone remains; squares with no such
  // relation, like a1 and d2, give an empty set.
  EXPECT_EQ(pathTo[sq("g1")][sq("f3")], squares({"f3"}));
  EXPECT_EQ(pathTo[sq("a1")][sq("d2")], 0u);
  EXPECT_EQ(pathTo[sq("e4")][sq("e4")], 0u);
  EXPECT_EQ(pathTo[sq("e4")][sq("f5")], squares({"f5"}));
  // beyond continues the line past the second square to the edge and leaves that square out, so it
  // is empty when the second square is in the corner.
  EXPECT_EQ(beyond[sq("a1")][sq("d4")], squares({"e5", "f6", "g7", "h8"}));
  EXPECT_EQ(beyond[sq("a1")][sq("h8")], 0u);
  EXPECT_EQ(beyond[sq("h4")][sq("e4")], squares({"d4", "c4", "b4", "a4"}));
  EXPECT_EQ(beyond[sq("a1")][sq("b3")], 0u);
  // The values seen here are 2 for a shared file or rank, 4 for a shared diagonal and 0 for no
  // line, which includes a square with itself.
  EXPECT_EQ(lineType[sq("e4")][sq("e4")], 0);
  EXPECT_EQ(lineType[sq("e4")][sq("e8")], 2);
  EXPECT_EQ(lineType[sq("a4")][sq("h4")], 2);
  EXPECT_EQ(lineType[sq("c1")][sq("h6")], 4);
  EXPECT_EQ(lineType[sq("g1")][sq("f3")], 0);
}

TEST(BasicTables, EdgesAndPawns) {
  EXPECT_EQ(kingAttacks[sq("a1")], squares({"a2", "b1", "b2"}));
  EXPECT_EQ(knightAttacks[sq("h8")], squares({"g6", "f7"}));
  // A pawn on the edge file has one target; a set made by plain shifting could wrap round to the
  // far side of the board.
  EXPECT_EQ(pawnAttacks[White][sq("a2")], squares({"b3"}));
  EXPECT_EQ(pawnAttacks[Black][sq("e7")], squares({"d6", "f6"}));
  // On its last rank a pawn has nothing ahead, so the entry must be empty and not run off the
  // board.
  EXPECT_EQ(pawnAttacks[White][sq("e8")], 0u);
  EXPECT_EQ(pawnAttacks[Black][sq("e1")], 0u);
  EXPECT_EQ(orthoNeighbours[sq("a1")], squares({"a2", "b1"}));
  EXPECT_EQ(diagNeighbours[sq("e4")], squares({"d3", "d5", "f3", "f5"}));
}

TEST(PawnMasks, Table) {
  EXPECT_EQ(passedMaskWhite[sq("a6")], squares({"a7", "a8", "b7", "b8"}));
  EXPECT_EQ(passedMaskBlack[sq("h3")], squares({"h2", "h1", "g2", "g1"}));
  // The beside masks hold the neighbouring files on the pawn's own rank and one rank further, and
  // no more: d2 is missing here.
  EXPECT_EQ(besideBelowMask[sq("e4")], squares({"d4", "d3", "f4", "f3"}));
  EXPECT_EQ(besideAboveMask[sq("a2")], squares({"b2", "b3"}));
  // The adjacent masks leave out the pawn's own rank but run on to the edge of the board.
  EXPECT_EQ(adjacentBelowMask[sq("e3")], squares({"d1", "d2", "f1", "f2"}));
  EXPECT_EQ(adjacentAboveMask[sq("h6")], squares({"g7", "g8"}));
}

TEST(BitHelpers, CountAndLowest) {
  EXPECT_EQ(popCount(0), 0);
  EXPECT_EQ(popCount(~Bitboard{0}), 64);
  EXPECT_EQ(lowestBit(Bitboard{1} << 63), 63);
  // 0x50 has bits 4 and 6 set.
  EXPECT_EQ(lowestBit(0x50), 4);
}

TEST(Queries, AttacksToAndBlockedAttacks) {
  auto pos = std::make_unique<Position>();
  // White rook a1, queen d1, bishop b2 and knight f3; black pawn e5, king e8.
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/4p3/8/5N2/1B6/R2QK3", "w", "-", "-"));
  // e5 is attacked by the knight and (through d4) the bishop; kings never count.
  EXPECT_EQ(attacksTo(*pos, sq("e5")), squares({"f3", "b2"}));
  // d4 is attacked by the black pawn, the bishop, the queen and the knight.
  EXPECT_EQ(attacksTo(*pos, sq("d4")), squares({"e5", "b2", "d1", "f3"}));
  // Through the empty c1 the rook on a1 would reach d1 and the queen on d1
  // b1 and a1; through the empty d3 the queen continues up the d-file.
  EXPECT_EQ(blockedAttacks(*pos, White, sq("c1")), squares({"d1", "b1", "a1"}));
  EXPECT_EQ(blockedAttacks(*pos, White, sq("d3")), squares({"d4", "d5", "d6", "d7", "d8"}));
  // Black has a king and a pawn but no slider, so no attack can be opened through the square.
  EXPECT_EQ(blockedAttacks(*pos, Black, sq("d3")), 0u);
}
