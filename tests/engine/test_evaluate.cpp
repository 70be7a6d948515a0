#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "bitboard.h"
#include "board.h"
#include "evaluate.h"
#include "moves.h"
#include "pawn_moves.h"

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
  const Case cases[] = {{0, 0},   {3, 0},   {4, 1},   {10, 3},   {18, 6},   {48, 18},   {49, 20},
                        {50, 20}, {78, 31}, {79, 32}, {239, 32}, {240, 32}, {5000, 32}, {-3, 0}};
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
      {"7k/P7/8/8/8/8/1p6/7K", 0, "passed a7 (56) and b2 (-56): the squares below b2 end at b1"},
      {"7k/6P1/8/8/8/8/7p/K7", -8, "passed g7 and h2: the squares above g7 end at g8"},
      {"k7/6p1/6p1/8/8/8/7P/K7", 12,
       "h2 unsupported (-4), g7 blocked by g6 and weak (+12), g6 unsupported (+4): none passed, with the "
       "enemy pawns four and five ranks away"},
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
      {"q2rk3/pp6/8/8/8/8", 0},        // black material 1600: no king term
      {"q2rk3/pp6/p7/8/8/8", 15 * 2},  // 1700: shield 9 + 6 for the g-pawn, scale 2
  };
  for (const Case& c : cases) {
    auto kingG = fromFen(std::string(c.blackPieces) + "/5PPP/6K1");
    auto kingB = fromFen(std::string(c.blackPieces) + "/5PPP/1K6");
    EXPECT_EQ(eval(*kingG) - eval(*kingB), c.difference) << c.blackPieces;
  }
}

TEST(Evaluation, KingSafetyByFile) {
  // Black rooks on b8-e8 bear down four open files: Fb = 16 (c 4, d 6, e 6),
  // the zone sums are a-c 8, b-d 12, e-g 4, f-h 0, and black's 2000 scales
  // the term by 4. At phase 2 the king's piece-square values on a1..h1 are
  // -12 -7 -6 -7 -7 -8 -7 -12; the g1 king has Gw = 9 - kingDanger[4] - 12 = -4.
  // The colour mirror, black to move, must score the same.
  struct Case {
    int file;
    int difference;  // eval(king on the file) - eval(king g1)
    const char* what;
  };
  const Case cases[] = {
      {0, -5 + 4 * (-22 + 4), "a1: -6 for no b-pawn - kingDanger[8 + 16/4] - 12"},
      {1, 0 + 4 * (-22 + 4), "b1: as a1"},
      {2, 1 + 4 * (-19 + 4), "c1: -4 - kingDanger[12 + 16/6] - kingDanger[16/2] - 8"},
      {3, 0 + 4 * (-6 + 4), "d1: -kingDanger[16]"},
      {4, 0 + 4 * (-6 + 4), "e1: as d1"},
      {5, -1 + 4 * (-6 + 4), "f1: 2 * 3 - kingDanger[4 + 16/6] - kingDanger[16/2] - 8"},
      {7, -5 + 4 * (-4 + 4), "h1: as g1"},
  };
  auto kingRank = [](int file, char king) {
    std::string rank = file ? std::string(1, char('0' + file)) : "";
    rank += king;
    if (file < 7) rank += char('0' + 7 - file);
    return rank;
  };
  auto whiteKing = [&](int file) { return fromFen("1rrrr2k/8/8/8/8/8/5PPP/" + kingRank(file, 'K'), "w"); };
  auto blackKing = [&](int file) { return fromFen(kingRank(file, 'k') + "/5ppp/8/8/8/8/8/1RRRR2K", "b"); };
  for (const Case& c : cases) {
    EXPECT_EQ(eval(*whiteKing(c.file)) - eval(*whiteKing(6)), c.difference) << c.what;
    EXPECT_EQ(eval(*blackKing(c.file)) - eval(*blackKing(6)), c.difference) << c.what;
  }
}

TEST(Evaluation, SideToMoveFlipsTheSign) {
  auto white = fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "w");
  auto black = fromFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "b");
  EXPECT_NE(eval(*white), 0);
  EXPECT_EQ(eval(*white), -eval(*black));
}

// Placement text of a position, or of its colour mirror (ranks reversed,
// colours swapped).
std::string placementOf(const Position& pos, bool mirrored) {
  static const char letters[] = " prnbqk";
  std::string text;
  for (int row = 0; row < 8; ++row) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const int rank = mirrored ? row : 7 - row;
      const Square s = squareOf(file, rank);
      const PieceType type = pos.board[s];
      if (type == NoPiece) {
        ++empty;
        continue;
      }
      if (empty) text += char('0' + empty), empty = 0;
      const bool white = (pos.colorBB[White] >> s) & 1;
      const char letter = letters[type];
      text += (white != mirrored) ? char(letter - 'a' + 'A') : letter;
    }
    if (empty) text += char('0' + empty);
    if (row < 7) text += '/';
  }
  return text;
}

