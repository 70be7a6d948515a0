// Leaf counts of the legal move tree against published perft figures, the
// checked walk over the same trees, and the checker's own findings on
// broken positions. Deeper counts run from duskwing-perft.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "moves.h"
#include "perft.h"
#include "position_fixture.h"
#include "validate.h"
#include "verify.h"

namespace {

struct PerftCase {
  const char* fen;
  std::vector<std::uint64_t> nodes;  // depth 1, 2, ...
};

const PerftCase PublishedPositions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902, 197281}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467}},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -", {6, 264, 9467}},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", {46, 2079, 89890}},
};

// Small positions built around one rule each: en passant that would expose
// the king, en passant out of check, castling giving check, castling rights
// lost and castling prevented, promotion out of check, discovered check,
// promotion and under-promotion giving check, stalemates. The comment gives
// the published count at a depth too deep for the tests; duskwing-perft
// reproduces it. The shallow counts are the same trees' first levels.
const PerftCase RulePositions[] = {
    {"3k4/3p4/8/K1P4r/8/8/8/8 b - -", {18, 92, 1670, 10138}},      // d6 1134888
    {"8/8/4k3/8/2p5/8/B2P2K1/8 w - -", {13, 102, 1266, 10276}},    // d6 1015133
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3", {15, 126, 1928, 13931}},   // d6 1440467
    {"5k2/8/8/8/8/8/8/4K2R w K -", {15, 66, 1198, 6399}},          // d6 661072
    {"3k4/8/8/8/8/8/8/R3K3 w Q -", {16, 71, 1286, 7418}},          // d6 803711
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq -", {26, 1141, 27826}},  // d4 1274206
    {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq -", {44, 1494, 50509}},   // d4 1720476
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - -", {11, 133, 1442, 19174}},     // d6 3821001
    {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - -", {29, 165, 5160, 31961}},   // d5 1004658
    {"4k3/1P6/8/8/8/8/K7/8 w - -", {9, 40, 472, 2661, 38983}},     // d6 217342
    {"8/P1k5/K7/8/8/8/8/8 w - -", {6, 27, 273, 1329, 18135}},      // d6 92683
    {"K1k5/8/P7/8/8/8/8/8 w - -", {2, 6, 13, 63, 382, 2217}},      // d6 2217
    {"8/k1P5/8/1K6/8/8/8/8 w - -", {10, 25, 268, 926, 10857}},     // d7 567584
    {"8/8/2k5/5q2/5n2/8/5K2/8 b - -", {37, 183, 6559, 23527}},     // d4 23527
};

// Leaf counting through make and unmake, and bulk counting at the last
// ply, must both give the published figures.
void expectCounts(const PerftCase& c) {
  auto pos = fenPosition(c.fen);
  for (std::size_t depth = 1; depth <= c.nodes.size(); ++depth) {
    EXPECT_EQ(perft(*pos, static_cast<int>(depth)), c.nodes[depth - 1]) << c.fen << " depth " << depth;
    EXPECT_EQ(perftBulk(*pos, static_cast<int>(depth)), c.nodes[depth - 1])
        << c.fen << " bulk, depth " << depth;
  }
}

TEST(Perft, PublishedPositions) {
  for (const PerftCase& c : PublishedPositions) expectCounts(c);
}

TEST(Perft, RulePositions) {
  for (const PerftCase& c : RulePositions) expectCounts(c);
}

// The checked walk to depth 2 everywhere (3 where the tree is small):
// every make and unmake, the legal list, the evasion and check generators.
void expectCheckedWalk(const PerftCase& c) {
  const int depth = c.nodes.size() > 2 && c.nodes[2] < 10000 ? 3 : 2;
  auto pos = fenPosition(c.fen);
  std::string failure;
  EXPECT_EQ(perftVerified(*pos, depth, failure), c.nodes[static_cast<std::size_t>(depth) - 1]) << c.fen;
  EXPECT_EQ(failure, "") << c.fen;
}

TEST(Perft, CheckedWalkFindsNoMismatch) {
  for (const PerftCase& c : PublishedPositions) expectCheckedWalk(c);
  for (const PerftCase& c : RulePositions) expectCheckedWalk(c);
}

// Set-ups no game reaches: kings side by side, the side not to move in
// check. Nothing may break, and the king is never taken.
TEST(Perft, UnreachableSetUpsStayConsistent) {
  for (const char* fen : {"8/6k1/5K2/8/8/8/8/8 w - -", "4k2R/8/8/8/8/8/8/4K3 w - -",
                          "r3k2r/8/8/8/8/8/3q4/R3K2R b KQkq -", "8/4K3/3k1Q2/8/6bP/8/8/8 w - -"}) {
    auto pos = fenPosition(fen);
    std::string failure;
    const std::uint64_t checked = perftVerified(*pos, 2, failure);
    EXPECT_EQ(failure, "") << fen;
    EXPECT_EQ(checked, perft(*pos, 2)) << fen;
    EXPECT_EQ(perftBulk(*pos, 2), perft(*pos, 2)) << fen;
  }
}

// The unmade legal list is the legal list, move for move, along a tree
// that passes through checks, pins, en passant and promotions.
TEST(Perft, UnmadeLegalMovesAreTheLegalList) {
  for (const PerftCase& c : RulePositions) {
    auto pos = fenPosition(c.fen);
    Move legal[MoveListCapacity], unmade[MoveListCapacity];
    const int count = moves(*pos, legal);
    for (int i = 0; i < count; ++i) {
      changeBoard(*pos, legal[i]);
      Move below[MoveListCapacity], belowUnmade[MoveListCapacity];
      const int n = moves(*pos, below);
      ASSERT_EQ(legalMovesUnmade(*pos, belowUnmade), n) << c.fen << " after " << moveText(legal[i]);
      std::vector<Move> a(below, below + n), b(belowUnmade, belowUnmade + n);
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      EXPECT_EQ(a, b) << c.fen << " after " << moveText(legal[i]);
      unchangeBoard(*pos);
    }
    EXPECT_EQ(legalMovesUnmade(*pos, unmade), count) << c.fen;
  }
}

TEST(Perft, PositionAfterTheWalkIsTheRoot) {
  auto pos = fenPosition(PublishedPositions[1].fen);
  PositionSnapshot root;
  takeSnapshot(*pos, root);
  perft(*pos, 3);
  EXPECT_EQ(checkAfterUnmake(root, *pos), "");
}

TEST(Verifier, FindsBrokenFields) {
  auto pos = startPosition();
  ASSERT_EQ(checkPlacement(*pos), "");

  auto counts = startPosition();
  counts->attackCount[White][sq("e4")] = 1;
  EXPECT_NE(checkPlacement(*counts).find("attackCount on e4"), std::string::npos) << checkPlacement(*counts);

  auto bits = startPosition();
  bits->occupiedDiagA ^= 1;
  EXPECT_NE(checkPlacement(*bits), "");

  auto rights = fenPosition("4k3/8/8/8/8/8/8/R3K2R w - -");
  rights->castleRights[WhiteLong] = 1;
  EXPECT_EQ(checkPlacement(*rights), "");  // king and rook are home
  rights->castleRights[BlackShort] = 1;
  EXPECT_NE(checkPlacement(*rights), "");

  auto material = startPosition();
  material->material[Black] -= 1;
  EXPECT_NE(checkPlacement(*material), "");
}

TEST(Verifier, FindsAMakeThatGoesWrong) {
  auto pos = startPosition();
  const Move e2e4 = makeMove(sq("e2"), sq("e4"), Pawn);
  PositionSnapshot before;
  takeSnapshot(*pos, before);
  changeBoard(*pos, e2e4);
  ASSERT_EQ(checkAfterMake(before, *pos, e2e4, true), "");

  pos->hashKey ^= 2;
  EXPECT_NE(checkAfterMake(before, *pos, e2e4, false).find("hashKey"), std::string::npos);
  pos->hashKey ^= 2;
  pos->epSquare = NoSquare;
  EXPECT_NE(checkAfterMake(before, *pos, e2e4, false).find("epSquare"), std::string::npos);
  pos->epSquare = sq("e3");
  EXPECT_NE(checkAfterMake(before, *pos, makeMove(sq("d2"), sq("d4"), Pawn), false), "");
  pos->pstScore += 1;
  EXPECT_NE(checkAfterMake(before, *pos, e2e4, true).find("pstScore"), std::string::npos);
  pos->pstScore -= 1;

  unchangeBoard(*pos);
  EXPECT_EQ(checkAfterUnmake(before, *pos), "");

  makeNullMove(*pos);
  EXPECT_EQ(checkAfterNullMove(before, *pos), "");
  pos->hashKey ^= 2;
  EXPECT_NE(checkAfterNullMove(before, *pos).find("hashKey"), std::string::npos);
  pos->hashKey ^= 2;
  unmakeNullMove(*pos);
  EXPECT_EQ(checkAfterUnmake(before, *pos), "");

  pos->undo[0].captured = Rook;
  EXPECT_NE(checkAfterUnmake(before, *pos).find("below ply"), std::string::npos);
}

// pstScore can only match a fresh sum while every update of a move is
// taken at the phase the position has: with 7200 material in all, a king
// move stays in phase 7, a knight move passes through phase 6.
TEST(Verifier, ComparesPieceSquareSumsOnlyWithinOnePhase) {
  auto start = startPosition();
  EXPECT_TRUE(keepsPstPhase(*start, makeMove(sq("e2"), sq("e4"), Pawn)));
  auto boundary = fenPosition("rnbqkbnr/pp6/8/8/8/8/PPPPP1PP/RNBQKBNR w - -");
  ASSERT_EQ(boundary->material[White] + boundary->material[Black], 7200);
  EXPECT_TRUE(keepsPstPhase(*boundary, makeMove(sq("e1"), sq("f2"), King)));
  EXPECT_FALSE(keepsPstPhase(*boundary, makeMove(sq("g1"), sq("f3"), Knight)));
  EXPECT_FALSE(keepsPstPhase(*boundary, makeMove(sq("a2"), sq("a3"), Pawn)));
}

// Games of random legal moves, played as the interpreter plays them (make,
// then a fresh piece-square sum), reach what the fixed trees do not: many
// queens, rights lost late, long histories. Every position on the way gets
// the checked walk one ply deep, every legal move's text reads back as the
// same word, and taking the whole game back restores the start.
TEST(Verifier, RandomGamesStayConsistent) {
  constexpr int Games = 5;
  constexpr int MaxGamePlies = 150;
  std::uint32_t random = 12345;
  const auto next = [&random] {
    random = random * 1103515245u + 12345u;
    return random >> 8;
  };
  for (int game = 0; game < Games; ++game) {
    auto pos = startPosition();
    PositionSnapshot start;
    takeSnapshot(*pos, start);
    int played = 0;
    for (; played < MaxGamePlies; ++played) {
      std::string failure;
      perftVerified(*pos, 1, failure);
      ASSERT_EQ(failure, "") << "game " << game << " ply " << pos->ply;
      isSearchDraw(*pos);
      Move list[MoveListCapacity];
      const int count = moves(*pos, list);
      if (count == 0) break;
      for (int i = 0; i < count; ++i)
        ASSERT_EQ(algebraicMoveToDBMove(*pos, moveText(list[i]).c_str()), list[i]) << moveText(list[i]);
      // Now and then the best capture or promotion, so material comes off.
      const Move m = list[next() % 4 == 0 ? 0 : next() % static_cast<unsigned>(count)];
      PositionSnapshot before;
      takeSnapshot(*pos, before);
      const bool samePhase = keepsPstPhase(*pos, m);
      changeBoard(*pos, m);
      ASSERT_EQ(checkAfterMake(before, *pos, m, samePhase), "") << "game " << game << " " << moveText(m);
      reCalcDevelop(*pos);
    }
    for (int i = 0; i < played; ++i) unchangeBoard(*pos);
    EXPECT_EQ(checkAfterUnmake(start, *pos), "") << "game " << game;
  }
}

std::string runTool(const std::string& arguments, int* status) {
  const std::string command =
      "timeout 60 " + std::string(DW_BINARY_DIR) + "/tools/duskwing-perft " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  *status = pclose(pipe);
  return output;
}

TEST(PerftTool, CountsDividesAndVerifies) {
  int status = 0;
  std::string out = runTool("startpos 3 --divide --verify", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("nodes 8902\n"), std::string::npos) << out;
  EXPECT_NE(out.find("e2e4: 600\n"), std::string::npos) << out;
  EXPECT_NE(out.find("verify: no mismatch"), std::string::npos) << out;
  EXPECT_NE(out.find("nodes per second"), std::string::npos) << out;

  out = runTool("startpos 4 --bulk --verify", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("nodes 197281\n"), std::string::npos) << out;
  EXPECT_NE(out.find("verify: no mismatch"), std::string::npos) << out;

  out = runTool("'8/8/1k6/2b5/2pP4/8/5K2/8 b - d3' 2", &status);
  EXPECT_NE(out.find("nodes 126\n"), std::string::npos) << out;
  out = runTool("8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 2", &status);
  EXPECT_NE(out.find("nodes 126\n"), std::string::npos) << "the FEN fields as separate arguments: " << out;
}

TEST(PerftTool, RefusesBadArguments) {
  for (const char* arguments : {"startpos", "startpos 0", "startpos x", "startpos 2 --fast",
                                "'8/8/8 w - -' 2", "'8/8/8/8/8/8/8/8 w - -' 1"}) {
    int status = 0;
    const std::string out = runTool(arguments, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments << ": " << out;
  }
}

}  // namespace
