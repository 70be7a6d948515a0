#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/board_model.h"

namespace {

std::uint64_t perft(BoardState& board, MoveGenerator& generator, int depth) {
  MoveList list;
  generator.genLegal(board, list);
  if (depth == 1) return static_cast<std::uint64_t>(list.count);
  std::uint64_t nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    BoardMove move = list.moves[i];
    generator.applyMove(board, move);
    nodes += perft(board, generator, depth - 1);
    generator.retractMove(board, move);
  }
  return nodes;
}

struct PerftCase {
  const char* fen;
  int depth;
  std::uint64_t nodes;
};

// Published counts; the sanitizer build runs one ply less.
#ifdef DW_SANITIZE
constexpr int PerftDepthCut = 1;
#else
constexpr int PerftDepthCut = 0;
#endif

TEST(BoardPerft, MatchesPublishedCounts) {
  const PerftCase cases[] = {
      {StartFen, 5 - PerftDepthCut, PerftDepthCut ? 197281u : 4865609u},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4 - PerftDepthCut,
       PerftDepthCut ? 97862u : 4085603u},
      // en passant, promotions and checks
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624u},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4 - PerftDepthCut,
       PerftDepthCut ? 9467u : 422333u},
  };
  MoveGenerator generator;
  for (const PerftCase& c : cases) {
    BoardModel board;
    board.setFen(c.fen);
    const std::string before = board.toFen();
    EXPECT_EQ(perft(board, generator, c.depth), c.nodes) << c.fen << " depth " << c.depth;
    EXPECT_EQ(board.toFen(), before) << "make and unmake must restore the board";
  }
}

struct ReadCase {
  const char* fen;
  const char* text;
  const char* expected;  // coordinate text, or "" for no move
  int status;
};

TEST(BoardParseMove, ReadsSanAndCoordinateText) {
  const char* const knights = "rnbqkb1r/ppp1pppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1";
  const char* const promotion = "8/4P3/8/8/8/8/k7/4K3 w - - 0 1";
  const char* const castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* const blackCastling = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
  const char* const capture = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1";
  const ReadCase cases[] = {
      {StartFen, "e2e4", "e2e4", MoveValid},
      {StartFen, "e4", "e2e4", MoveValid},
      {StartFen, "Nf3", "g1f3", MoveValid},
      {StartFen, "g1f3", "g1f3", MoveValid},
      {StartFen, "Ng1-f3!?", "g1f3", MoveValid},
      // a letter that names another piece than the one on the origin
      {StartFen, "Ne2e4", "", MoveNotUnique},
      {StartFen, "Bg1f3", "", MoveNotUnique},
      {castling, "Re1g1", "", MoveNotUnique},
      {castling, "Ke1g1", "e1g1", MoveValid},
      {StartFen, "e5", "", MoveNotUnique},
      // a lowercase piece letter in front names the piece; b is the b-file
      {StartFen, "nf3", "g1f3", MoveValid},
      {StartFen, "qd3", "", MoveNotUnique},
      {StartFen, "bb4", "b2b4", MoveValid},
      {castling, "rh2", "h1h2", MoveValid},
      {castling, "ke2", "e1e2", MoveValid},
      {StartFen, "Ke2", "", MoveNotUnique},
      {StartFen, "x", "", MoveNoText},
      {StartFen, "", "", MoveNoText},
      {StartFen, "  ", "", MoveNoText},
      {capture, "exd5", "e4d5", MoveValid},
      {capture, "e4xd5", "e4d5", MoveValid},
      {capture, "ed", "e4d5", MoveValid},
      {knights, "Nbd7", "b8d7", MoveValid},
      {knights, "Nfd7", "f6d7", MoveValid},
      {knights, "Nd7", "", MoveNotUnique},
      {knights, "b8d7", "b8d7", MoveValid},
      {promotion, "e8", "e7e8q", MoveValid},
      {promotion, "e8=Q", "e7e8q", MoveValid},
      {promotion, "e7e8n", "e7e8n", MoveValid},
      {promotion, "e8N+", "e7e8n", MoveValid},
      {promotion, "e7e8", "e7e8q", MoveValid},
      {castling, "0-0", "e1g1", MoveValid},
      {castling, "o-o", "e1g1", MoveValid},
      {castling, "O-O-O+", "e1c1", MoveValid},
      {castling, "OOO", "e1c1", MoveValid},
      {castling, "e1g1", "e1g1", MoveValid},
      {castling, "00", "e1g1", MoveValid},
      // the null move and move numbers of a variation are no castling
      {castling, "0000", "", MoveNoText},
      {castling, "100.", "", MoveNoText},
      {castling, "1000...", "", MoveNoText},
      {blackCastling, "O-O", "e8g8", MoveValid},
      {blackCastling, "0-0-0", "e8c8", MoveValid},
  };
  for (const ReadCase& c : cases) {
    BoardModel board;
    board.setFen(c.fen);
    const BoardMove move = board.parseMove(c.text);
    EXPECT_EQ(move.status, c.status) << c.fen << " \"" << c.text << '"';
    EXPECT_EQ(move.isEmpty() ? std::string() : formatCoord(move), c.expected)
        << c.fen << " \"" << c.text << '"';
  }
}

