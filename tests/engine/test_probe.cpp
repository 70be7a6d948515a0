// ProbeEGTB: which positions are probed, the score mapping, colours
// exchanged, the cache, and plain against compressed files.
#include <gtest/gtest.h>

#include "board.h"
#include "egtb.h"
#include "interface.h"
#include "probe.h"
#include "tb_fixture.h"

namespace {

class TbProbe : public testing::Test {
 protected:
  void SetUp() override {
    const std::string tables = tbCachedThreePieceTables();
    plain = tables + "/plain";
    compressed = tables + "/compressed";
    pos = std::make_unique<Position>();
    InitialiseTB(plain.c_str());
    ASSERT_EQ(tbMaxPieces, 3);
    tbProbes = tbHits = 0;
  }

  // Probes a FEN position (placement and side) at ply d.
  int probe(const char* placement, const char* side, int d, int* score) {
    EXPECT_TRUE(editBoard(*pos, placement, side, "-", "-")) << placement;
    return ProbeEGTB(*pos, score, d);
  }

  std::string plain;
  std::string compressed;
  std::unique_ptr<Position> pos;
};

TEST_F(TbProbe, MateInOneScoresLikeTheSearch) {
  // Qg8 mates at once.
  const char* mateInOne = "k7/8/1K6/8/8/8/8/6Q1";
  int score = 0;
  ASSERT_EQ(probe(mateInOne, "w", 1, &score), 1);
  EXPECT_EQ(score, 29998);  // the search: mated at ply 2 scores -29998
  ASSERT_EQ(probe(mateInOne, "w", 4, &score), 1);
  EXPECT_EQ(score, 29998 - 2);
  EXPECT_EQ(tbProbes, 2);
  EXPECT_EQ(tbHits, 2);
  // Stalemate in the corner is a draw.
  ASSERT_EQ(probe("k7/2Q5/1K6/8/8/8/8/8", "b", 3, &score), 1);
  EXPECT_EQ(score, 0);
}

TEST_F(TbProbe, PositionsNoTableHoldsAreNotProbed) {
  int score = 12345;
  // Both sides above a queen's worth.
  tbMaxPieces = 6;
  EXPECT_EQ(probe("4k3/4p3/8/8/3q4/8/4P3/3QK3", "w", 2, &score), 0);
  // Seven pieces.
  EXPECT_EQ(probe("4k3/8/8/8/8/8/PPPPP3/4K3", "w", 2, &score), 0);
  EXPECT_EQ(tbProbes, 0);
  // Counted as a probe, but no kqkq table is registered.
  EXPECT_EQ(probe("4k3/8/8/3q4/8/8/8/3QK3", "w", 2, &score), 0);
  EXPECT_EQ(tbProbes, 1);
  EXPECT_EQ(tbHits, 0);
  tbMaxPieces = 3;
  EXPECT_EQ(probe("4k3/8/8/3q4/8/8/8/3QK3", "w", 2, &score), 0);
  EXPECT_EQ(tbProbes, 1);
  EXPECT_EQ(score, 12345);
}

TEST_F(TbProbe, ColoursExchangedProbeTheSameTable) {
  struct Case {
    const char* white;  // king and pawn for white
    const char* black;  // the same position with the colours exchanged
    const char* whiteSide;
  } cases[] = {
      {"4k3/8/4K3/4P3/8/8/8/8", "8/8/8/8/4p3/4k3/8/4K3", "w"},
      {"4k3/8/4K3/4P3/8/8/8/8", "8/8/8/8/4p3/4k3/8/4K3", "b"},
      {"8/8/8/8/8/2k5/P7/K7", "k7/p7/2K5/8/8/8/8/8", "w"},
      {"7k/8/8/8/8/8/1P6/K7", "k7/1p6/8/8/8/8/8/7K", "b"},
  };
  for (const Case& c : cases) {
    int whiteScore = 0, blackScore = 0;
    ASSERT_EQ(probe(c.white, c.whiteSide, 3, &whiteScore), 1) << c.white;
    const char* otherSide = c.whiteSide[0] == 'w' ? "b" : "w";
    ASSERT_EQ(probe(c.black, otherSide, 3, &blackScore), 1) << c.black;
    EXPECT_EQ(whiteScore, blackScore) << c.white << " " << c.whiteSide;
  }
  // Ke6 Pe5 against Ke8 wins with either side to move.
  int score = 0;
  ASSERT_EQ(probe("4k3/8/4K3/4P3/8/8/8/8", "b", 3, &score), 1);
  EXPECT_LT(score, -20000);
  ASSERT_EQ(probe("8/8/8/8/4p3/4k3/8/4K3", "w", 3, &score), 1);
  EXPECT_LT(score, -20000);
}

TEST_F(TbProbe, PendingEnPassantCaptureIsLeftToTheSearch) {
  TbTempDir extra;
  extra.writeFile("kpkp.nbw", 1806 * 48 * 48);  // all draws
  extra.writeFile("kpkp.nbb", 1806 * 48 * 48);
  InitialiseTB((plain + "," + extra.path()).c_str());
  ASSERT_EQ(tbMaxPieces, 4);
  int score = 1;
  // d7-d5 was just played beside the pawn on e5.
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/3pP3/8/8/8/4K3", "w", "-", "d6"));
  ASSERT_EQ(pos->epSquare, 3 * 8 + 5);
  EXPECT_EQ(ProbeEGTB(*pos, &score, 2), 0);
  // The same placement without the double step, or with no pawn to take.
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/3pP3/8/8/8/4K3", "w", "-", "-"));
  EXPECT_EQ(ProbeEGTB(*pos, &score, 2), 1);
  EXPECT_EQ(score, 0);
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/3p4/8/8/4P3/4K3", "w", "-", "d6"));
  EXPECT_EQ(ProbeEGTB(*pos, &score, 2), 1);
}

TEST_F(TbProbe, ARepeatedProbeReadsNoBlock) {
  int score = 0;
  ASSERT_EQ(probe("8/8/3k4/8/8/3K4/3R4/8", "w", 2, &score), 1);
  const std::uint64_t reads = tbBlockReads;
  int again = 0;
  ASSERT_EQ(ProbeEGTB(*pos, &again, 2), 1);
  EXPECT_EQ(again, score);
  EXPECT_EQ(tbBlockReads, reads);
}

TEST_F(TbProbe, PlainAndCompressedFilesGiveTheSameValues) {
  std::vector<int> values;
  for (int table = 1; table <= 5; ++table)
    for (int side = 0; side < 2; ++side)
      for (std::uint32_t i = 0; i < tbCatalogue[table].expectedSize[side]; ++i)
        values.push_back(L_TbtProbeTable(table, side, i));
  InitialiseTB(compressed.c_str());
  ASSERT_EQ(tbMaxPieces, 3);
  ASSERT_NE(tbCatalogue[5].compressed[0], nullptr);
  std::size_t k = 0;
  for (int table = 1; table <= 5; ++table)
    for (int side = 0; side < 2; ++side)
      for (std::uint32_t i = 0; i < tbCatalogue[table].expectedSize[side]; ++i, ++k)
        ASSERT_EQ(L_TbtProbeTable(table, side, i), values[k])
            << tbTableNames[table] << " " << side << " " << i;
}

TEST_F(TbProbe, TbpathCommandRegistersAndReplacesTheTables) {
  TbTempDir empty;
  testing::internal::CaptureStdout();
  parseOption(("tbpath " + empty.path()).c_str());
  EXPECT_EQ(tbMaxPieces, 0);
  parseOption(("tbpath " + compressed).c_str());
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tbMaxPieces, 3);
  EXPECT_NE(tbCatalogue[5].compressed[0], nullptr);
  EXPECT_EQ(said,
            "Checking for Tablebase Files\n"
            "Tables: none found in " +
                empty.path() +
                "\n"
                "Checking for Tablebase Files\n"
                "Tables: 5 found in " +
                compressed +
                ", up to 3 pieces\n"
                "Including 3-man Endgame Table Bases\n\n");
  int score = 0;
  EXPECT_EQ(probe("k7/8/1K6/8/8/8/8/6Q1", "w", 1, &score), 1);
  EXPECT_EQ(score, 29998);
}

