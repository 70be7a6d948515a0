// The legal move list, legality, check and mate, and the search's rule-draw test.
#include <gtest/gtest.h>

#include <string>

#include "aimoves.h"
#include "capture_moves.h"
#include "moves.h"
#include "order_moves.h"
#include "position_fixture.h"
#include "validate.h"

namespace {

// The list ends with a no-move that is not counted, so the buffer needs room for one more than the
// moves.
std::string legalMoves(Position& pos) {
  Move list[MoveListCapacity];
  const int count = moves(pos, list);
  EXPECT_TRUE(isNoMove(list[count]));
  return listText(list, count);
}

// These moves are not yet tested for leaving the king attacked, which lets tests compare them with
// the legal list.
std::string quietMoves(const Position& pos) {
  Move list[MoveListCapacity];
  return listText(list, aiMoves(pos, list));
}

// The added spaces force a whole-word match, so "a7a8" is not found inside "a7a8Q".
bool contains(const std::string& list, const std::string& move) {
  return (" " + list + " ").find(" " + move + " ") != std::string::npos;
}

// The start position has no captures and no move that exposes the king, so both lists must agree,
// order included.
TEST(LegalMoves, QuietMovesInGenerationOrderAtTheStart) {
  auto pos = startPosition();
  EXPECT_EQ(legalMoves(*pos), quietMoves(*pos));
}

TEST(LegalMoves, CapturesComeFirst) {
  auto pos = startPosition();
  playMoves(*pos, {"e2e4", "d7d5"});
  EXPECT_EQ(legalMoves(*pos).substr(0, 4), "e4d5");
}

// Queen and knight promotions, en passant (+100), a bishop taking a knight
// a pawn guards (about -25), the rook and bishop promotions (-100).
TEST(LegalMoves, CapturesSortedByOrderScore) {
  auto pos = fenPosition("4k3/P7/1p6/2n1pP2/8/B7/8/4K3 w - e6");
  EXPECT_EQ(legalMoves(*pos).substr(0, 34), "a7a8Q a7a8N f5e6 a3c5 a7a8R a7a8B ");
  // The best order score at this ply, here that of the queen promotion at the head of the list.
  EXPECT_EQ(pos->bestCapture[pos->ply], 900);
  const Move bishopTakes = algebraicMoveToDBMove(*pos, "a3c5");
  EXPECT_LT(captureOrderScore(*pos, bishopTakes), 100);
  EXPECT_GT(captureOrderScore(*pos, bishopTakes), -100);
}

TEST(LegalMoves, NegativeBestCaptureIsRecordedAsZero) {
  // The only capture, queen takes d5, loses the queen to the pawn on c6, so its score is negative.
  auto pos = fenPosition("4k3/8/2p5/3p4/8/8/8/3QK3 w - -");
  legalMoves(*pos);
  EXPECT_EQ(pos->bestCapture[pos->ply], 0);
}

// With the per-ply record full no move can be tried, so none is listed;
// mate is not claimed on that ground.
TEST(LegalMoves, NoneWhenTheRecordIsFull) {
  auto pos = fenPosition("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
  pos->ply = MaxPly;
  Move list[MoveListCapacity];
  EXPECT_EQ(moves(*pos, list), 0);
  EXPECT_TRUE(isNoMove(list[0]));
  EXPECT_FALSE(isCheckmate(*pos));
  auto start = startPosition();
  // One free record is enough to try each move in turn, so all 20 opening moves appear.
  start->ply = MaxPly - 1;
  EXPECT_EQ(moves(*start, list), 20);
}

struct FilterCase {
  const char* what;
  const char* fen;
  const char* move;  // produced by aiMoves, not legal
};

// In the second case the king itself shields e1 from the rook on a1, so the attack test must run
// with the king already gone from d1.
const FilterCase FilterCases[] = {
    {"no castling out of check", "4r2k/8/8/8/8/8/8/4K2R w K -", "e1g1"},
    {"the king does not step back along the checking rook's line", "4k3/8/8/8/8/8/8/r2K4 w - -", "d1e1"},
    {"a pinned knight stays", "4k3/4r3/8/8/8/8/4N3/4K3 w - -", "e2c3"},
};

TEST(LegalMoves, TheKingIsNeverTaken) {
  // Set up with black in check and white to move.
  auto pos = fenPosition("4k2R/8/8/8/8/8/8/4K3 w - -");
  Move list[MoveListCapacity];
  const int count = captureMoves(*pos, list);
  EXPECT_TRUE(contains(listText(list, count), "h8e8"));
  EXPECT_FALSE(contains(legalMoves(*pos), "h8e8"));
  EXPECT_FALSE(isLegal(*pos, algebraicMoveToDBMove(*pos, "h8e8")));
  EXPECT_TRUE(isNoMove(algebraicMoveToDBMove(*pos, "Rxe8")));
}

TEST(LegalMoves, MovesThatLeaveTheKingAttackedAreDropped) {
  for (const FilterCase& c : FilterCases) {
    auto pos = fenPosition(c.fen);
    // Confirms that the generator does produce the move, so its absence from the legal list is due
    // to the legality test.
    EXPECT_TRUE(contains(quietMoves(*pos), c.move)) << c.what;
    EXPECT_FALSE(contains(legalMoves(*pos), c.move)) << c.what;
  }
}

TEST(Legality, IsLegalMatchesTheLegalList) {
  auto pos = startPosition();
  const Move e2e4 = makeMove(sq("e2"), sq("e4"), Pawn);
  EXPECT_TRUE(isLegal(*pos, e2e4));
  EXPECT_FALSE(isLegal(*pos, makeMove(sq("e2"), sq("e5"), Pawn)));
  // The right squares and piece are not enough: a move carrying the no-move mark is refused.
  EXPECT_FALSE(isLegal(*pos, e2e4 | NoMoveMark));
  EXPECT_FALSE(isLegal(*pos, NullMove));
  EXPECT_FALSE(isLegal(*pos, makeMove(sq("e2"), sq("e4"), Knight)));
}

struct GameEndCase {
  const char* what;
  const char* fen;
  bool inCheck;
  bool mate;
};

const GameEndCase GameEndCases[] = {
    {"fool's mate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", true, true},
    {"a blocked rook gives no check", "6rk/6pp/8/8/8/8/8/K6R b - -", false, false},
    {"back-rank mate delivered", "3R2k1/5ppp/8/8/8/8/8/K7 b - -", true, true},
    {"check with an escape", "4k3/8/8/8/8/8/8/R3K3 b - -", false, false},
    {"check that can be blocked", "4k3/8/8/8/8/8/3n4/r3K3 w - -", true, false},
    {"stalemate is not checkmate", "7k/5Q2/6K1/8/8/8/8/8 b - -", false, false},
};

TEST(GameEnd, CheckAndCheckmate) {
  for (const GameEndCase& c : GameEndCases) {
    auto pos = fenPosition(c.fen);
    EXPECT_EQ(isInCheck(*pos, pos->sideToMove), c.inCheck) << c.what;
    EXPECT_EQ(isCheckmate(*pos), c.mate) << c.what;
  }
  auto stalemate = fenPosition("7k/5Q2/6K1/8/8/8/8/8 b - -");
  // The list is empty here too, so only the absence of check separates this from mate.
  EXPECT_EQ(legalMoves(*stalemate), "");
}

struct RepetitionCase {
  const char* what;
  std::initializer_list<const char*> moves;
  bool draw;
};

// A single earlier occurrence is enough for a draw. In the en-passant case the position after e7e5
// still had its en-passant square, so the same placement four plies later does not match it.
const RepetitionCase RepetitionCases[] = {
    {"knights out and back", {"g1f3", "g8f6", "f3g1", "f6g8"}, true},
    {"one move short", {"g1f3", "g8f6", "f3g1"}, false},
    {"after pawn moves", {"e2e4", "e7e5", "g1f3", "b8c6", "f3g1", "c6b8", "g1f3"}, true},
    {"an en-passant square makes a different position",
     {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8"},
     false},
    {"same placement, other side to move", {"g1f3", "g8f6", "f3g1", "f6g8", "b1c3"}, false},
    {"a longer cycle", {"g1f3", "g8f6", "b1c3", "b8c6", "c3b1", "c6b8", "f3g1", "f6g8"}, true},
    {"positions before a pawn move do not count", {"g1f3", "g8f6", "f3g1", "e7e6", "g1f3"}, false},
};

TEST(SearchDraw, Repetition) {
  for (const RepetitionCase& c : RepetitionCases) {
    auto pos = startPosition();
    playMoves(*pos, c.moves);
    EXPECT_EQ(isSearchDraw(*pos), c.draw) << c.what;
  }
}

// A null move's undo record holds no key: whatever an earlier make left
// there must not count as an earlier position.
TEST(SearchDraw, NoRepetitionAcrossANullMove) {
  auto pos = startPosition();
  playMoves(*pos, {"g1f3", "g8f6", "f3g1", "f6g8"});
  ASSERT_TRUE(isSearchDraw(*pos));
  // Only the move is replaced; undo[1] keeps the start position's key, which equals the current
  // one. The backward scan must therefore stop at the null move.
  pos->moveHistory[1] = NullMove;
  EXPECT_FALSE(isSearchDraw(*pos));
}

struct FiftyCase {
  int ply;             // of the node
  int irreversibleAt;  // ply of the only capture or pawn move, 0 for none
  bool capture;        // a capture rather than a pawn move
  bool draw;
  int setupClock = 0;  // the half-move clock of the set-up FEN
};

// Plies count from 1, so a node at ply 101 has 100 half-moves behind it and is a draw. After an
// irreversible move at ply 50, ply 150 has 99 and ply 151 has 100. The set-up clock is added only
// when no such move was made: 43 + 57 = 100 draws at ply 44, but at ply 60 with a capture at 10
// only 49 count.
const FiftyCase FiftyCases[] = {
    {101, 0, false, true},
    {100, 0, false, false},
    {101, 1, false, false},
    {102, 1, false, true},
    {102, 1, true, true},
    {150, 50, true, false},
    {151, 50, false, true},
    {151, 51, true, false},
    // the plies before set-up count as well, until a capture or pawn move
    {44, 0, false, true, 57},
    {43, 0, false, false, 57},
    {1, 0, false, true, 100},
    {1, 0, false, false, 99},
    {60, 10, true, false, 57},
    {111, 10, false, true, 57},
};

TEST(SearchDraw, FiftyMoveRule) {
  const Move knightMove = makeMove(sq("b1"), sq("c3"), Knight);
  for (const FiftyCase& c : FiftyCases) {
    auto pos = startPosition();
    // Fills the records directly instead of playing moves; the board stays at the start, since the
    // rule is judged from the records, ply and set-up clock.
    for (int q = 1; q < c.ply; ++q) {
      pos->moveHistory[q] = knightMove;
      pos->undo[q].captured = NoPiece;
      pos->undo[q].hashKey = 1000 + q;  // no repetition anywhere
    }
    if (c.irreversibleAt > 0) {
      // Either sign alone makes a ply irreversible: a captured piece in the undo record, or a pawn
      // move in the history.
      if (c.capture) pos->undo[c.irreversibleAt].captured = Knight;
      else pos->moveHistory[c.irreversibleAt] = makeMove(sq("e2"), sq("e3"), Pawn);
    }
    pos->ply = c.ply;
    pos->setupHalfmoveClock = c.setupClock;
    EXPECT_EQ(isSearchDraw(*pos), c.draw)
        << "ply " << c.ply << ", irreversible at " << c.irreversibleAt << ", set-up clock " << c.setupClock;
  }
}

}  // namespace
