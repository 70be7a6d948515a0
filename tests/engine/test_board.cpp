/*
 * Checks how a Position is set up, either from the initial array by resetBoard or from FEN fields
 * by editBoard, and the keys and piece-square tables it rests on. Derived fields are compared with
 * values worked out by hand, with a second set-up path, or with fresh recalculation through
 * freshPstScore and findInconsistency. The hash keys are drawn again by a separate generator,
 * because their order must not change. The tables, clock, search records and random source are
 * global, so the test that alters them puts table entries back before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "bitboard.h"
#include "board.h"
#include "clock.h"
#include "evaluate.h"
#include "order_moves.h"
#include "search.h"

namespace {

Square sq(const char* name) { return squareOf(name[0] - 'a', name[1] - '1'); }

std::unique_ptr<Position> freshPosition() {
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  return pos;
}

const char* const StartPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

// The key generator written out independently: 15-bit draws of the
// 214013 / 2531011 congruential generator, four to a key.
struct ReferenceGenerator {
  // From this seed the first draw is 32496: the new state is 4277191463, its upper half is 65264,
  // and masking to 15 bits takes off 32768.
  std::uint32_t state = 80180;
  HashKey draw() {
    // The unsigned product wraps modulo 2^32, which is part of the generator.
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
  }
  HashKey key() {
    // Separate initializers run from left to right. Four calls inside one expression could run in
    // any order and mix up the parts of the key.
    const HashKey r0 = draw(), r1 = draw(), r2 = draw(), r3 = draw();
    // Each 15-bit draw sits in a 16-bit field, which leaves the top bit of each field, bits 15,
    // 31, 47 and 63, at zero.
    return r0 | r1 << 16 | r2 << 32 | r3 << 48;
  }
};

}  // namespace

TEST(ResetBoard, InitialPositionFields) {
  auto pos = freshPosition();
  EXPECT_EQ(pos->ply, 1);
  EXPECT_EQ(pos->epSquare, NoSquare);
  EXPECT_EQ(pos->ttAge, 2);
  EXPECT_EQ(pos->sideToMove, White);
  EXPECT_EQ(pos->engineSide, Black);
  for (int right = 0; right < 4; ++right) EXPECT_EQ(pos->castleRights[right], 1);
  // Squares are numbered file * 8 + rank, so e1 is 32 and e8 is 39.
  EXPECT_EQ(pos->kingSquare[White], 32);
  EXPECT_EQ(pos->kingSquare[Black], 39);
  // Each byte is one file with rank 1 in its lowest bit. 0x42 has bits 1 and 6 set, which are
  // ranks 2 and 7.
  EXPECT_EQ(pos->pieceBB[Pawn], 0x4242424242424242u);
  EXPECT_EQ(pos->pieceBB[Rook], 0x8100000000000081u);
  EXPECT_EQ(pos->colorBB[White], 0x0303030303030303u);
  EXPECT_EQ(pos->colorBB[Black], 0xC0C0C0C0C0C0C0C0u);
  EXPECT_EQ(pos->material[White], 3950);
  EXPECT_EQ(pos->material[Black], 3950);
  // Both sides stand on mirrored squares with the same values, so the difference cancels out.
  EXPECT_EQ(pos->pstScore, 0);
  EXPECT_EQ(pos->board[sq("d1")], Queen);
  EXPECT_EQ(pos->board[sq("g8")], Knight);
  // An empty text means that no disagreement between the fields was found.
  EXPECT_EQ(findInconsistency(*pos), "");
}

TEST(ResetBoard, InitialAttackCounts) {
  auto pos = freshPosition();
  struct Count {
    const char* square;
    int white;
  };
  // Own pieces count as attacked when they are protected, and the king counts as an attacker: d2
  // has the knight b1, bishop c1, queen d1 and king e1, hence 4.
  const Count counts[] = {{"a3", 2}, {"b3", 2}, {"c3", 3}, {"d3", 2}, {"e3", 2}, {"f3", 3},
                          {"g3", 2}, {"h3", 2}, {"d2", 4}, {"e2", 4}, {"f2", 1}, {"b1", 1},
                          {"d1", 1}, {"e1", 1}, {"a1", 0}, {"a4", 0}};
  for (const Count& c : counts) {
    const Square s = sq(c.square);
    EXPECT_EQ(pos->attackCount[White][s], c.white) << c.square;
    // Black's count is looked up on the same file with the rank turned round, so a3 is compared
    // with a6.
    EXPECT_EQ(pos->attackCount[Black][squareOf(fileOf(s), 7 - rankOf(s))], c.white)
        << "mirror of " << c.square;
  }
  int sums[2] = {0, 0};
  for (Color c : {White, Black})
    for (Square s = 0; s < 64; ++s) sums[c] += pos->attackCount[c][s];
  // The 38 are 18 on the third rank, 14 on the second and 6 on the first.
  EXPECT_EQ(sums[White], 38);
  EXPECT_EQ(sums[Black], 38);
}

TEST(HashKeys, FixedSeedReproducible) {
  auto pos = freshPosition();
  // Keys never use bits 15, 31, 47, 63.
  for (Square s = 0; s < 64; ++s) EXPECT_EQ(pieceKeys[Black][Queen][s] & 0x8000800080008000u, 0u);
  // The whole draw order, which the book and learn file keys rest on:
  // white's types in code order (pawn, rook, knight, bishop, queen, king),
  // squares a1 to h8 within each, then black's; the en-passant keys 0..65;
  // the castling keys short before long per colour.
  ReferenceGenerator all;
  // A single generator runs through all the loops and the castling keys after them, so one draw
  // too many or too few shifts each later key; ASSERT stops at the first such difference.
  for (Color c : {White, Black})
    for (PieceType type = Pawn; type <= King; ++type)
      for (Square s = 0; s < 64; ++s)
        ASSERT_EQ(pieceKeys[c][type][s], all.key()) << c << " " << type << " " << s;
  for (int ep = 0; ep < EpKeyCount; ++ep) ASSERT_EQ(epKeys[ep], all.key()) << "en passant " << ep;
  EXPECT_EQ(castleKeys[WhiteShort], all.key());
  EXPECT_EQ(castleKeys[WhiteLong], all.key());
  EXPECT_EQ(castleKeys[BlackShort], all.key());
  EXPECT_EQ(castleKeys[BlackLong], all.key());

  const HashKey firstKey = pos->hashKey;
  HashKey copyOfKeys[2][PieceTypeCount][64];
  // Copied between two set-ups to show that the second resetBoard does not draw the keys again;
  // new keys would no longer fit stored books.
  std::memcpy(copyOfKeys, pieceKeys, sizeof copyOfKeys);
  resetBoard(*pos);
  EXPECT_EQ(pos->hashKey, firstKey);
  EXPECT_EQ(std::memcmp(copyOfKeys, pieceKeys, sizeof copyOfKeys), 0);
  // The entry for no piece is zero, so combining it into a key for an empty square changes
  // nothing.
  EXPECT_EQ(pieceKeys[White][NoPiece][5], 0u);
}

TEST(HashKeys, RootKeyIsSumOfPieceKeys) {
  auto pos = std::make_unique<Position>();
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/8/8/8/8/4K3", "w", "-", "-"));
  // Piece keys are added, not combined by exclusive or, and the castling keys are then applied on
  // top. All four appear although neither side may castle, so here they stand for missing rights.
  const HashKey expected = (pieceKeys[White][King][sq("e1")] + pieceKeys[Black][King][sq("e8")]) ^
                           castleKeys[0] ^ castleKeys[1] ^ castleKeys[2] ^ castleKeys[3];
  EXPECT_EQ(pos->hashKey, expected);
}

TEST(EditBoard, StartFenMatchesResetBoard) {
  auto reset = freshPosition();
  auto edited = std::make_unique<Position>();
  ASSERT_TRUE(editBoard(*edited, StartPlacement, "w", "KQkq", "-"));
  // The position made by resetBoard serves as the reference, so the two set-up paths cannot drift
  // apart unnoticed.
  EXPECT_EQ(std::memcmp(reset->board, edited->board, sizeof reset->board), 0);
  EXPECT_EQ(std::memcmp(reset->attackCount, edited->attackCount, sizeof reset->attackCount), 0);
  EXPECT_EQ(std::memcmp(reset->castleRights, edited->castleRights, 4), 0);
  EXPECT_EQ(std::memcmp(reset->pieceBB, edited->pieceBB, sizeof reset->pieceBB), 0);
  EXPECT_EQ(edited->occupiedDiagA, reset->occupiedDiagA);
  EXPECT_EQ(edited->occupiedRanks, reset->occupiedRanks);
  EXPECT_EQ(edited->material[White], 3950);
  EXPECT_EQ(edited->material[Black], 3950);
  EXPECT_EQ(edited->pstScore, 0);
  EXPECT_EQ(edited->hashKey, reset->hashKey);
  EXPECT_EQ(edited->engineSide, Black);
  EXPECT_EQ(edited->ply, 1);

  // Sets up over a position already in use. The engine takes the side that is not to move, so
  // engineSide turns round together with sideToMove.
  ASSERT_TRUE(editBoard(*edited, StartPlacement, "b", "KQkq", "-"));
  EXPECT_EQ(edited->sideToMove, Black);
  EXPECT_EQ(edited->engineSide, White);
}

TEST(EditBoard, CastlingField) {
  struct Case {
    const char* placement;
    const char* castling;
    std::uint8_t rights[4];  // white long, white short, black long, black short
  };
  // The expected rights are in the order Q, K, q, k, not in the order of the FEN letters: "KQ"
  // gives {1, 1, 0, 0}. An unknown letter is passed over, and in the last case a rook of the wrong
  // colour in the corner does not keep the right alive.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R", "KQ", {1, 1, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R", "-", {0, 0, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R", "Kx", {0, 1, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R", "kq", {0, 0, 1, 1}},
      // Rights whose rook or king is away from home are dropped.
      {"r3k3/8/8/8/8/8/8/R3K1R1", "KQkq", {1, 0, 1, 0}},
      {"r3k2r/8/8/8/8/8/8/R2K3R", "KQkq", {0, 0, 1, 1}},
      {"r3k2b/8/8/8/8/8/8/R3K2R", "KQkq", {1, 1, 1, 0}},
      {"R3k2r/8/8/8/8/8/8/r3K2R", "KQkq", {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    ASSERT_TRUE(editBoard(*pos, c.placement, "w", c.castling, "-")) << c.placement;
    for (int right = 0; right < 4; ++right)
      EXPECT_EQ(pos->castleRights[right], c.rights[right])
          << c.placement << " " << c.castling << " right " << right;
  }
}

TEST(EditBoard, EnPassantField) {
  struct Case {
    const char* placement;
    const char* side;
    const char* ep;
    Square expected;
  };
  // The square is kept if an enemy pawn stands just past it: e3 with black to move needs the white
  // pawn on e4, and becomes 4 * 8 + 2 = 34. The same e3 with white to move is dropped.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "e3", 34},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR", "w", "e6", sq("e6")},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "e9", NoSquare},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "i3", NoSquare},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "-", NoSquare},
      // No pawn that could just have double-stepped beside the square.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "d3", NoSquare},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "w", "e3", NoSquare},
      {StartPlacement, "w", "e6", NoSquare},
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    // A useless en-passant field does not refuse the position; editBoard still returns true and
    // stores NoSquare.
    ASSERT_TRUE(editBoard(*pos, c.placement, c.side, "KQkq", c.ep));
    EXPECT_EQ(pos->epSquare, c.expected) << c.placement << " " << c.side << " " << c.ep;
  }
}

TEST(EditBoard, RefusesUnsoundPlacementAndKeepsPosition) {
  const char* const refused[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR",   // 65 squares
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN",     // 63 squares
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8",  // a ninth rank
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQQBNR",    // no white king
      "rnbqkbnk/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",    // two black kings
      "4k2P/8/8/8/8/8/8/4K3",                           // white pawn on h8
      "4k3/8/8/8/8/8/8/p3K3",                           // black pawn on a1
      "",
  };
  auto pos = std::make_unique<Position>();
  // Side, castling and placement all differ from what the refused calls pass in, so a field
  // written before the refusal would show.
  ASSERT_TRUE(editBoard(*pos, "4k3/8/8/3p4/8/8/8/4K2R", "b", "K", "-"));
  auto before = std::make_unique<Position>();
  // Copies raw bytes so that padding is equal too; the comparison below covers the whole object,
  // and a copy by members need not carry padding over.
  std::memcpy(before.get(), pos.get(), sizeof(Position));
  // The same position goes through every refusal without being set up again, so damage from one
  // case would also show in the next ones.
  for (const char* placement : refused) {
    EXPECT_FALSE(editBoard(*pos, placement, "w", "KQkq", "-")) << placement;
    EXPECT_EQ(std::memcmp(pos.get(), before.get(), sizeof(Position)), 0) << placement;
  }
}

TEST(EditBoard, MaterialAndPieceSquareScore) {
  auto pos = std::make_unique<Position>();
  // White: king, queen, rook, pawn e7; black: king, knight.
  ASSERT_TRUE(editBoard(*pos, "4k1n1/4P3/8/8/8/8/8/R2QK3", "w", "-", "-"));
  EXPECT_EQ(pos->material[White], 1500);
  EXPECT_EQ(pos->material[Black], 300);
  EXPECT_EQ(pos->pstScore, freshPstScore(*pos));
  // The phase is the material of both sides divided by 1024: 1500 + 300 = 1800 gives 1.
  const int phase = 1800 / 1024;
  // The score is white's table values minus black's, with both kings included.
  const int expected = pstTable[phase][White][King][sq("e1")] + pstTable[phase][White][Queen][sq("d1")] +
                       pstTable[phase][White][Rook][sq("a1")] + pstTable[phase][White][Pawn][sq("e7")] -
                       pstTable[phase][Black][King][sq("e8")] - pstTable[phase][Black][Knight][sq("g8")];
  EXPECT_EQ(pos->pstScore, expected);
  EXPECT_EQ(findInconsistency(*pos), "");
}

TEST(PieceSquareTables, ValuesInterpolationAndMirror) {
  // Fills the tables, so it has to come before they are read. The weight of the second value is 7
  // - phase over 7: phase 7 holds the O value alone and phase 0 the E value alone.
  initializeEval();
  EXPECT_EQ(pstTable[7][White][Pawn][sq("e2")], -5);
  EXPECT_EQ(pstTable[0][White][Pawn][sq("a7")], 40);
  // d7 pawn, O = 20, E = 50 at phase 3: 20 - trunc(-30 * 4 / 7) = 37.
  EXPECT_EQ(pstTable[3][White][Pawn][sq("d7")], 37);
  // King a8, O = -70, E = -20 at phase 2: -70 - trunc(-50 * 5 / 7) = -35.
  EXPECT_EQ(pstTable[2][White][King][sq("a8")], -35);
  EXPECT_EQ(pstTable[7][White][Queen][sq("d1")], -6);
  EXPECT_EQ(pstTable[4][White][Knight][sq("d4")], 8);
  // Black's entry must equal white's on the same file with the rank turned round. The initial
  // position's score of 0 depends on this symmetry.
  for (int phase = 0; phase < PhaseCount; ++phase)
    for (PieceType type = Pawn; type <= King; ++type)
      for (Square s = 0; s < 64; ++s)
        ASSERT_EQ(pstTable[phase][Black][type][squareOf(fileOf(s), 7 - rankOf(s))],
                  pstTable[phase][White][type][s]);
}

TEST(PieceSquareTables, PhaseCappedAtSeven) {
  auto pos = std::make_unique<Position>();
  // Nine queens and full pieces each side: over 8191 in total.
  ASSERT_TRUE(editBoard(*pos, "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ", "w", "-", "-"));
  // Makes sure the cap is really reached: from 8192 on, dividing by 1024 gives 8 or more.
  EXPECT_GT(pos->material[White] + pos->material[Black], 8191);
  EXPECT_EQ(pstPhase(*pos), 7);
  EXPECT_EQ(pos->pstScore, freshPstScore(*pos));
}

TEST(Setters, SideToMoveAndTtAge) {
  auto pos = std::make_unique<Position>();
  ASSERT_TRUE(editBoard(*pos, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", "b", "KQkq", "e3"));
  // Setting the side that is already on move keeps the en-passant square; a real change of side
  // clears it, because the right to capture belonged to the other side.
  setColorOnMove(*pos, Black);
  EXPECT_EQ(pos->epSquare, sq("e3"));
  setColorOnMove(*pos, White);
  EXPECT_EQ(pos->epSquare, NoSquare);
  EXPECT_EQ(pos->sideToMove, White);

  pos->ttAge = 7;
  // The age runs from 0 to 7 and wraps round, so advancing from 7 gives 0 and stepping back from 0
  // gives 7 again.
  advanceTtAge(*pos);
  EXPECT_EQ(pos->ttAge, 0);
  retreatTtAge(*pos);
  EXPECT_EQ(pos->ttAge, 7);
  // A position just set up is at ply 1, not 0, which leaves one ply less than MaxPly.
  EXPECT_EQ(pliesLeft(*pos), MaxPly - 1);
}

// Set-up changes the position it is given and nothing else: the search
// threads read the tables, and the game's records are the interpreter's to
// reset once the threads have stopped. A refused placement is no different.
TEST(SetUp, TouchesNothingButItsPosition) {
  auto pos = std::make_unique<Position>();
  const struct {
    const char* what;
    // Lambdas without captures convert to this pointer type. Each returns true when the set-up
    // ended as intended, so the refused case negates the result of editBoard.
    bool (*setUp)(Position&);
  } cases[] = {
      {"new game",
       [](Position& p) {
         resetBoard(p);
         return true;
       }},
      {"FEN", [](Position& p) { return editBoard(p, "4k3/8/8/3pP3/8/8/8/R3K3", "w", "Q", "d6"); }},
      {"refused FEN", [](Position& p) { return !editBoard(p, "8/8/8", "w", "-", "-"); }},
  };
  for (const auto& c : cases) {
    // Puts in values that a reset would not leave behind, here and in the records below, so any
    // write by the set-up shows up.
    timeControl.storeTill = -17;
    moveStartMs = -1;
    mainSearch.order.history[White][BalanceOffset][sq("g1")][sq("f3")] = 5;
    mainSearch.order.killers[Black][3][0] = makeMove(sq("g8"), sq("f6"), Knight);
    // Seeds, notes the first draw and seeds again. If the set-up draws or reseeds, the draw after
    // it no longer matches.
    seedRandom(1);
    const int nextDraw = drawRandom();
    seedRandom(1);
    // A flat copy of the three-dimensional table; the entry for a colour, type and square is at
    // (colour * PieceTypeCount + type) * 64 + square.
    auto keys = std::make_unique<HashKey[]>(sizeof pieceKeys / sizeof(HashKey));
    std::memcpy(keys.get(), pieceKeys, sizeof pieceKeys);
    const std::int16_t pawnValue = pstTable[4][Black][Pawn][sq("d5")];
    pieceKeys[White][Queen][sq("d4")] ^= 1;  // a rebuilt table would mend it
    pstTable[4][Black][Pawn][sq("d5")] = 99;

    ASSERT_TRUE(c.setUp(*pos)) << c.what;
    EXPECT_EQ(timeControl.storeTill, -17) << c.what;
    EXPECT_EQ(moveStartMs, -1) << c.what;
    EXPECT_EQ(mainSearch.order.history[White][BalanceOffset][sq("g1")][sq("f3")], 5) << c.what;
    EXPECT_EQ(mainSearch.order.killers[Black][3][0], makeMove(sq("g8"), sq("f6"), Knight)) << c.what;
    EXPECT_EQ(drawRandom(), nextDraw) << c.what;
    // Undoes the flipped bit before comparing, so the check holds only while the altered key is
    // still in place.
    EXPECT_EQ(pieceKeys[White][Queen][sq("d4")] ^ 1, keys[(White * PieceTypeCount + Queen) * 64 + sq("d4")])
        << c.what;
    EXPECT_EQ(pstTable[4][Black][Pawn][sq("d5")], 99) << c.what;

    // A second flip of the same bit restores the key; later cases and tests read the same table.
    pieceKeys[White][Queen][sq("d4")] ^= 1;
    pstTable[4][Black][Pawn][sq("d5")] = pawnValue;
  }
  // Global state outlives the test, so the marker value is taken out again for the tests that
  // follow.
  timeControl.storeTill = 0;
  initializeHistory(mainSearch.order);
}