TEST(TbScore, ByteMappingAndPlyCorrection) {
  EXPECT_EQ(tbScoreOfValue(32641, 10), 32641 - 5 - 2768);
  EXPECT_EQ(tbScoreOfValue(-32641, 10), -32641 + 5 + 2766);
  EXPECT_EQ(tbScoreOfValue(0, 10), 0);
  EXPECT_EQ(tbScoreOfValue(32641, 11), 32641 - 5 - 2768);  // d/2 truncated
}

// The stored bytes are chosen so that, through the fixed mapping, a table's
// mate score is the search's own, one point lower at most for wins.
TEST(TbScore, TableMateScoresAgreeWithTheSearch) {
  const int MatedAtPly = -29999;  // mated at ply p scores p / 2 - 29999
  for (int d = 0; d <= 48; ++d) {
    for (int moves = 1; moves <= 124; ++moves) {
      const int winByte = 127 - moves;
      const int lossByte = moves - 125;
      const int winValue = 32640 + winByte;
      const int lossValue = lossByte - 32640;
      const int searchWin = -((d + 2 * moves - 1) / 2 + MatedAtPly);
      const int searchLoss = (d + 2 * moves) / 2 + MatedAtPly;
      const int tableWin = tbScoreOfValue(winValue, d);
      EXPECT_TRUE(tableWin == searchWin || tableWin == searchWin - 1) << d << " " << moves;
      EXPECT_EQ(tbScoreOfValue(lossValue, d), searchLoss) << d << " " << moves;
    }
  }
}

}  // namespace