struct SanCase {
  const char* fen;
  const char* coordinates;
  int style;
  const char* expected;
};

TEST(BoardFormatSan, WritesSanWithDisambiguationAndCheckSigns) {
  const SanCase cases[] = {
      {StartFen, "e2e4", SanWithEquals, "e4"},
      {StartFen, "g1f3", SanWithEquals, "Nf3"},
      {StartFen, "g1f3", CoordinateText, "g1f3"},
      {StartFen, "e2e5", SanWithEquals, ""},  // not legal
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1", "e4d5", SanWithEquals, "exd5"},
      // two rooks on the e-file reach e2: the rank tells them apart
      {"7k/8/8/8/8/4R3/8/4R1K1 w - - 0 1", "e1e2", SanWithEquals, "R1e2"},
      // rooks on different files: the file does
      {"7k/8/8/8/8/8/8/R4RK1 w - - 0 1", "a1e1", SanWithEquals, "Rae1"},
      {"rnbqkb1r/ppp1pppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "b8d7", SanWithEquals, "Nbd7"},
      // three queens reach b2: the file alone, the rank alone, or both tell them apart
      {"4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", "c3b2", SanWithEquals, "Qcb2"},
      {"4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", "a1b2", SanWithEquals, "Q1b2"},
      {"4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", "a3b2", SanWithEquals, "Qa3b2"},
      {"4k3/8/2N1N3/8/8/8/2N1N3/4K3 w - - 0 1", "c2d4", SanWithEquals, "Nc2d4"},
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", SanWithEquals, "e8=Q"},
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8n", SanWithoutEquals, "e8N"},
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", CoordinateText, "e7e8q"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", SanWithEquals, "O-O"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", SanWithEquals, "O-O-O"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1e2", SanWithEquals, "Ke2"},
      // castling that mates is written with "+"
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", SanWithEquals, "O-O+"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", SanWithEquals, "Ra8#"},
      {"6k1/5pp1/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", SanWithEquals, "Ra8+"},
      {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 1", "d8h4", SanWithEquals, "Qh4#"},
      // en passant
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", SanWithEquals, "exd6"},
  };
  for (const SanCase& c : cases) {
    BoardModel board;
    board.setFen(c.fen);
    const BoardMove move = board.parseMove(c.coordinates);
    BoardMove given = move;
    if (move.isEmpty()) {  // an illegal move still reaches the writer
      given.from = squareOf(c.coordinates[0] - 'a', c.coordinates[1] - '1');
      given.to = squareOf(c.coordinates[2] - 'a', c.coordinates[3] - '1');
    }
    const std::string before = board.toFen();
    const std::string san = board.formatSan(given, c.style);
    EXPECT_EQ(san, c.expected) << c.fen << " " << c.coordinates;
    EXPECT_EQ(board.toFen(), before) << "writing a move leaves the board alone";
    if (!san.empty()) {
      EXPECT_TRUE(board.parseMove(san).sameMove(move)) << san << " reads back";
    }
  }
}