// The one asymmetry of the evaluation: the weak-pawn surcharge uses the
// squares 25..38 for both colours, and d8/e1 (in the range) mirror to
// d1/e8 (outside it). Returns eval(pos) - eval(mirror) that this causes
// (set-up refuses pawns on the first and last ranks, so none arises there).
int surchargeAsymmetry(const Position& pos) {
  const auto& W = pos.attackCount[White];
  const auto& B = pos.attackCount[Black];
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  const Bitboard whitePawns = pos.pieceBB[Pawn] & pos.colorBB[White];
  const Bitboard blackPawns = pos.pieceBB[Pawn] & pos.colorBB[Black];
  int asymmetry = 0;
  const int sign = pos.sideToMove == White ? 1 : -1;
  for (Square s : {24, 31, 32, 39}) {
    const bool inRange = s >= 25 && s <= 38;
    if ((whitePawns >> s) & 1 && (passedMaskWhite[s] & blackPawns) && !(besideBelowMask[s] & whitePawns) &&
        (((occupied >> (s + 1)) & 1) || W[s + 1] < B[s + 1]) && !(adjacentBelowMask[s] & whitePawns))
      asymmetry -= sign * (inRange ? 8 : -8);
    if ((blackPawns >> s) & 1 && (passedMaskBlack[s] & whitePawns) && !(besideAboveMask[s] & blackPawns) &&
        (((occupied >> (s - 1)) & 1) || B[s - 1] < W[s - 1]) && !(adjacentAboveMask[s] & blackPawns))
      asymmetry += sign * (inRange ? 8 : -8);
  }
  return asymmetry;
}

// Plays `walks` random games of up to `steps` legal moves from the start
// and hands the position after every move, with the move's index, to
// visit.
template <typename Visit>
void alongRandomGames(unsigned seed, int walks, int steps, Visit visit) {
  initBitboards();
  std::mt19937 random(seed);
  auto game = std::make_unique<Position>();
  Move list[MoveListCapacity];
  for (int walk = 0; walk < walks; ++walk) {
    resetBoard(*game);
    for (int step = 0; step < steps; ++step) {
      const int count = moves(*game, list);
      if (count == 0) break;
      changeBoard(*game, list[random() % count]);
      visit(*game, step);
    }
  }
}

TEST(Evaluation, ColourMirrorGivesTheSameScore) {
  int positions = 0;
  alongRandomGames(20261222, 40, 80, [&positions](const Position& game, int step) {
    if (step % 8 != 7) return;
    const char* side = game.sideToMove == White ? "w" : "b";
    const char* other = game.sideToMove == White ? "b" : "w";
    auto original = fromFen(placementOf(game, false), side);
    auto mirror = fromFen(placementOf(game, true), other);
    EXPECT_EQ(eval(*original) - eval(*mirror), surchargeAsymmetry(*original)) << placementOf(game, false);
    ++positions;
  });
  EXPECT_GT(positions, 300);
}

// Pawn structure square by square from the masks of bitboard.h: a pawn
// with no enemy pawn in its passed mask is passed (8 or, with a pawn beside
// or diagonally behind, 12 per rank, and 4 per square to go while its own
// and its front square are not lost and the front is empty); any other
// pawn without such a neighbour is weak (12, attacked and not defended
// better 20, 8 more from d2 to e7) when its front square is occupied or
// held by the enemy and no own pawn stands on a file beside it further
// back, else unsupported (4).
int pawnScoreBySquare(const Position& pos) {
  int score = 0;
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  for (Color c : {White, Black}) {
    const Bitboard own = pos.pieceBB[Pawn] & pos.colorBB[c];
    const Bitboard enemy = pos.pieceBB[Pawn] & pos.colorBB[1 - c];
    const auto& mine = pos.attackCount[c];
    const auto& theirs = pos.attackCount[1 - c];
    const int sign = c == White ? 1 : -1;
    for (Square s = 0; s < 64; ++s) {
      if (!((own >> s) & 1) || rankOf(s) == (c == White ? 7 : 0)) continue;
      const int r = c == White ? rankOf(s) : 7 - rankOf(s);
      const Square front = c == White ? s + 1 : s - 1;
      const bool supported = (own & (c == White ? besideBelowMask[s] : besideAboveMask[s])) != 0;
      if ((enemy & (c == White ? passedMaskWhite[s] : passedMaskBlack[s])) == 0) {
        score += sign * (supported ? 12 : 8) * r;
        if (theirs[s] <= mine[s] && theirs[front] <= mine[front] && !((occupied >> front) & 1))
          score += sign * 4 * (7 - r + 1);
      } else if (!supported) {
        const bool backed = (own & (c == White ? adjacentBelowMask[s] : adjacentAboveMask[s])) != 0;
        if (!backed && (((occupied >> front) & 1) || mine[front] < theirs[front])) {
          score -= sign * ((theirs[s] != 0 && mine[s] <= theirs[s]) ? 20 : 12);
          if (s >= 25 && s <= 38) score -= sign * 8;
        } else {
          score -= sign * 4;
        }
      }
    }
  }
  return score;
}

TEST(Evaluation, PawnStructureAlongRandomGames) {
  int positions = 0;
  alongRandomGames(20261225, 30, 90, [&positions](const Position& game, int) {
    EXPECT_EQ(pawnScore(game), pawnScoreBySquare(game)) << placementOf(game, false);
    ++positions;
  });
  EXPECT_GT(positions, 2000);
}

}  // namespace
