// The five generators: exact move order, from positions built so that
// every ordering rule shows.
#include <gtest/gtest.h>

#include <string>

#include "aimoves.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "pawn_moves.h"
#include "position_fixture.h"
#include "verify.h"

namespace {

// The Evasion cases below have the side to move in check; the MateTries case does not. The order
// of the names carries no meaning, since generate() maps each one to its function by name.
enum class Generator { Captures, Quiets, MateTries, EvasionCaptures, EvasionOthers };

// Runs one generator on a local array and turns the result into text such as "b1a3 b1c3", one word
// per move in the order produced. Comparing that text makes a reordered list fail as surely as a
// missing move.
std::string generate(Position& pos, Generator generator) {
  Move list[MoveListCapacity];
  int count = 0;
  switch (generator) {
    case Generator::Captures: count = captureMoves(pos, list); break;
    case Generator::Quiets: count = aiMoves(pos, list); break;
    case Generator::MateTries: count = mateTries(pos, list); break;
    case Generator::EvasionCaptures: count = checkEvasionCaptures(pos, list); break;
    case Generator::EvasionOthers: count = checkEvasionOthers(pos, list); break;
  }
  // The mark sits at list[count], one past the last move, so a generator may fill at most
  // MoveListCapacity - 1 slots. Code that walks a list up to the mark, without the count, depends
  // on it.
  EXPECT_TRUE(isNoMove(list[count])) << "the slot after the last move carries the no-move mark";
  return listText(list, count);
}

// The fen strings carry four fields: placement, side to move, castling rights and en-passant
// square. The order of the words in expected matters, and an empty string means that no move may
// be listed.
struct OrderCase {
  const char* what;
  const char* fen;
  Generator generator;
  const char* expected;
};

// The piece order differs by generator: Captures runs bishop, rook, queen, knight, while MateTries
// runs queen, rook, knight, bishop. Promotions differ too. Captures lists the queen promotions of
// b7 (b7b8Q b7a8Q b7c8Q), then the ordinary pawn captures, then all knight, all rook and all
// bishop promotions. The evasion generators keep one pawn's move together with its four pieces, as
// in c7d8Q c7d8N c7d8R c7d8B.
const OrderCase OrderCases[] = {
    {"no captures at the start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", Generator::Captures,
     ""},
    {"knights, single pushes, double pushes at the start",
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", Generator::Quiets,
     "b1a3 b1c3 g1f3 g1h3 a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4"},
    {"black's quiet moves run the same way", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
     Generator::Quiets,
     "b8a6 b8c6 g8f6 g8h6 a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6 a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5"},
    {"pieces, queen promotions, pawn captures with en passant, under-promotions, king",
     "r1n1k3/1P6/2p2b2/3pP2p/R6n/2Q3NB/3n4/4K3 w - d6", Generator::Captures,
     "h3c8 a4a8 a4h4 c3c6 c3d2 g3h5 b7b8Q b7a8Q b7c8Q e5d6 e5f6 b7b8N b7a8N b7c8N b7b8R b7a8R b7c8R b7b8B "
     "b7a8B b7c8B e1d2"},
    {"a seventh-rank pawn promotes only in the capture generator", "4k3/P7/8/8/8/8/8/4K3 w - -",
     Generator::Captures, "a7a8Q a7a8N a7a8R a7a8B"},
    {"a seventh-rank pawn has no quiet move", "4k3/P7/8/8/8/8/8/4K3 w - -", Generator::Quiets,
     "e1d1 e1d2 e1e2 e1f1 e1f2"},
    {"rooks, king, then castling short before long", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", Generator::Quiets,
     "a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1b1 a1c1 a1d1 h1f1 h1g1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 e1d1 e1d2 e1e2 "
     "e1f1 e1f2 e1g1 e1c1"},
    {"safe checks: queens, rooks, knights, bishops", "4k1B1/R7/4K3/1N6/8/8/8/3Q4 w - -", Generator::MateTries,
     "d1d7 a7e7 b5c7 b5d6 g8f7"},
    {"the king takes an unguarded checking rook", "4k3/8/8/8/8/8/4r3/4K3 w - -", Generator::EvasionCaptures,
     "e1e2"},
    {"the king does not take a guarded checking rook", "4k3/8/8/8/8/6n1/4r3/4K3 w - -",
     Generator::EvasionCaptures, ""},
    {"a pawn that stepped into check is taken en passant", "8/8/8/4k3/3Pp3/8/8/4K3 b - d3",
     Generator::EvasionCaptures, "e4d3 e5d4"},
    {"captures on the last rank: pieces first, then each pawn's four promotions",
     "3r4/1NP1P3/8/8/8/8/8/3K3k w - -", Generator::EvasionCaptures,
     "b7d8 c7d8Q c7d8N c7d8R c7d8B e7d8Q e7d8N e7d8R e7d8B"},
    {"a pinned piece does not take the checker", "4k3/8/8/8/1b6/5n2/3N2P1/4K3 w - -",
     Generator::EvasionCaptures, "g2f3"},
    {"an interposition by a pinned knight is still listed", "4r2k/8/8/8/1b6/8/3N4/4K3 w - -",
     Generator::EvasionOthers, "d2e4 e1d1 e1f1 e1f2"},
    {"the king does not step away along the checking line", "4k3/8/8/8/8/8/8/r2K4 w - -",
     Generator::EvasionOthers, "d1c2 d1d2 d1e2"},
    {"knights, bishops, rooks, queens, promotions, then the king", "r6K/3N2P1/2Q5/8/8/1B5k/8/4R3 w - -",
     Generator::EvasionOthers, "d7b8 d7f8 b3g8 e1e8 c6c8 g7g8Q g7g8N g7g8R g7g8B h8h7"},
    {"single pushes before double pushes when blocking", "4k3/8/8/b7/8/8/1PP5/4K3 w - -",
     Generator::EvasionOthers, "c2c3 b2b4 e1d1 e1e2 e1f1 e1f2"},
    {"double check leaves only king moves", "4k3/8/8/8/7b/8/4r3/4K3 w - -", Generator::EvasionOthers,
     "e1d1 e1f1"},
};

TEST(MoveGenerators, OrderOfEachGenerator) {
  for (const OrderCase& c : OrderCases) {
    auto pos = fenPosition(c.fen);
    EXPECT_EQ(generate(*pos, c.generator), c.expected) << c.what;
  }
}

// In expected, short castling comes before long, the order in which aiMoves lists them. An empty
// string means that neither may appear.
struct CastlingCase {
  const char* what;
  const char* fen;
  const char* expected;
};

// The king's path decides, not the rook's. With black rooks on b8 and f8, f1 is attacked and e1g1
// drops out, but b1 is crossed only by the rook, so e1c1 stays. A piece standing on b1 still
// blocks long castling, because the rook has to pass it.
const CastlingCase CastlingCases[] = {
    {"both sides free", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1 e1c1"},
    {"black too", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8 e8c8"},
    {"f1 attacked stops short; b1 attacked does not stop long", "1r2kr2/8/8/8/8/8/8/R3K2R w KQ -", "e1c1"},
    {"d1 attacked stops long", "r3k2r/8/8/8/6b1/8/8/R3K2R w KQkq -", "e1g1"},
    {"c8 attacked stops black's long", "r3k2r/8/8/8/8/8/8/2R1K2R b KQkq -", "e8g8"},
    {"a piece on b1 or g1 stops castling", "r3k2r/8/8/8/8/8/8/RN2K1NR w KQkq -", ""},
    {"only the rights given", "r3k2r/8/8/8/8/8/8/R3K2R w Qk -", "e1c1"},
};

TEST(MoveGenerators, CastlingConditions) {
  for (const CastlingCase& c : CastlingCases) {
    auto pos = fenPosition(c.fen);
    Move list[MoveListCapacity];
    const int count = aiMoves(*pos, list);
    std::string castling;
    for (int i = 0; i < count; ++i) {
      // Whole move words are compared, so the rook and other king moves in the list are skipped.
      // Testing all four constants lets the same loop serve rows with either side to move.
      const Move m = list[i];
      if (m != WhiteShortCastle && m != WhiteLongCastle && m != BlackShortCastle && m != BlackLongCastle)
        continue;
      castling += castling.empty() ? "" : " ";
      castling += moveText(m);
    }
    EXPECT_EQ(castling, c.expected) << c.what;
  }
}

// The knight on f3 gives check, and the bishop on b4 pins the knight on d2 that could take it. The
// generators therefore have a pin to find here, and whatever they change while testing for it must
// be put back.
TEST(MoveGenerators, EvasionPinTestsLeaveThePositionAlone) {
  auto pos = fenPosition("4k3/8/8/8/1b6/5n2/3N2P1/4K3 w - -");
  PositionSnapshot before;
  takeSnapshot(*pos, before);
  Move list[MoveListCapacity];
  checkEvasionCaptures(*pos, list);
  checkEvasionOthers(*pos, list);
  EXPECT_EQ(checkAfterUnmake(before, *pos), "");
}

}  // namespace