TEST(BoardFen, WritesAndReadsFen) {
  BoardModel board;
  EXPECT_EQ(board.epSquare, NoSquare);  // a new board is cleared
  board.setStartPosition();
  EXPECT_EQ(board.toFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

  // 1. e4 with no black pawn beside e4: no en-passant square
  BoardMove e4 = board.parseMove("e4");
  ASSERT_TRUE(board.playIfLegal(e4));
  EXPECT_EQ(board.epSquare, NoSquare);
  EXPECT_EQ(board.toFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");

  // a double push beside an enemy pawn sets it
  board.setFen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  BoardMove push = board.parseMove("e2e4");
  ASSERT_TRUE(board.playIfLegal(push));
  EXPECT_EQ(squareName(board.epSquare), "e3");
  EXPECT_EQ(board.toFen(), "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1");

  const std::pair<const char*, const char*> reads[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - e1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},  // e1 is no en-passant square
      // the counters are kept, when they are numbers
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 40", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 5 40"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 57 90", "4k3/8/8/8/8/8/8/R3K3 w Q - 57 90"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 57", "4k3/8/8/8/8/8/8/R3K3 w Q - 57 1"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - x 9", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 3 0", "4k3/8/8/8/8/8/8/R3K3 w Q - 3 1"},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 123456 7", "4k3/8/8/8/8/8/8/R3K3 w Q - 9999 7"},
      {"4k3/8/8/8/8/8/8/4K3 B", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"  r3k2r/8/8/8/8/8/8/R3K2R   w   Kq  ", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
      {"rnbqkbnr/pp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "rnbqkbnr/pp6/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"", "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3/PPPPPPPP b", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},  // reading ends after rank 1
  };
  for (const auto& [fen, expected] : reads) {
    board.setFen(fen);
    EXPECT_EQ(board.toFen(), expected) << '"' << fen << '"';
  }
}

TEST(BoardFen, KeepsOnlyAnEnPassantSquareADoublePushHasJustPassed) {
  struct EpCase {
    const char* fen;
    const char* epSquare;  // "-" for none
    const char* capture;   // the en-passant capture
  };
  const EpCase cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "d6", "exd6"},  {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3", "d3", "exd3"},
      {"4k3/8/8/3pP3/8/8/8/4K3 b - d6", "-", "exd6"},    // black to move: a square for white
      {"4k3/8/8/3P4/8/8/8/4K3 w - e6", "-", "dxe6"},     // no pawn on e5
      {"4k3/8/8/3PB3/8/8/8/4K3 w - e6", "-", "dxe6"},    // a bishop on e5
      {"4k3/8/8/8/3P4/8/8/4K3 w - e5", "-", "dxe5"},     // not a square a pawn passes
      {"4k3/8/8/8/8/8/3PN3/4K3 w - e3", "-", "dxe3"},    // white's own third rank
      {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6", "-", "exd6"},  // d7 still holds a pawn
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", "-", "exd6"},  // d6 is occupied
  };
  for (const EpCase& c : cases) {
    BoardModel board;
    board.setFen(c.fen);
    EXPECT_EQ(squareName(board.epSquare), c.epSquare) << c.fen;
    const BoardMove move = board.parseMove(c.capture);
    const bool kept = std::string(c.epSquare) != "-";
    EXPECT_EQ(move.status == MoveValid && (move.flags & MoveEnPassant) != 0, kept)
        << c.fen << " " << c.capture;
  }
}

TEST(BoardPlay, RefusesMovesThatLeaveTheKingInCheckAndKeepsTheBoard) {
  BoardModel board;
  // the e2 knight is pinned by the e8 rook
  board.setFen("4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1");
  const std::string before = board.toFen();
  BoardMove pinned;
  pinned.from = squareOf(4, 1);
  pinned.to = squareOf(2, 2);
  EXPECT_FALSE(board.playIfLegal(pinned));
  EXPECT_EQ(board.toFen(), before);
  EXPECT_EQ(board.parseMove("Nc3").status, MoveNotUnique);

  // castling through an attacked square
  board.setFen("4kr2/8/8/8/8/8/8/4K2R w K - 0 1");
  BoardMove castle;
  castle.from = squareOf(4, 0);
  castle.to = squareOf(6, 0);
  castle.flags = MoveCastling;
  EXPECT_FALSE(board.playIfLegal(castle));
  EXPECT_EQ(board.parseMove("O-O").status, MoveNotUnique);
  EXPECT_FALSE(board.playIfLegal(castle));

  // rights claimed by a set-up without king or rook at home give no move
  const char* const bogusRights[] = {"4k3/8/8/8/8/8/8/R2K3R w KQ - 0 1", "4k3/8/8/8/8/8/8/4K3 w KQ - 0 1",
                                     "4k2r/8/8/8/8/8/8/4K3 b q - 0 1"};
  for (const char* fen : bogusRights) {
    board.setFen(fen);
    MoveGenerator generator;
    MoveList legal;
    generator.genLegal(board, legal);
    for (int i = 0; i < legal.count; ++i) EXPECT_FALSE(legal.moves[i].flags & MoveCastling) << fen;
  }
  board.setFen("r3k3/8/8/8/8/8/8/4K3 b kq - 0 1");
  EXPECT_EQ(formatCoord(board.parseMove("O-O-O")), "e8c8");  // the right whose rook is there

  // castling moves the rook and clears the rights; unmake restores all
  board.setFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const std::string start = board.toFen();
  MoveGenerator generator;
  BoardMove queenSide = board.parseMove("O-O-O");
  generator.applyMove(board, queenSide);
  EXPECT_EQ(board.toFen(), "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 1");
  // black's move completes the move: the number goes up, and back on unmake
  BoardMove blackKingSide = board.parseMove("O-O");
  generator.applyMove(board, blackKingSide);
  EXPECT_EQ(board.toFen(), "r4rk1/8/8/8/8/8/8/2KR3R w - - 2 2");
  generator.retractMove(board, blackKingSide);
  generator.retractMove(board, queenSide);
  EXPECT_EQ(board.toFen(), start);
}

struct RightsCase {
  const char* fen;
  const char* move;
  const char* after;  // placement, side to move and rights
};

// A rook that leaves its corner, or is taken there, takes that corner's
// right with it and leaves the other three alone; the knights that take
// give no check.
TEST(BoardPlay, ARookLeavingOrTakenOnItsCornerClearsThatRightOnly) {
  const RightsCase cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Ra2", "r3k2r/8/8/8/8/8/R7/4K2R b Kkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "Rh2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "Ra7", "4k2r/r7/8/8/8/8/8/R3K2R w KQk"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "Rh7", "r3k3/7r/8/8/8/8/8/R3K2R w KQq"},
      {"r3k2r/8/8/8/8/1n6/8/R3K2R b KQkq - 0 1", "Nxa1", "r3k2r/8/8/8/8/8/8/n3K2R w Kkq"},
      {"r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq - 0 1", "Nxh1", "r3k2r/8/8/8/8/8/8/R3K2n w Qkq"},
      {"r3k2r/8/1N6/8/8/8/8/R3K2R w KQkq - 0 1", "Nxa8", "N3k2r/8/8/8/8/8/8/R3K2R b KQk"},
      {"r3k2r/8/6N1/8/8/8/8/R3K2R w KQkq - 0 1", "Nxh8", "r3k2N/8/8/8/8/8/8/R3K2R b KQq"},
  };
  for (const RightsCase& c : cases) {
    BoardModel board;
    board.setFen(c.fen);
    BoardMove move = board.parseMove(c.move);
    ASSERT_EQ(move.status, MoveValid) << c.fen << " " << c.move;
    ASSERT_TRUE(board.playIfLegal(move)) << c.fen << " " << c.move;
    const std::string fen = board.toFen();
    // placement, side to move and rights
    EXPECT_EQ(fen.substr(0, fen.find(" - ")), c.after) << c.fen << " " << c.move;
  }
}

TEST(BoardCompare, ReportsTheFirstDifference) {
  BoardModel a;
  BoardModel b;
  a.setStartPosition();
  b.copyFrom(a);
  b.halfmoveClock = 7;
  EXPECT_EQ(a.compare(b), 0);
  b.sideToMove = 1;
  EXPECT_EQ(a.compare(b), 4);
  b.epSquare = squareOf(4, 2);
  EXPECT_EQ(a.compare(b), 3);
  b.castlingRights = CastleWhiteKing;
  EXPECT_EQ(a.compare(b), 2);
  b.setSquare(squareOf(4, 3), WhitePawn);
  EXPECT_EQ(a.compare(b), 1);
  b.clear();
  EXPECT_EQ(b.toFen(), "8/8/8/8/8/8/8/8 w - - 0 1");
}

TEST(BoardMoveList, DropsMovesBeyondItsCapacity) {
  MoveList list;
  BoardMove move;
  move.to = 1;
  for (int i = 0; i < MaxListedMoves + 10; ++i) list.add(move);
  EXPECT_EQ(list.count, MaxListedMoves);
}

}  // namespace
