/*
 * Drives the staged move picker through whole nodes and compares the order of the moves with lists
 * built directly from the generators, the exchange scores and the history table. The fixture owns
 * the position; pick() sets the start stage, hash move and margin, calls nextMove until it returns
 * false and checks each upcomingMove forecast on the way. Killers and history live in the global
 * mainSearch.order, which outlasts a single test, so tests that write to it clear it first with
 * initializeHistory. A position has to be loaded with setUp before moves are parsed or picked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "aimoves.h"
#include "bitboard.h"
#include "board.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "moves.h"
#include "notation.h"
#include "order_moves.h"
#include "search.h"

#include "../../bench/bench_positions.h"

namespace {

// Row of the killer table used throughout. It is passed separately and need not match pos->ply.
constexpr int Ply = 3;

class MovePickerTest : public ::testing::Test {
 protected:
  // The GoogleTest hook, run before each test; it differs from the helper setUp below only in the
  // capital S.
  void SetUp() override { initBitboards(); }

  // Replaces the position with a new one, never with an en-passant square. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void setUp(const std::string& placement, const char* side = "w", const char* castling = "-") {
    pos = std::make_unique<Position>();
    ASSERT_TRUE(editBoard(*pos, placement, side, castling, "-")) << placement;
  }
  Move move(const char* text) {
    const Move m = algebraicMoveToDBMove(*pos, text);
    EXPECT_FALSE(isNoMove(m)) << text;
    return m;
  }
  // quietIndex doubles as an input: a quiescence node reads its margin from there before the first
  // call. A hashMove of NoMoveMark means there is none.
  std::vector<Move> pick(int stage, Move hashMove = NoMoveMark, int margin = 0) {
    MovePicker picker{};
    picker.stage = stage;
    picker.hashMove = hashMove;
    picker.quietIndex = margin;
    // Whatever upcomingMove names must come next.
    std::vector<Move> out;
    Move m = NoMoveMark, upcoming = NoMoveMark;
    while (nextMove(*pos, mainSearch.order, m, Ply, picker)) {
      // nextMove can return true without a move when the call only prepared the node, so such a
      // result is skipped rather than taken as the end.
      if (!isNoMove(m)) {
        // A forecast of no move means the next one is not known yet, which is allowed; only a
        // named move is binding.
        if (!isNoMove(upcoming)) {
          EXPECT_EQ(m, upcoming) << "move " << out.size();
        }
        out.push_back(m);
      }
      upcoming = upcomingMove(mainSearch.order, Ply, picker);
    }
    EXPECT_TRUE(isNoMove(upcoming)) << "named a move after the last one";
    return out;
  }
  // The generator writes into a buffer of full capacity and returns the count, to which the list
  // is then cut.
  std::vector<Move> generated(int (*generator)(const Position&, Move*)) {
    std::vector<Move> list(MoveListCapacity);
    list.resize(generator(*pos, list.data()));
    return list;
  }

  std::unique_ptr<Position> pos;
};

TEST_F(MovePickerTest, UndefendedVictimFirstDefendedVictimAfterEveryQuietMove) {
  // Qd1xd5: the knight is free without the e6 pawn, lost for the queen with it.
  setUp("4k3/8/8/3n4/8/8/8/3QK3");
  const Move take = move("d1d5");
  // The queen wins a knight for nothing, so the gain is near 300; the bound leaves room for
  // smaller terms in the score.
  EXPECT_GT(captureGain(*pos, White, take), 250);
  std::vector<Move> order = pick(FullHash);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), take);

  setUp("4k3/8/4p3/3n4/8/8/8/3QK3");
  // The same move word still fits, as origin, target and piece type are unchanged. With e6
  // recapturing, a queen goes for a knight, far below the -100 at which captures move behind the
  // quiet moves.
  EXPECT_LT(captureGain(*pos, White, take), -100);
  order = pick(FullHash);
  std::vector<Move> expected = generated(aiMoves);
  expected.push_back(take);
  EXPECT_EQ(order, expected);
  // The best capture score is floored at 0, so a node with nothing but losing captures reports 0.
  EXPECT_EQ(pos->bestCapture[pos->ply], 0);
}

TEST_F(MovePickerTest, RookBehindRookJoinsTheExchange) {
  // Ra2xa7 Ra8xa7 and the a1 rook takes back through the vacated a2.
  setUp("r3k3/r7/8/8/8/8/R7/R3K3");
  // With the second rook the exchange runs +500 - 500 + 500, so about 500 remains; without it, it
  // ends level at 0. The bounds of 400 and 100 around these values allow for smaller terms.
  const int doubled = captureGain(*pos, White, move("a2a7"));
  setUp("r3k3/r7/8/8/8/8/R7/4K3");
  const int single = captureGain(*pos, White, move("a2a7"));
  EXPECT_GT(doubled, 400);
  EXPECT_LT(single, 100);
  EXPECT_GT(single, -100);
}

TEST_F(MovePickerTest, HashMoveGoesFirstAndOnlyOnce) {
  setUp("4k3/8/8/3n4/8/8/8/3QK3");
  const Move hash = move("e1f2");
  const std::vector<Move> order = pick(FullHash, hash);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), hash);
  EXPECT_EQ(std::count(order.begin(), order.end(), hash), 1);
  // The total equals quiets plus captures, so putting the hash move first neither lost nor
  // repeated a move.
  EXPECT_EQ(order.size(), generated(aiMoves).size() + generated(captureMoves).size());
}

TEST_F(MovePickerTest, KillerNeedsItsStoredBalance) {
  setUp("4k3/8/8/3n4/8/8/8/3QK3");
  const Move killer = move("d1h5");
  const Move take = move("d1d5");
  // A killer is stored with the balance row of its target square and is tried early only where
  // that row is the same again.
  const int row = balanceRow(*pos, moveTo(killer));
  initializeHistory(mainSearch.order);
  mainSearch.order.killers[White][Ply][0] = killer;
  mainSearch.order.killerBalance[White][Ply][0] = row;
  std::vector<Move> order = pick(FullHash);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], take);
  EXPECT_EQ(order[1], killer);

  // Another balance: the move comes in generation order among the quiets.
  mainSearch.order.killers[White][Ply][0] = killer;
  // One row off is enough to make the stored balance fail, and the move falls back to its place
  // among the quiets.
  mainSearch.order.killerBalance[White][Ply][0] = row + 1;
  order = pick(FullHash);
  std::vector<Move> expected = {take};
  for (Move m : generated(aiMoves)) expected.push_back(m);
  EXPECT_EQ(order, expected);
}

TEST_F(MovePickerTest, SevenQuietMovesByHistoryThenGenerationOrder) {
  setUp("4k3/8/8/8/8/8/8/R3K3");
  initializeHistory(mainSearch.order);
  const std::vector<Move> quiets = generated(aiMoves);
  // Twelve leaves at least one move without credit on each side of the ten credited ones, at index
  // 0 and from 11 on.
  ASSERT_GE(quiets.size(), 12u);
  // Ten moves with positive history, rising along the list.
  std::vector<Move> credited(quiets.begin() + 1, quiets.begin() + 11);
  for (std::size_t i = 0; i < credited.size(); ++i) {
    const Move m = credited[i];
    // The table is indexed by colour, balance row of the target, origin and target, so the credit
    // has to go in the row the picker will look up for this position.
    mainSearch.order.history[White][balanceRow(*pos, moveTo(m))][moveFrom(m)][moveTo(m)] = int(10 * (i + 1));
  }
  const std::vector<Move> order = pick(FullHash);
  // Scores run from 10 to 100 along the list, so the seven best, 100 down to 40, are read from its
  // end. The moves with 30, 20 and 10 stay in generation order with the rest.
  std::vector<Move> expected(credited.rbegin(), credited.rbegin() + 7);
  for (Move m : quiets)
    if (std::find(expected.begin(), expected.end(), m) == expected.end()) expected.push_back(m);
  EXPECT_EQ(order, expected);
}

TEST_F(MovePickerTest, EqualHistoryScoresKeepGenerationOrder) {
  setUp("4k3/8/8/8/8/8/8/R3K3");
  initializeHistory(mainSearch.order);
  const std::vector<Move> quiets = generated(aiMoves);
  ASSERT_GE(quiets.size(), 12u);
  // Ten credited moves; the seven picked are the best, equals in generation order.
  const int credit[10] = {5, 9, 5, 9, 7, 5, 9, 3, 9, 5};
  for (int i = 0; i < 10; ++i) {
    const Move m = quiets[i + 1];
    mainSearch.order.history[White][balanceRow(*pos, moveTo(m))][moveFrom(m)][moveTo(m)] = credit[i];
  }
  std::vector<Move> expected;
  // The four nines at 1, 3, 6 and 8 come first, then the seven at 4, then two of the fives, 0 and
  // 2. The fives at 5 and 9 miss the seven places and are left in generation order.
  for (int i : {1, 3, 6, 8, 4, 0, 2}) expected.push_back(quiets[i + 1]);
  for (Move m : quiets)
    if (std::find(expected.begin(), expected.end(), m) == expected.end()) expected.push_back(m);
  EXPECT_EQ(pick(FullHash), expected);
}

TEST_F(MovePickerTest, ShallowNodeTriesGoodCapturesThenSafeChecks) {
  // Qd1xh5 wins a knight, Qd1xd5 loses the queen and is left out; then the
  // safe checks, here the knight check Ne4-d6.
  setUp("4k3/8/4p3/3n3n/4N3/8/8/3QR1K1");
  const std::vector<Move> order = pick(ShallowHash);
  std::vector<Move> expected;
  std::vector<Move> captures = generated(captureMoves);
  std::vector<Move> checks = generated(mateTries);
  for (Move m : captures)
    if (captureGain(*pos, White, m) >= 0) expected.push_back(m);
  ASSERT_EQ(expected.size(), 1u);  // Qd1xh5
  for (Move m : checks) expected.push_back(m);
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(order, expected);
}

TEST_F(MovePickerTest, QuiescenceKeepsCapturesReachingTheMargin) {
  setUp("4k3/8/8/3p4/4P3/8/8/4K3");
  const Move take = move("e4d5");
  const int score = captureGain(*pos, White, take);
  // The margin is inclusive: a capture scoring exactly the margin is kept, and one point more
  // drops it.
  EXPECT_EQ(pick(QuiescencePrepare, NoMoveMark, score), std::vector<Move>{take});
  EXPECT_TRUE(pick(QuiescencePrepare, NoMoveMark, score + 1).empty());
  // The margin of a node with beta - eval - 50 = 120 drops a capture worth 100.
  EXPECT_LT(score, 120);
  EXPECT_TRUE(pick(QuiescencePrepare, NoMoveMark, 120).empty());
}

TEST_F(MovePickerTest, EvasionsInGenerationOrder) {
  setUp("4k3/8/8/8/8/3n4/8/R3K2R");  // the knight on d3 checks the king on e1
  MovePicker picker{};
  picker.stage = EvasionPrepare;
  picker.hashMove = NoMoveMark;
  Move m = NoMoveMark;
  // The first call only prepares: it returns true without a move and fills the list, so quietCount
  // can be checked before any move is taken.
  ASSERT_TRUE(nextMove(*pos, mainSearch.order, m, Ply, picker));
  EXPECT_TRUE(isNoMove(m));
  std::vector<Move> expected(MoveListCapacity);
  const int captures = checkEvasionCaptures(*pos, expected.data());
  // Written directly behind the captures, giving one list in the order the picker must follow.
  const int others = checkEvasionOthers(*pos, expected.data() + captures);
  expected.resize(captures + others);
  EXPECT_EQ(picker.quietCount, captures + others);
  std::vector<Move> order;
  while (nextMove(*pos, mainSearch.order, m, Ply, picker)) order.push_back(m);
  EXPECT_EQ(order, expected);
}

// A hash move comes from a table and may not fit the position at hand, so it is checked before
// being made. The cases pair moves that fit with near misses in piece, path, promotion, castling
// side or mark bit.
TEST_F(MovePickerTest, PseudoLegalHashMoves) {
  setUp("r3k2r/pPp5/8/3pP3/8/2n5/8/R3K2R", "w", "KQkq");
  // Set by hand because setUp passes no en-passant square. Square numbers are file * 8 + rank from
  // 0, so d6 is 3 * 8 + 5 = 29 and e5 is 4 * 8 + 4 = 36.
  pos->epSquare = 29;  // d6, as after d7-d5
  struct Case {
    Move m;
    bool ok;
    const char* what;
  };
  const Case cases[] = {
      {makeMove(4, 5, Pawn), false, "a5-a6: no pawn on a5"},
      {makeMove(36, 37, Pawn), true, "e5-e6"},
      {makeMove(36, 29, Pawn), true, "e5xd6 en passant"},
      {makeMove(36, 45, Pawn), false, "e5xf6: nothing to take"},
      {makeMove(14, 7, Pawn, Queen), true, "b7xa8=Q"},
      {makeMove(14, 7, Pawn), false, "b7xa8 without promotion"},
      {makeMove(14, 15, Pawn, Queen), true, "b7-b8=Q"},
      {makeMove(14, 15, Pawn, King), false, "b7-b8=K"},
      {makeMove(0, 7, Rook), false, "Ra1-a8 through the a7 pawn"},
      {makeMove(0, 6, Rook), true, "Ra1xa7"},
      {WhiteShortCastle, true, "O-O"},
      {WhiteLongCastle, false, "O-O-O: the c3 knight covers d1"},
      {BlackShortCastle, false, "black's castling with white to move"},
      {makeMove(32, 33, Queen), false, "wrong piece type on e1"},
      {makeMove(32, 33, King) | NoMoveMark, false, "a marked word"},
      {NullMove, false, "the null move"},
      {makeMove(7, 8, Rook), false, "a black piece"},
  };
  for (const Case& c : cases) EXPECT_EQ(isPseudoLegalMove(*pos, c.m), c.ok) << c.what;
}

TEST_F(MovePickerTest, HistoryCreditKillersAndAgeing) {
  setUp("4k3/8/8/8/8/8/8/R3K3");
  initializeHistory(mainSearch.order);
  const Move a = move("a1a5"), b = move("e1d2");
  const int row = balanceRow(*pos, moveTo(a));
  updateHistory(*pos, mainSearch.order, a, 5, Ply);
  updateHistory(*pos, mainSearch.order, a, 3, Ply);
  // The credit is the square of the depth: 5 * 5 for the first call and 3 * 3 for the second.
  EXPECT_EQ(mainSearch.order.history[White][row][moveFrom(a)][moveTo(a)], 25 + 9);
  EXPECT_EQ(mainSearch.order.killers[White][Ply][0], a);
  EXPECT_TRUE(isNoMove(mainSearch.order.killers[White][Ply][1]));  // the same move does not fill both slots
  updateHistory(*pos, mainSearch.order, b, 1, Ply);
  // A new killer takes slot 0 and pushes the old one to slot 1, and the stored balance has to move
  // along with it.
  EXPECT_EQ(mainSearch.order.killers[White][Ply][0], b);
  EXPECT_EQ(mainSearch.order.killers[White][Ply][1], a);
  EXPECT_EQ(mainSearch.order.killerBalance[White][Ply][1], row);
  ageHistory(mainSearch.order);
  // Ageing divides by 8 in integers, so 34 becomes 4.
  EXPECT_EQ(mainSearch.order.history[White][row][moveFrom(a)][moveTo(a)], 34 / 8);
  // Credits saturate instead of overflowing.
  mainSearch.order.history[White][row][moveFrom(a)][moveTo(a)] = (1 << 30) - 10;
  updateHistory(*pos, mainSearch.order, a, 60, Ply);
  EXPECT_EQ(mainSearch.order.history[White][row][moveFrom(a)][moveTo(a)], 1 << 30);
  // Plies beyond the killer table are ignored.
  updateHistory(*pos, mainSearch.order, a, 1, PickerPlies);
}

// The search loads the next child's table bucket while it searches the
// current one: whatever upcomingMove names must be the move nextMove then
// hands out, in every kind of node.
TEST_F(MovePickerTest, UpcomingMoveIsTheMoveHandedOutNext) {
  struct Case {
    const char* placement;
    const char* side;
    const char* castling;
    int stage;
    const char* hashMove;  // nullptr: none
    int margin;
  };
  const Case cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", FullHash, "e2a6", 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "b", "KQkq", FullHash, nullptr, 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", ShallowHash, "d5e6", 0},
      {"4k3/8/4p3/3n3n/4N3/8/8/3QR1K1", "w", "-", ShallowHash, nullptr, 0},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "w", "KQkq", QuiescencePrepare, "e5f7",
       -1000},
      {"4k3/8/8/8/8/3n4/8/R3K2R", "w", "-", EvasionPrepare, "e1d2", 0},
  };
  initializeHistory(mainSearch.order);
  // Counts the forecasts that were actually compared, so the test cannot pass by upcomingMove
  // naming nothing.
  int named = 0;
  for (const Case& c : cases) {
    setUp(c.placement, c.side, c.castling);
    MovePicker picker{};
    picker.stage = c.stage;
    // Parsed only now because the text is resolved against the position just loaded.
    picker.hashMove = c.hashMove ? move(c.hashMove) : NoMoveMark;
    picker.quietIndex = c.margin;
    Move m = NoMoveMark, upcoming = NoMoveMark;
    int handedOut = 0;
    while (nextMove(*pos, mainSearch.order, m, Ply, picker)) {
      if (isNoMove(m)) continue;  // the preparing call of a quiescence or evasion node
      if (!isNoMove(upcoming)) {
        EXPECT_EQ(m, upcoming) << c.placement << " stage " << c.stage << " move " << handedOut;
        ++named;
      }
      ++handedOut;
      upcoming = upcomingMove(mainSearch.order, Ply, picker);
    }
    EXPECT_TRUE(isNoMove(upcoming)) << c.placement << ": named a move after the last one";
    EXPECT_GT(handedOut, 1) << c.placement;
  }
  // Most moves of these lists follow one another in a known order.
  EXPECT_GT(named, 60);
}

// The picker's captures against a plain stable sort by order score, in
// positions along games from the benchmark's positions that take whenever
// they can: a full node hands out the captures scoring -100 or more
// first, and the others after the quiet moves; a quiescence node only
// those reaching its margin, the hash move once; and the node's best
// capture is the highest score.
TEST_F(MovePickerTest, CapturesInStableExchangeOrderAlongGames) {
  int checkedPositions = 0, reachedHighMargins = 0, checkedEvasions = 0;
  for (const BenchPosition& start : BenchPositions) {
    setUp(start.placement, start.side, start.castling);
    std::uint32_t seed = 2024;
    for (int step = 0; step < 24; ++step) {
      const int side = pos->sideToMove;
      // The opponent attacks the king of the side to move, so the node is picked as evasions,
      // where generation order counts and exchange scores play no part.
      if (pos->attackCount[1 - side][pos->kingSquare[side]] != 0) {
        // In check: the evasion captures, then the other evasions.
        std::vector<Move> evasions(MoveListCapacity);
        const int captures = checkEvasionCaptures(*pos, evasions.data());
        // The second generator runs while the vector still has its full capacity, since the
        // argument is evaluated before resize cuts it to the real length.
        evasions.resize(captures + checkEvasionOthers(*pos, evasions.data() + captures));
        EXPECT_EQ(pick(EvasionPrepare), evasions) << start.placement << " step " << step;
        ++checkedEvasions;
      } else {
        ++checkedPositions;
        const std::vector<Move> captures = generated(captureMoves);
        std::vector<int> scores;
        for (Move m : captures) scores.push_back(captureOrderScore(*pos, m));
        std::vector<int> order(captures.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        // Sorts indices rather than moves, highest score first, with equal scores in generation
        // order: scores 100, 300, 100 give the order 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return scores[a] > scores[b]; });
        const auto sortedFrom = [&](int floor) {
          std::vector<Move> kept;
          for (int i : order)
            if (scores[i] >= floor) kept.push_back(captures[i]);
          return kept;
        };
        // Looks the score up by the move's place in the generated list, so m has to be one of the
        // captures.
        const auto keptScoreIs = [&](Move m, int score) {
          return scores[std::find(captures.begin(), captures.end(), m) - captures.begin()] == score;
        };
        const std::string where = start.placement + std::string(" step ") + std::to_string(step);

        // Leftover killers or history would reorder the quiet moves, so the node starts from an
        // empty table.
        initializeHistory(mainSearch.order);
        const std::vector<Move> full = pick(FullHash);
        std::vector<Move> good = sortedFrom(-100), all = sortedFrom(std::numeric_limits<int>::min());
        // Fatal because std::equal below reads as many moves from full as good holds and would
        // otherwise run past the end.
        ASSERT_GE(full.size(), all.size()) << where;
        EXPECT_TRUE(std::equal(good.begin(), good.end(), full.begin())) << where;
        std::vector<Move> fullCaptures;
        for (Move m : full)
          if (std::find(captures.begin(), captures.end(), m) != captures.end()) fullCaptures.push_back(m);
        // Good captures and late captures are each in falling order, so with the quiet moves
        // filtered out the whole must equal the complete sorted list.
        EXPECT_EQ(fullCaptures, all) << where;
        if (!captures.empty()) {
          EXPECT_EQ(pos->bestCapture[pos->ply], std::max(0, *std::max_element(scores.begin(), scores.end())))
              << where;
        }

        // Fixed margins, and each high score as a margin and just above it.
        std::vector<int> margins = {-49, 0, 60, 150, 320, 550, 600, 700, 850, 1000, 1300};
        for (int score : scores) {
          // Each high score is tried as a margin that must still keep the capture and, one point
          // higher, as a margin that must drop it.
          if (score >= 550) {
            margins.push_back(score);
            margins.push_back(score + 1);
          }
        }
        for (int margin : margins) {
          const std::vector<Move> kept = sortedFrom(margin);
          EXPECT_EQ(pick(QuiescencePrepare, NoMoveMark, margin), kept) << where << " margin " << margin;
          if (kept.size() >= 2) {
            // The second-best capture serves as hash move: it has to come first, the best one
            // next, and it must not turn up again in its sorted place.
            std::vector<Move> hashFirst = {kept[1], kept[0]};
            hashFirst.insert(hashFirst.end(), kept.begin() + 2, kept.end());
            EXPECT_EQ(pick(QuiescencePrepare, kept[1], margin), hashFirst) << where << " margin " << margin;
          }
          // Counts margins of 600 or more that the weakest kept capture meets exactly, proof that
          // the inclusive edge was really tested up there.
          if (margin >= 600 && !kept.empty() && keptScoreIs(kept.back(), margin)) ++reachedHighMargins;
        }
      }
      // Play on, taking when possible: the legal list starts with the captures.
      Move legal[MoveListCapacity];
      const int count = moves(*pos, legal);
      if (count == 0) break;
      // A small generator of its own in unsigned arithmetic, which wraps without undefined
      // behaviour, so the games are the same on each run.
      seed = seed * 1103515245u + 12345u;
      const int choice = int((seed >> 16) % std::uint32_t(count));
      // One seed bit decides between any legal move and one of the first two, which are captures
      // if there are enough. With 30 moves and choice 17 the second form takes 17 % 2 = 1; the min
      // keeps the index valid when there is a single move.
      changeBoard(*pos, legal[(seed >> 8) & 1 ? choice : choice % std::min(count, 2)]);
    }
  }
  // Lower bounds on the work done, so that a change in the positions or in the games cannot leave
  // the comparisons above nearly unused.
  EXPECT_GE(checkedPositions, 150);
  EXPECT_GT(checkedEvasions, 0);
  EXPECT_GT(reachedHighMargins, 0);
}

}  // namespace
