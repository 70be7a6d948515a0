// Make and unmake checked against fresh computations of the placement and
// against published perft counts. The move source here is a deliberately
// plain generator of its own (every piece's attack set, pawn pushes,
// castling), so these tests stand on make/unmake alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"
#include "moves.h"
#include "pawn_moves.h"

namespace {

// Reads just the first two characters, so a pointer into a longer text such as "e2e4" works as it
// stands. Squares are numbered up each file, which is why one rank forward is +1 in
// pseudoLegalMoves.
Square sq(const char* name) { return squareOf(name[0] - 'a', name[1] - '1'); }

// An empty square comes out as Black too, so a caller has to test the board for NoPiece before it
// relies on the answer.
Color colorOn(const Position& pos, Square s) { return (pos.colorBB[White] & squareMask[s]) ? White : Black; }

// Text "e2e4" or "e7e8q" to a move word, taking the piece from the board.
Move parse(const Position& pos, const std::string& text) {
  // Offset 0 names the origin and offset 2 the target. The piece type is read from the origin
  // square, so a text must be parsed in the very position the move is made from.
  const Square from = sq(text.c_str()), to = sq(text.c_str() + 2);
  PieceType promotion = NoPiece;
  // A fifth character means a promotion, and a letter other than q, r or b gives a knight.
  if (text.size() > 4)
    promotion = text[4] == 'q' ? Queen : text[4] == 'r' ? Rook : text[4] == 'b' ? Bishop : Knight;
  return makeMove(from, to, pos.board[from], promotion);
}

// Each text is parsed only after the move before it has been made, because parse looks the piece
// up on the current board. No legality test happens here.
void play(Position& pos, std::initializer_list<const char*> moves) {
  for (const char* move : moves) changeBoard(pos, parse(pos, move));
}

// Splits the FEN at its spaces and hands the first four fields to editBoard; move counters behind
// them are dropped. A missing en-passant field is passed as "-".
std::unique_ptr<Position> setUp(const char* fen) {
  auto pos = std::make_unique<Position>();
  std::string fields[4];
  int field = 0;
  for (const char* c = fen; *c && field < 4; ++c) {
    if (*c == ' ') ++field;
    else fields[field] += *c;
  }
  // A fatal ASSERT cannot be used in a function that returns a value, so after a refused FEN the
  // caller still receives the position and the test runs on with a recorded failure.
  EXPECT_TRUE(editBoard(*pos, fields[0], fields[1], fields[2], fields[3].empty() ? "-" : fields[3]));
  return pos;
}

// A promoting pawn step becomes four moves, one for each piece it can turn into. Perft counts them
// separately, so b7-b8 adds 4 nodes rather than 1.
void addMove(std::vector<Move>& out, Square from, Square to, PieceType piece, bool promotes) {
  if (!promotes) {
    out.push_back(makeMove(from, to, piece));
    return;
  }
  for (PieceType promotion : {Queen, Rook, Bishop, Knight})
    out.push_back(makeMove(from, to, piece, promotion));
}

// Generates moves that may leave the mover's own king attacked; Perft::count makes them first and
// then sorts out the illegal ones. Castling is the exception: its attack tests are done here,
// because the squares the king crosses cannot be judged from the position after the move.
std::vector<Move> pseudoLegalMoves(const Position& pos) {
  std::vector<Move> out;
  const Color side = pos.sideToMove;
  const Bitboard own = pos.colorBB[side], opp = pos.colorBB[1 - side];
  // With squares numbered up the files, a white pawn advances by +1 and a black one by -1. Ranks
  // are 0 to 7, so the pawns start on rank 1 or 6 and promote on 7 or 0.
  const int forward = side == White ? 1 : -1;
  const int lastRank = side == White ? 7 : 0, startRank = side == White ? 1 : 6;
  // pieces & (pieces - 1) clears the lowest set bit, so each round takes one piece and the loop
  // ends when the set is empty.
  for (Bitboard pieces = own; pieces; pieces &= pieces - 1) {
    const Square from = lowestBit(pieces);
    const PieceType type = pos.board[from];
    if (type == Pawn) {
      // Stays on the board as long as no pawn stands on its last rank, where it would already have
      // promoted.
      const Square one = from + forward;
      if (pos.board[one] == NoPiece) {
        addMove(out, from, one, Pawn, rankOf(one) == lastRank);
        // Nested in the test of the first square because a double step needs both squares empty:
        // e2-e4 is out if either e3 or e4 is occupied.
        if (rankOf(from) == startRank && pos.board[one + forward] == NoPiece)
          addMove(out, from, one + forward, Pawn, false);
      }
      for (Bitboard targets = pawnAttacks[side][from]; targets; targets &= targets - 1) {
        const Square to = lowestBit(targets);
        // The en-passant square is empty, so it has to be accepted besides the occupied targets.
        // NoSquare must therefore not equal any real square.
        if ((opp & squareMask[to]) || to == pos.epSquare)
          addMove(out, from, to, Pawn, rankOf(to) == lastRank);
      }
      continue;
    }
    // Masking with ~own keeps captures and empty squares but drops defended pieces of the same
    // side, which an attack set includes.
    for (Bitboard targets = attacksFrom(pos, type, from) & ~own; targets; targets &= targets - 1)
      addMove(out, from, lowestBit(targets), type, false);
  }
  // Castling: rook path empty, king's path not attacked.
  const int base = side == White ? 0 : 7;
  // The e-file home square. The castling tests below index files along this rank, so the same code
  // serves both colours with base 0 or 7.
  const Square king = squareOf(4, base);
  const std::uint16_t* attacked = pos.attackCount[1 - side];
  auto empty = [&](int file) { return pos.board[squareOf(file, base)] == NoPiece; };
  auto safe = [&](int file) { return attacked[squareOf(file, base)] == 0; };
  // The king must stand at home and not be in check. That the rook is in its corner is not looked
  // at; it is taken from the castling right.
  if (pos.kingSquare[side] == king && safe(4)) {
    if (pos.castleRights[side == White ? WhiteShort : BlackShort] && empty(5) && empty(6) && safe(5) &&
        safe(6))
      out.push_back(makeMove(king, squareOf(6, base), King));
    // The b-file square has to be empty for the rook to pass but may be attacked, since the king
    // only crosses d and lands on c.
    if (pos.castleRights[side == White ? WhiteLong : BlackLong] && empty(1) && empty(2) && empty(3) &&
        safe(3) && safe(2))
      out.push_back(makeMove(king, squareOf(2, base), King));
  }
  return out;
}

// The fields make changes and unmake must restore.
struct Snapshot {
  std::int32_t board[64];
  Bitboard colorBB[2], occupiedRanks, occupiedDiagA, occupiedDiagB, pieceBB[7];
  std::int32_t kingSquare[2];
  std::uint16_t attackCount[2][64];
  std::int32_t sideToMove;
  std::uint8_t castleRights[4];
  std::int32_t epSquare, ply;
  HashKey hashKey;
  std::int32_t material[2], pstScore;

