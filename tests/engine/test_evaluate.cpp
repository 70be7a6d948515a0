#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"

namespace {

std::unique_ptr<Position> fromFen(const std::string& placement, const char* side = "w") {
  initBitboards();
  auto pos = std::make_unique<Position>();
  EXPECT_TRUE(editBoard(*pos, placement, side, "-", "-")) << placement;
  return pos;
}

TEST(Evaluation, InitialPositionIsLevel) {
  initBitboards();
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  EXPECT_EQ(eval(*pos), 0);
  auto blackToMove = fromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "b");
  EXPECT_EQ(eval(*blackToMove), 0);
}

TEST(Evaluation, KingDangerBands) {
  struct Case {
    int index, value;
  };
  const Case cases[] = {{0, 0},   {3, 0},   {4, 1},    {10, 3},   {18, 6},  {48, 18}, {49, 20},
                        {50, 20}, {78, 31}, {79, 32},  {239, 32}, {240, 32}, {5000, 32}, {-3, 0}};
  for (const Case& c : cases) EXPECT_EQ(kingDanger(c.index), c.value) << c.index;
}

TEST(Evaluation, PawnStructure) {
  struct Case {
    const char* placement;
    int score;
    const char* what;
  };
  const Case cases[] = {
      {"k7/4P3/8/8/8/8/8/K7", 56, "passed e7 with a free path"},
      {"k7/4P3/3P4/8/8/8/8/K7", 132, "supported passed e7 (80) and passed d6 (52)"},
      {"k7/8/8/8/8/8/3p4/K7", -56, "black passed d2 mirrors e7"},
      {"k7/8/8/2p5/1p6/8/P7/K7", -56, "weak a2 (-12), passed c5 with free path (-44), b4 supported"},
      {"k7/8/8/1p6/1p6/P7/8/K7", -4, "attacked weak a3 (-20), unsupported b4 (+4), weak b5 (+12)"},
      {"k7/8/2p5/3p4/3P4/8/8/K7", -8, "weak d4 with centre surcharge (-20), weak c6 (+12)"},
      {"k7/8/8/3p4/3P4/8/8/K7", 0, "two blocked weak centre pawns"},
  };
  for (const Case& c : cases) {
    auto pos = fromFen(c.placement);
    EXPECT_EQ(pawnScore(*pos), c.score) << c.what;
  }
}

TEST(Evaluation, WhiteKingSafetyNeedsBlackMaterial) {
  // The kings on b1 and g1 have equal piece-square values and attack nothing
  // that any other term reads; only the pawn shield differs (f2, g2, h2).
  struct Case {
    const char* blackPieces;
    int difference;  // eval(king g1) - eval(king b1)
  };
  const Case cases[] = {
      {"q2rk3/pp6/8/8/8/8", 0},         // black material 1600: no king term
      {"q2rk3/pp6/p7/8/8/8", 15 * 2},   // 1700: shield 9 + 6 for the g-pawn, scale 2
  };
  for (const Case& c : cases) {
    auto kingG = fromFen(std::string(c.blackPieces) + "/5PPP/6K1");
    auto kingB = fromFen(std::string(c.blackPieces) + "/5PPP/1K6");
    EXPECT_EQ(eval(*kingG) - eval(*kingB), c.difference) << c.blackPieces;
  }
}

TEST(Evaluation, SideToMoveFlipsTheSign) {
  auto white = fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "w");
  auto black = fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "b");
  EXPECT_NE(eval(*white), 0);
  EXPECT_EQ(eval(*white), -eval(*black));
}

}  // namespace
