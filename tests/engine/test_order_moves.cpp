// The exchange evaluator and the history and killer tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "board.h"
#include "evaluate.h"
#include "order_moves.h"
#include "position_fixture.h"
#include "search.h"

namespace {

// The phase comes from the position as passed. The tests pass the position before the capture, so
// all terms of an expected exchange use one phase, even though the material would shrink along the
// way.
int pst(const Position& pos, Color c, PieceType type, const char* square) {
  return pstTable[pstPhase(pos)][c][type][sq(square)];
}

// Takes the moving piece from the board, so the from square must be occupied in pos. No promotion
// piece is set.
Move move(const Position& pos, const char* from, const char* to) {
  return makeMove(sq(from), sq(to), pos.board[sq(from)]);
}

// One step of the exchange sum: the victim's value, plus what its square was worth to it, plus the
// change in the capturer's square value from d1 to d5. Nothing can retake, so this step is the
// whole result.
TEST(CaptureGain, UndefendedKnightTakenByTheQueen) {
  auto pos = fenPosition("4k3/8/8/3n4/8/8/8/3QK3 w - -");
  const int expected = pieceValue[Knight] + pst(*pos, Black, Knight, "d5") + pst(*pos, White, Queen, "d5") -
                       pst(*pos, White, Queen, "d1");
  EXPECT_EQ(captureGain(*pos, White, move(*pos, "d1", "d5")), expected);
}

TEST(CaptureGain, KnightGuardedByAPawnLosesTheQueen) {
  auto pos = fenPosition("4k3/8/2p5/3n4/8/8/8/3QK3 w - -");
  const int first = pieceValue[Knight] + pst(*pos, Black, Knight, "d5") + pst(*pos, White, Queen, "d5") -
                    pst(*pos, White, Queen, "d1");
  // The pawn's reply costs White the queen and her d5 square value, and Black also gains the
  // pawn's change from c6 to d5. Black retakes only if that leaves White with less, hence the
  // minimum of the two sums below.
  const int recaptured = first - (pieceValue[Queen] + pst(*pos, White, Queen, "d5") +
                                  pst(*pos, Black, Pawn, "d5") - pst(*pos, Black, Pawn, "c6"));
  const Move m = move(*pos, "d1", "d5");
  EXPECT_EQ(captureGain(*pos, White, m), std::min(first, recaptured));
  EXPECT_LT(captureOrderScore(*pos, m), -100);
}

// Rd2xd7 Rd8xd7 and the rook on d1, behind the first, takes back.
TEST(CaptureGain, RookBehindRookJoinsTheExchange) {
  auto pos = fenPosition("3r1k2/3r4/8/8/8/8/3R4/3RK3 w - -");
  const int g0 = pieceValue[Rook] + pst(*pos, Black, Rook, "d7") + pst(*pos, White, Rook, "d7") -
                 pst(*pos, White, Rook, "d2");
  const int g1 = g0 - (pieceValue[Rook] + pst(*pos, White, Rook, "d7") + pst(*pos, Black, Rook, "d7") -
                       pst(*pos, Black, Rook, "d8"));
  const int g2 = g1 + (pieceValue[Rook] + pst(*pos, Black, Rook, "d7") + pst(*pos, White, Rook, "d7") -
                       pst(*pos, White, Rook, "d1"));
  // The sums are resolved from the end. White picks the better of stopping after the recapture
  // (g1) and taking back (g2); Black then picks the lower of that and not recapturing (g0). With
  // rooks at 500 and square values left out, g0 is 500, g1 is 0 and g2 is 500, so the result is
  // min(500, max(0, 500)) = 500.
  EXPECT_EQ(captureGain(*pos, White, move(*pos, "d2", "d7")), std::min(g0, std::max(g1, g2)));
  EXPECT_GT(captureGain(*pos, White, move(*pos, "d2", "d7")), 300);
}

// A bishop behind the capturing pawn on its diagonal counts too: exd5
// Rxd5 Bxd5 would lose the rook, so the pawn is simply won.
TEST(CaptureGain, BishopBehindPawn) {
  auto pos = fenPosition("4k3/8/8/2rp4/4P3/5B2/8/4K3 w - -");
  const int g0 = pieceValue[Pawn] + pst(*pos, Black, Pawn, "d5") + pst(*pos, White, Pawn, "d5") -
                 pst(*pos, White, Pawn, "e4");
  EXPECT_EQ(captureGain(*pos, White, move(*pos, "e4", "d5")), g0);
  // Without the bishop nothing answers Rxd5. With a pawn at 100 and square values left out, the
  // result drops from 100 to min(100, 0) = 0, which shows that the bishop made the difference
  // above.
  auto alone = fenPosition("4k3/8/8/2rp4/4P3/8/8/4K3 w - -");
  EXPECT_LT(captureGain(*alone, White, move(*alone, "e4", "d5")), 50);
}

// The black king on e8 stands next to e7, yet the expected sum has only the first step. A king
// counted as a recapturer would take a whole rook off it.
TEST(CaptureGain, KingsTakeNoPart) {
  auto pos = fenPosition("4k3/4p3/8/8/8/8/8/4RK2 w - -");
  const int expected = pieceValue[Pawn] + pst(*pos, Black, Pawn, "e7") + pst(*pos, White, Rook, "e7") -
                       pst(*pos, White, Rook, "e1");
  EXPECT_EQ(captureGain(*pos, White, move(*pos, "e1", "e7")), expected);
}

// With nothing on the target square the score is a fixed number. En passant belongs here because
// the captured pawn stands on e5, not on e6. The values set the order: queen promotion 900, knight
// 300, en passant 100, then rook and bishop at -100.
TEST(CaptureOrderScore, EmptyDestinations) {
  auto pos = fenPosition("4k3/P7/8/4pP2/8/8/8/4K3 w - e6");
  EXPECT_EQ(captureOrderScore(*pos, makeMove(sq("a7"), sq("a8"), Pawn, Queen)), 900);
  EXPECT_EQ(captureOrderScore(*pos, makeMove(sq("a7"), sq("a8"), Pawn, Knight)), 300);
  EXPECT_EQ(captureOrderScore(*pos, makeMove(sq("a7"), sq("a8"), Pawn, Rook)), -100);
  EXPECT_EQ(captureOrderScore(*pos, makeMove(sq("a7"), sq("a8"), Pawn, Bishop)), -100);
  EXPECT_EQ(captureOrderScore(*pos, makeMove(sq("f5"), sq("e6"), Pawn)), 100);
}

// Puts marker values into the shared mainSearch tables and then resets them. A killer slot counts
// as empty by its move alone, so the balance stored beside it keeps its 9 and means nothing until
// a new killer is written.
TEST(HistoryTables, InitializeClearsHistoryAndEmptiesKillers) {
  mainSearch.order.history[Black][3][10][20] = 77;
  mainSearch.order.killers[White][5][1] = makeMove(sq("g1"), sq("f3"), Knight);
  mainSearch.order.killerBalance[White][5][1] = 9;
  initializeHistory(mainSearch.order);
  EXPECT_EQ(mainSearch.order.history[Black][3][10][20], 0);
  EXPECT_TRUE(isNoMove(mainSearch.order.killers[White][5][1]));
  EXPECT_EQ(mainSearch.order.killerBalance[White][5][1], 9);
}

// The row is 12 plus White's attackers minus Black's, held within 0 to 24: 3 against 1 gives 14,
// 20 against 0 would give 32 and becomes 24, and 0 against 17 would give -5 and becomes 0.
TEST(HistoryTables, BalanceRowStaysInsideTheTable) {
  auto pos = startPosition();
  const Square s = sq("e4");
  const struct {
    int white, black, row;
  } cases[] = {{0, 0, 12}, {3, 1, 14}, {1, 3, 10}, {12, 0, 24}, {0, 12, 0}, {20, 0, 24}, {0, 17, 0}};
  for (const auto& c : cases) {
    // The counts are written straight into the position and no longer agree with the board, so
    // this position serves only for the balanceRow call.
    pos->attackCount[White][s] = static_cast<std::uint16_t>(c.white);
    pos->attackCount[Black][s] = static_cast<std::uint16_t>(c.black);
    EXPECT_EQ(balanceRow(*pos, s), c.row) << c.white << " against " << c.black;
  }
}

}  // namespace