  explicit Snapshot(const Position& pos) {
    // Equality is a memcmp of the whole struct, so padding bytes must be zeroed before the fields
    // are filled. A field added to the struct but not copied here would stay zero on both sides
    // and compare equal unnoticed.
    std::memset(this, 0, sizeof *this);
    // The sizes are those of the snapshot's arrays, so their element types and lengths must match
    // the ones in Position.
    std::memcpy(board, pos.board, sizeof board);
    std::memcpy(colorBB, pos.colorBB, sizeof colorBB);
    occupiedRanks = pos.occupiedRanks;
    occupiedDiagA = pos.occupiedDiagA;
    occupiedDiagB = pos.occupiedDiagB;
    std::memcpy(pieceBB, pos.pieceBB, sizeof pieceBB);
    std::memcpy(kingSquare, pos.kingSquare, sizeof kingSquare);
    std::memcpy(attackCount, pos.attackCount, sizeof attackCount);
    sideToMove = pos.sideToMove;
    std::memcpy(castleRights, pos.castleRights, sizeof castleRights);
    epSquare = pos.epSquare;
    ply = pos.ply;
    hashKey = pos.hashKey;
    std::memcpy(material, pos.material, sizeof material);
    pstScore = pos.pstScore;
  }
  bool operator==(const Snapshot& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

// The key after a make must be the key before XOR the keys of everything
// that changed: pieces on squares, castling rights, the en-passant value.
HashKey expectedKeyAfter(const Snapshot& before, const Position& after) {
  HashKey key = before.hashKey;
  for (Square s = 0; s < 64; ++s) {
    const Color wasColor = (before.colorBB[White] & squareMask[s]) ? White : Black;
    const Color isColor = colorOn(after, s);
    // Type and colour both have to match for a square to count as unchanged: when a pawn takes a
    // pawn, the target square holds the same type before and after. Empty squares are accepted
    // first because their colour means nothing.
    if (before.board[s] == after.board[s] && (before.board[s] == NoPiece || wasColor == isColor)) continue;
    // A capture square runs through both lines: the victim's key goes out and the captor's key
    // comes in.
    if (before.board[s] != NoPiece) key ^= pieceKeys[wasColor][before.board[s]][s];
    if (after.board[s] != NoPiece) key ^= pieceKeys[isColor][after.board[s]][s];
  }
  for (int right = 0; right < 4; ++right)
    if (before.castleRights[right] != after.castleRights[right]) key ^= castleKeys[right];
  // NoSquare has a key of its own, so both values are applied without a test; if the en-passant
  // square did not change, the two keys cancel. The side to move contributes nothing.
  return key ^ epKeys[before.epSquare] ^ epKeys[after.epSquare];
}

// Walks the move tree on one shared position, making and unmaking in place, and counts the leaves.
// With verify set it also checks the fields after each make and each unmake. The first problem is
// kept in failure together with the moves that led to it, and the walk then winds down.
struct Perft {
  Position& pos;
  bool verify;
  std::string failure;
  std::vector<Move> path;
  // Make every move after a node's first with changeBoardAgain, and take
  // it back copying only the counts it says it changed.
  bool again = false;

  std::string where() const {
    std::string text;
    // Squares are printed as their numbers, so e2-e4 appears as 33-35, that is 4 * 8 + 1 and 4 * 8
    // + 3.
    for (Move m : path) {
      text += ' ';
      text += std::to_string(moveFrom(m));
      text += '-';
      text += std::to_string(moveTo(m));
    }
    return text;
  }

  // pstChecked: every position on the path had a material total of the
  // lowest phase, so every incremental update used the same tables.
  long long count(int depth, bool pstChecked) {
    // After a failure each further node returns 1 at once, so the total is meaningless then and
    // the failure text is what to read.
    if (depth == 0 || !failure.empty()) return 1;
    long long nodes = 0;
    bool first = true;
    for (Move m : pseudoLegalMoves(pos)) {
      const Snapshot before(pos);
      const Color mover = pos.sideToMove;
      // A move made with changeBoard may have touched any of the attack counts, so all are copied
      // back unless changeBoardAgain reports a smaller set.
      int changed = AllCounts;
      if (again && !first) changed = changeBoardAgain(pos, m);
      else changeBoard(pos, m);
      first = false;
      path.push_back(m);
      // The side to move is now the opponent, so this asks whether the opponent attacks the king
      // of the side that just moved. Illegal moves are still made, verified and taken back; they
      // are only left out of the count and not searched further.
      const bool legal = pos.attackCount[pos.sideToMove][pos.kingSquare[mover]] == 0;
      // Once a promotion lifts the total to 1024 or more, the score comparison stays off for the
      // whole subtree, because the value passed down is false from there on.
      const bool lowPhase = pstChecked && pos.material[White] + pos.material[Black] < 1024;
      if (verify && failure.empty()) {
        // An empty string means no inconsistency. The checks that follow run only while no problem
        // has been found, so the text names the first one.
        std::string problem = findInconsistency(pos);
        if (problem.empty() && pos.hashKey != expectedKeyAfter(before, pos)) problem = "hash key after make";
        if (problem.empty() && lowPhase && pos.pstScore != freshPstScore(pos))
          problem = "pstScore after make";
        // A move is stored at the ply it was made from, which is one below the current ply after
        // the make.
        if (problem.empty() && pos.moveHistory[pos.ply - 1] != m) problem = "moveHistory";
        if (!problem.empty()) failure = problem + " after" + where();
      }
      if (legal) nodes += count(depth - 1, lowPhase);
      unchangeBoard(pos, changed);
      // Compared before pop_back, so that where() still ends with the move that was just taken
      // back.
      if (verify && failure.empty() && !(Snapshot(pos) == before))
        failure = "state after unmake of" + where();
      path.pop_back();
    }
    return nodes;
  }
};

// nodes[d - 1] is the count at depth d, so verifiedDepth must lie between 1 and nodes.size().
// Deeper walks compare the count alone, which keeps the large trees affordable.
struct PerftCase {
  const char* fen;
  std::vector<long long> nodes;  // published counts from depth 1
  int verifiedDepth;             // depth up to which every node is verified
};

}  // namespace

TEST(MakeUnmake, PublishedPerftCountsWithVerifiedFields) {
  const PerftCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", {20, 400, 8902}, 3},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", {48, 2039, 97862}, 2},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238}, 4},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", {6, 264, 9467}, 3},
      {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ -", {6, 264, 9467}, 3},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -", {44, 1486, 62379}, 2},
      {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -", {46, 2079, 89890}, 2},
  };
  for (const PerftCase& c : cases) {
    auto pos = setUp(c.fen);
    // All depths share one position and rely on the previous walk having restored it.
    for (int depth = 1; depth <= static_cast<int>(c.nodes.size()); ++depth) {
      Perft perft{*pos, depth <= c.verifiedDepth, {}, {}};
      // pstChecked is false because these positions hold too much material: incremental updates
      // taken at different phases need not add up to a fresh sum.
      EXPECT_EQ(perft.count(depth, false), c.nodes[depth - 1]) << c.fen << " depth " << depth;
      EXPECT_EQ(perft.failure, "") << c.fen << " depth " << depth;
    }
    // The same walk with the node's later moves made as the legal list
    // makes them, relying on the undo record the first move filled.
    Perft again{*pos, true, {}, {}, true};
    EXPECT_EQ(again.count(c.verifiedDepth, false), c.nodes[c.verifiedDepth - 1]) << c.fen;
    EXPECT_EQ(again.failure, "") << c.fen << " with changeBoardAgain";
  }
}

TEST(MakeUnmake, PieceSquareScoreStaysExactInTheLowestPhase) {
  // Both sides below 1024 in total, with promotions, en passant and castling
  // close at hand; every update then reads the same table.
  const char* const fens[] = {"4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6", "4k3/8/8/8/2p5/8/1P6/4K2R w K -"};
  for (const char* fen : fens) {
    auto pos = setUp(fen);
    // The starting totals are 900 and 700, counting 500 for the rook and 100 for each pawn, so
    // both begin in phase 0.
    ASSERT_EQ(pstPhase(*pos), 0);
    Perft perft{*pos, true, {}, {}};
    // The node count is ignored, as there is no reference number for these positions; only the
    // field checks matter here.
    perft.count(3, true);
    EXPECT_EQ(perft.failure, "") << fen;
  }
}

TEST(MakeUnmake, EnPassantSquareAndKeys) {
  auto pos = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const HashKey start = pos->hashKey;
  play(*pos, {"e2e4"});
  // The square is set after any double step, although no black pawn could take on e3 here.
  EXPECT_EQ(pos->epSquare, sq("e3"));
  EXPECT_EQ(pos->hashKey, start ^ pieceKeys[White][Pawn][sq("e2")] ^ pieceKeys[White][Pawn][sq("e4")] ^
                              epKeys[NoSquare] ^ epKeys[sq("e3")]);
  const HashKey afterE4 = pos->hashKey;
  play(*pos, {"g8f6"});
  // The right to take en passant lasts one move, so the reply clears the square and swaps its key
  // for the one of NoSquare.
  EXPECT_EQ(pos->epSquare, NoSquare);
  EXPECT_EQ(pos->hashKey, afterE4 ^ pieceKeys[Black][Knight][sq("g8")] ^ pieceKeys[Black][Knight][sq("f6")] ^
                              epKeys[sq("e3")] ^ epKeys[NoSquare]);

  // The capture itself: both pawns leave their squares, the captor lands.
  auto ep = setUp("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  play(*ep, {"e5d6"});
  EXPECT_EQ(ep->board[sq("d5")], NoPiece);
  EXPECT_EQ(ep->board[sq("d6")], Pawn);
  // Plies start at 1, so the first move's record is undo[1]. It names a pawn as captured even
  // though the target square d6 was empty.
  EXPECT_EQ(ep->undo[1].captured, Pawn);
  EXPECT_EQ(ep->material[Black], 0);
  EXPECT_EQ(findInconsistency(*ep), "");
  unchangeBoard(*ep);
  EXPECT_EQ(ep->board[sq("d5")], Pawn);
  EXPECT_EQ(ep->board[sq("e5")], Pawn);
  EXPECT_EQ(ep->board[sq("d6")], NoPiece);
  EXPECT_EQ(ep->epSquare, sq("d6"));
  EXPECT_EQ(findInconsistency(*ep), "");
}

TEST(MakeUnmake, CastlingRights) {
  struct Case {
    const char* fen;
    const char* move;
    std::uint8_t rights[4];  // after the move: white long, white short, black long, black short
  };
  const Case cases[] = {
      // Taking the rook on h8 with the black king on e8 removes black's short right.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h8", {1, 0, 1, 0}},
      // With the king on f8 the rights are gone already and nothing changes.
      {"r4k1r/8/8/8/8/8/8/R3K2R w KQ -", "h1h8", {1, 0, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", {0, 1, 0, 1}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", {0, 0, 1, 1}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", {1, 1, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8h7", {1, 1, 1, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1e2", {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    auto pos = setUp(c.fen);
    const Snapshot before(*pos);
    changeBoard(*pos, parse(*pos, c.move));
    for (int right = 0; right < 4; ++right)
      EXPECT_EQ(pos->castleRights[right], c.rights[right]) << c.fen << " " << c.move << " right " << right;
    // For e8c8 this amounts to six keys: the king on e8 and c8, the rook on a8 and d8, and both
    // black rights. The unchanged en-passant value cancels out.
    EXPECT_EQ(pos->hashKey, expectedKeyAfter(before, *pos)) << c.fen << " " << c.move;
    EXPECT_EQ(findInconsistency(*pos), "") << c.fen << " " << c.move;
  }
  auto castled = setUp("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  // The text gives only the king's two-square step; the rook's move has to follow from it, h1 to
  // f1 and a8 to d8.
  play(*castled, {"e1g1", "e8c8"});
  EXPECT_EQ(castled->board[sq("f1")], Rook);
  EXPECT_EQ(castled->board[sq("h1")], NoPiece);
  EXPECT_EQ(castled->board[sq("d8")], Rook);
  EXPECT_EQ(castled->kingSquare[Black], sq("c8"));
}

TEST(MakeUnmake, PromotionAndCaptureRestoreEverything) {
  auto pos = setUp("r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6");
  auto start = std::make_unique<Position>();
  // A bytewise copy kept as the reference for the end of the test, which requires Position to be
  // trivially copyable.
  std::memcpy(start.get(), pos.get(), sizeof(Position));
  // One line that holds an en-passant capture, promotions with capture to queen, knight and rook,
  // and a long castling, so that unmaking has to reverse these kinds in sequence.
  const char* const line[] = {"e5d6", "g2h1q", "b7a8n", "h1e4", "e1c1", "e4c2", "g7h8r"};
  for (const char* move : line) {
    changeBoard(*pos, parse(*pos, move));
    ASSERT_EQ(findInconsistency(*pos), "") << move;
  }
  EXPECT_EQ(pos->board[sq("h8")], Rook);
  // The a1 rook, the knight from b7, the rook from g7 and the pawn now on d6. Black has lost both
  // rooks and the d5 pawn and keeps the queen promoted on h1.
  EXPECT_EQ(pos->material[White], 500 + 300 + 500 + 100);
  EXPECT_EQ(pos->material[Black], 900);
  for (size_t i = 0; i < std::size(line); ++i) unchangeBoard(*pos);
  EXPECT_TRUE(Snapshot(*pos) == Snapshot(*start));
}

TEST(MakeUnmake, MoveOrderDoesNotChangeTheKey) {
  auto a = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  auto b = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // Both orders avoid double steps, so the en-passant value is the same at the end and only the
  // set of pieces on squares counts.
  play(*a, {"g1f3", "g8f6", "b1c3", "b8c6", "e2e3"});
  play(*b, {"b1c3", "b8c6", "e2e3", "g8f6", "g1f3"});
  EXPECT_EQ(a->hashKey, b->hashKey);
  // Going out and back restores the root key exactly.
  auto c = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const HashKey root = c->hashKey;
  play(*c, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(c->hashKey, root);
  // Different en-passant values keep otherwise equal positions apart.
  auto d = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  auto e = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // This order ends with d2-d3 and no en-passant square, the other with e2-e4 and e3 set, so the
  // keys differ by the keys of e3 and NoSquare.
  play(*d, {"e2e4", "e7e6", "d2d3"});
  play(*e, {"d2d3", "e7e6", "e2e4"});
  EXPECT_NE(d->hashKey, e->hashKey);
}

TEST(MakeUnmake, NullMove) {
  auto pos = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  const HashKey key = pos->hashKey;
  makeNullMove(*pos);
  // The key is unchanged although the other side is to move, since the side is not part of it and
  // no en-passant square had to be cleared.
  EXPECT_EQ(pos->hashKey, key);
  EXPECT_EQ(pos->moveHistory[1], NullMove);
  EXPECT_EQ(pos->sideToMove, Black);
  EXPECT_EQ(pos->ply, 2);
  unmakeNullMove(*pos);
  EXPECT_EQ(pos->sideToMove, White);
  EXPECT_EQ(pos->ply, 1);

  play(*pos, {"e2e4"});
  const HashKey afterE4 = pos->hashKey;
  makeNullMove(*pos);
  // Passing gives up the en-passant capture, so here the null move does change the key, and taking
  // it back must restore both the square and the key.
  EXPECT_EQ(pos->epSquare, NoSquare);
  EXPECT_EQ(pos->hashKey, afterE4 ^ epKeys[sq("e3")] ^ epKeys[NoSquare]);
  unmakeNullMove(*pos);
  EXPECT_EQ(pos->epSquare, sq("e3"));
  EXPECT_EQ(pos->hashKey, afterE4);
}

// Each piece-square update inside make is taken at the phase of the
// material total at that moment, so a move whose steps straddle a multiple
// of 1024 mixes two phases. Every case sits just above or below 1024.
TEST(MakeUnmake, PieceSquareUpdatesUseThePhaseOfTheirOwnStep) {
  struct Update {
    Color color;
    PieceType type;
    const char* square;
    // Material changes before the table is read. A rook leaving a1 with 1100 on the board is
    // scored at 600, and on a4 at 1100 again. In a capture both steps on the target square see the
    // captor added and the victim removed: 600 + 900 - 100 = 1400 for d1xd5.
    int total;  // material of both sides when the update is made
    int sign;   // +1 the piece arrives, -1 it leaves
  };
  struct Case {
    const char* what;
    const char* fen;
    const char* move;
    std::vector<Update> updates;
  };
  const Case cases[] = {
      {"a rook leaves at phase 0 and arrives at phase 1",
       "r3k3/8/8/8/8/8/4P3/R3K3 w - -",
       "a1a4",
       {{White, Rook, "a1", 600, -1}, {White, Rook, "a4", 1100, +1}}},
      {"the capturer leaves at phase 0, the exchange on d5 is at phase 1",
       "r3k3/8/8/3p4/8/8/8/3QK3 w - -",
       "d1d5",
       {{White, Queen, "d1", 600, -1}, {Black, Pawn, "d5", 1400, -1}, {White, Queen, "d5", 1400, +1}}},
      {"the pawn steps at phase 0, the new queen arrives at phase 1",
       "r3k3/1P6/8/8/8/8/8/4K3 w - -",
       "b7b8q",
       {{White, Pawn, "b7", 500, -1},
        {White, Pawn, "b8", 600, +1},
        {White, Pawn, "b8", 500, -1},
        {White, Queen, "b8", 1400, +1}}},
      {"the castling rook leaves at phase 0",
       "r3k3/8/8/8/8/8/4P3/4K2R w K -",
       "e1g1",
       {{White, King, "e1", 1100, -1},
        {White, King, "g1", 1100, +1},
        {White, Rook, "h1", 600, -1},
        {White, Rook, "f1", 1100, +1}}},
      {"en passant: the taken pawn is first moved onto the capture square",
       "4kb2/8/8/pP6/8/8/8/R3K3 w - a6",
       "b5a6",
       {{Black, Pawn, "a5", 925, -1},
        {Black, Pawn, "a6", 1025, +1},
        {White, Pawn, "b5", 925, -1},
        {Black, Pawn, "a6", 925, -1},
        {White, Pawn, "a6", 925, +1}}},
  };
  for (const Case& c : cases) {
    auto pos = setUp(c.fen);
    const int before = pos->pstScore;
    // The same updates all taken at the phase before the move: the case
    // only tells the two rules apart if this differs.
    int expected = before, onePhase = before;
    for (const Update& u : c.updates) {
      const auto term = [&](int phase) {
        const int value = pstTable[phase][u.color][u.type][sq(u.square)];
        // The score is White minus Black, so a black piece counts negatively and its removal
        // raises the score.
        return u.sign * (u.color == White ? value : -value);
      };
      // Integer division picks the phase: 600 / 1024 gives 0 and 1100 / 1024 gives 1.
      expected += term(u.total / PhaseMaterialStep);
      onePhase += term(pstPhase(*pos));
    }
    // Guards against a case that proves nothing because both rules happen to give the same score.
    ASSERT_NE(expected, onePhase) << c.what;
    changeBoard(*pos, parse(*pos, c.move));
    EXPECT_EQ(pos->pstScore, expected) << c.what;
    unchangeBoard(*pos);
    EXPECT_EQ(pos->pstScore, before) << c.what;
  }
}

TEST(MakeUnmake, RecalculatedPieceSquareScoreMatchesFreshSum) {
  auto pos = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // Two pawns and a queen go, 1100 in all, so the total crosses a multiple of 1024 on the way and
  // the increments may come from different tables. The rebuild must give the score for the
  // material now on the board.
  play(*pos, {"e2e4", "d7d5", "e4d5", "d8d5", "d1g4", "c8g4"});
  reCalcDevelop(*pos);
  EXPECT_EQ(pos->pstScore, freshPstScore(*pos));
}

TEST(MakeUnmake, RandomGamesKeepEveryFieldConsistent) {
  constexpr int Games = 12;
  constexpr int MaxGamePlies = 400;
  // The fixed seed makes a failing game repeat exactly.
  std::mt19937 random(2024);
  auto pos = std::make_unique<Position>();
  auto start = std::make_unique<Position>();
  Move list[MoveListCapacity];
  for (int game = 0; game < Games; ++game) {
    resetBoard(*pos);
    std::memcpy(start.get(), pos.get(), sizeof(Position));
    int played = 0;
    while (played < MaxGamePlies) {
      const int count = moves(*pos, list);
      // No moves left means mate or stalemate, so a game may end well before the limit.
      if (count == 0) break;
      changeBoard(*pos, list[random() % count]);
      // Rewrites pstScore after each move, so the unmakes below have to bring back the earlier
      // scores even though they were rebuilt in between.
      reCalcDevelop(*pos);
      ++played;
      ASSERT_EQ(findInconsistency(*pos), "") << "game " << game << " ply " << pos->ply;
    }
    // Takes back exactly the plies played, up to 400, so the position must keep an undo record for
    // each of them.
    for (int i = 0; i < played; ++i) unchangeBoard(*pos);
    EXPECT_TRUE(Snapshot(*pos) == Snapshot(*start)) << "game " << game;
  }
}
