// Move text: every reading rule, and the printed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moves.h"
#include "position_fixture.h"
#include "validate.h"
#include "verify.h"

namespace {

constexpr const char* Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// 1. e4 Nf6 2. e5 d5: exd6 is possible.
constexpr const char* EnPassant = "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6";
// Knights on b8 and f6 both reach d7.
constexpr const char* TwoKnights = "rnbqkb1r/ppp1pppp/5n2/3p4/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -";
// The black pawn on b4 and the bishop on e5 can both take on c3, so only the case of the letter b
// tells the two captures apart.
constexpr const char* PawnOrBishop = "4k3/8/8/4b3/1p6/2N5/8/4K3 b - -";
constexpr const char* Promotion = "k7/4P3/8/8/8/8/8/4K3 w - -";
// Black is to move with all four rights, which shows that castling words follow the side to move
// even when they name White's squares.
constexpr const char* BlackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
constexpr const char* KingOnD1 = "4k3/8/8/8/8/8/8/3K4 w - -";

// NoPiece cannot play this part, because it is itself an expected result: the e1c1 row with the
// king on d1 reads as a move from an empty square.
constexpr int AnyPiece = -1;

// The table is about reading, not legality: e2e5 from the start has an expected move although it
// cannot be played. A null expected means that the parser must return the no-move word.
struct ReadCase {
  const char* fen;
  const char* text;
  const char* expected;  // coordinate text of the word, nullptr when rejected
  int piece;             // expected moving piece, or AnyPiece
};

// SAN is accepted only if exactly one move fits. "Nd7" fails because the knights on b8 and f6 both
// reach d7, while "Nbd7", "Nfd7" and "N8d7" each leave one. A lower-case b is read as a file, so
// "bxc3" is b4c3 and "Bxc3" is e5c3; a lower-case n names no file and can stand for the knight, as
// in "nf3".
const ReadCase ReadCases[] = {
    // coordinates
    {Start, "e2e4", "e2e4", Pawn},
    {Start, "e2e5", "e2e5", Pawn},  // read, but not legal
    {Start, "g1f3", "g1f3", Knight},
    {KingOnD1, "e1c1", "e1c1", NoPiece},  // no king on e1: a plain coordinate move from an empty square
    {Promotion, "e7e8q", "e7e8Q", Pawn},
    {Promotion, "e7e8Q", "e7e8Q", Pawn},
    {Promotion, "e7e8=Q", "e7e8Q", Pawn},
    {Promotion, "e7e8n", "e7e8N", Pawn},
    {Promotion, "e7e8", "e7e8", Pawn},
    {Promotion, "e7e8x", nullptr, AnyPiece},  // a bad promotion letter, and not SAN either
    {Start, "E2E4", nullptr, AnyPiece},
    // null and castling
    {Start, "null", "null", AnyPiece},
    {Start, "O-O", "e1g1", King},
    {Start, "O-O-O", "e1c1", King},
    {Start, "0-0-0", "e1c1", King},
    {Start, "o-o+", "e1g1", King},
    {BlackCastles, "O-O", "e8g8", King},
    {BlackCastles, "e1g1", "e8g8", King},  // the side to move castles, whichever square was named
    {BlackCastles, "E8C8", "e8c8", King},
    // SAN
    {Start, "e4", "e2e4", Pawn},
    {Start, "Nf3", "g1f3", Knight},
    {Start, "nf3", "g1f3", Knight},
    {Start, "Nc3+", "b1c3", Knight},
    {Start, "N1c3", "b1c3", Knight},
    {Start, "Pe4", "e2e4", Pawn},
    {Start, "E4", nullptr, AnyPiece},
    {Start, "e5", nullptr, AnyPiece},
    {Start, "e9", nullptr, AnyPiece},
    {Start, "e0", nullptr, AnyPiece},
    {Start, "Zf3", nullptr, AnyPiece},
    {Start, "Nxf3", nullptr, AnyPiece},  // nothing to take there
    {Start, "", nullptr, AnyPiece},
    {Start, "+#", nullptr, AnyPiece},
    {Start, "=Q", nullptr, AnyPiece},
    {Start, "xe4", nullptr, AnyPiece},
    {Start, "e2e", nullptr, AnyPiece},  // e2e3 and e2e4 both fit
    {Start, "e2", nullptr, AnyPiece},
    {Start, "O-", nullptr, AnyPiece},
    {Start, "nul", nullptr, AnyPiece},
    {Start, "Nf3xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", nullptr, AnyPiece},
    {EnPassant, "exd6", "e5d6", Pawn},
    {EnPassant, "exd6+", "e5d6", Pawn},
    {EnPassant, "ed", "e5d6", Pawn},
    {EnPassant, "Bxd6", nullptr, AnyPiece},
    {EnPassant, "d5", nullptr, AnyPiece},  // a push onto an occupied square
    {EnPassant, "d6", nullptr, AnyPiece},  // no push reaches the en-passant square, only exd6
    {EnPassant, "Qh5", "d1h5", Queen},
    {EnPassant, "exf6", "e5f6", Pawn},
    {EnPassant, "exf6=Q", nullptr, AnyPiece},
    {TwoKnights, "Nbd7", "b8d7", Knight},
    {TwoKnights, "Nfd7", "f6d7", Knight},
    {TwoKnights, "N8d7", "b8d7", Knight},
    {TwoKnights, "Nd7", nullptr, AnyPiece},  // two knights match
    {TwoKnights, "Nb8d7", "b8d7", Knight},
    {TwoKnights, "KNd7", nullptr, AnyPiece},
    {PawnOrBishop, "bxc3", "b4c3", Pawn},
    {PawnOrBishop, "Bxc3", "e5c3", Bishop},
    {PawnOrBishop, "bc", "b4c3", Pawn},
    {PawnOrBishop, "Bc", nullptr, AnyPiece},  // an open rank is for pawns only
    {Promotion, "e8=Q", "e7e8Q", Pawn},
    {Promotion, "e8=Q+", "e7e8Q", Pawn},
    {Promotion, "e8=N", "e7e8N", Pawn},
    {Promotion, "e8Q", nullptr, AnyPiece},
    {Promotion, "e8", nullptr, AnyPiece},
    {Promotion, "e8=K", nullptr, AnyPiece},
};

// Each text is parsed in a newly built position, and a snapshot taken beforehand shows whether
// parsing left anything changed, for refused texts as well as accepted ones.
TEST(Notation, ReadingMoveText) {
  for (const ReadCase& c : ReadCases) {
    auto pos = fenPosition(c.fen);
    PositionSnapshot before;
    takeSnapshot(*pos, before);
    const Move m = algebraicMoveToDBMove(*pos, c.text);
    if (c.expected == nullptr) {
      EXPECT_TRUE(isNoMove(m)) << "'" << c.text << "' in " << c.fen << " gave " << moveText(m);
    } else {
      // This has to be an ASSERT, since the checks after it take the move word apart. When it
      // fails it ends the whole test, so later rows are not run.
      ASSERT_FALSE(isNoMove(m)) << "'" << c.text << "' in " << c.fen;
      EXPECT_EQ(moveText(m), c.expected) << c.text;
      if (c.piece != AnyPiece) {
        EXPECT_EQ(movePieceType(m), c.piece) << c.text;
      }
    }
    EXPECT_EQ(checkAfterUnmake(before, *pos), "") << "reading '" << c.text << "' changed the position";
  }
}

// These compare the move words themselves. ReadingMoveText compares printed text and, where given,
// the piece, which would not show a castling word that differs from the constant but prints alike.
TEST(Notation, SpecialWords) {
  auto pos = fenPosition(BlackCastles);
  EXPECT_EQ(algebraicMoveToDBMove(*pos, "null"), NullMove);
  EXPECT_EQ(algebraicMoveToDBMove(*pos, "O-O-O"), BlackLongCastle);
  auto start = startPosition();
  EXPECT_EQ(algebraicMoveToDBMove(*start, "0-0"), WhiteShortCastle);
  EXPECT_EQ(algebraicMoveToDBMove(*start, "e2e4"), makeMove(sq("e2"), sq("e4"), Pawn));
}

// Reading and legality are two separate steps. "e7e8" yields a word, but isLegal refuses it
// because the promotion piece is missing; "e7e8=Q" passes both. A caller that plays typed moves
// needs both steps.
TEST(Notation, CoordinateWordsAreCheckedByIsLegal) {
  auto start = startPosition();
  EXPECT_FALSE(isLegal(*start, algebraicMoveToDBMove(*start, "e2e5")));
  EXPECT_TRUE(isLegal(*start, algebraicMoveToDBMove(*start, "e2e4")));
  auto promotion = fenPosition(Promotion);
  EXPECT_FALSE(isLegal(*promotion, algebraicMoveToDBMove(*promotion, "e7e8")));
  EXPECT_TRUE(isLegal(*promotion, algebraicMoveToDBMove(*promotion, "e7e8=Q")));
}

// Texts a move may be written as: its coordinates, with and without the
// promotion letter, and SAN with every choice of piece letter case,
// disambiguation, capture mark, promotion and check mark, whether the
// choice is right or not.
std::vector<std::string> textsFor(const Position& pos, Move m) {
  const std::string coordinates = moveText(m);
  // The first four characters are the two squares, so e7e8Q also gives e7e8. For a move without
  // promotion the two entries are equal, which only tests the same text twice.
  std::vector<std::string> texts = {coordinates, coordinates.substr(0, 4)};
  const Square from = moveFrom(m);
  const std::string fromFile(1, static_cast<char>('a' + fileOf(from)));
  const std::string fromRank(1, static_cast<char>('1' + rankOf(from)));
  const std::string target = coordinates.substr(2, 2);
  // The moving piece is taken from the board, so m must be a move of pos that has not been made
  // yet.
  const PieceType piece = static_cast<PieceType>(pos.board[from]);
  // Indexed by piece type: the letters must stay in the order of the PieceType values, with the
  // blank filling the slot before Pawn.
  static constexpr char Letters[] = " PRNBQK";
  std::string promotion;
  // A queen promotion adds "e7e8=Q" and "e7e8q" to the coordinate forms. The string "=Q" is kept
  // for the SAN loop below; for other moves it stays empty and adds nothing there.
  if (movePromotion(m) != NoPiece) {
    promotion = std::string("=") + Letters[movePromotion(m)];
    texts.push_back(coordinates.substr(0, 4) + promotion);
    texts.push_back(coordinates.substr(0, 4) + static_cast<char>(std::tolower(Letters[movePromotion(m)])));
  }
  const std::vector<std::string> letters =
      piece == Pawn
          ? std::vector<std::string>{"", "P"}
          : std::vector<std::string>{std::string(1, Letters[piece]),
                                     std::string(1, static_cast<char>(std::tolower(Letters[piece])))};
  // Two letters, four disambiguations, two capture marks and three check marks give 48 texts. With
  // the coordinate forms and the short pawn capture, that makes 51 texts for an ordinary move and
  // 53 for a promotion.
  for (const std::string& letter : letters)
    for (const std::string& from : {std::string(), fromFile, fromRank, fromFile + fromRank})
      for (const char* capture : {"", "x"})
        for (const char* check : {"", "+", "#"})
          texts.push_back(letter + from + capture + target + promotion + check);
  // Added for pieces and pushes too, so e2e4 gives "ee". Such texts help to exercise the refusals.
  texts.push_back(fromFile + target.substr(0, 1));  // short pawn capture: ed
  return texts;
}

// Positions along random games from a fixed seed, and a few set-ups rich
// in promotions, en passant, castling and checks.
std::vector<std::unique_ptr<Position>> variedPositions() {
  // The 13 set-ups come first. Each of the 12 games then adds at most 20 positions, so the result
  // holds no more than 253.
  std::vector<std::unique_ptr<Position>> positions;
  for (const char* fen : {Start, EnPassant, TwoKnights, PawnOrBishop, Promotion, BlackCastles, KingOnD1,
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
                          "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
                          "4k3/8/8/2N1N3/8/2N1N3/8/4K3 w - -", "4k3/8/8/3pP3/8/8/8/4K2R w K d6"})
    positions.push_back(fenPosition(fen));
  // The fixed seed makes a failure repeatable. The 32-bit unsigned arithmetic wraps by definition,
  // so the same games come up on each platform as long as moves() keeps its order.
  std::uint32_t state = 2024;
  for (int game = 0; game < 12; ++game) {
    auto pos = startPosition();
    for (int ply = 0; ply < 120; ++ply) {
      Move list[MoveListCapacity];
      const int n = moves(*pos, list);
      // Mate or stalemate ends the game here, which also keeps the remainder below from dividing
      // by zero.
      if (n == 0) break;
      // Copies the position at plies 5, 11, 17 and so on, before the next move is made on the
      // original.
      if (ply % 6 == 5) positions.push_back(std::make_unique<Position>(*pos));
      // The shift drops the low bits, which repeat with very short periods in a generator of this
      // kind and would make the choice of moves too regular.
      state = state * 1103515245u + 12345u;
      changeBoard(*pos, list[(state >> 8) % n]);
    }
  }
  return positions;
}

// The two-step path, algebraicMoveToDBMove followed by isLegal, is the reference. readLegalMove
// must return the same word when that path accepts a text and the no-move word when it does not,
// so a change to either path has to be matched in the other.
TEST(Notation, ReadingALegalMoveAcceptsWhatTheParserAndIsLegalAccept) {
  // Texts not derived from any move: castling in its several spellings, bare marks, squares off
  // the board and unfinished words. They are tried in each position, whether or not they fit it.
  const std::vector<std::string> oddTexts = {"",     "null", "O-O",  "O-O-O", "0-0",  "0-0-0+", "o-o",
                                             "e1g1", "E1G1", "e1c1", "e8g8",  "e8c8", "ed",     "exd",
                                             "+",    "#+",   "e8Q",  "E4",    "x",    "Nx",     "K",
                                             "Kxe8", "a9",   "a0",   "i4",    "=Q",   "bxc3"};
  int accepted = 0;
  int refused = 0;
  for (const auto& pos : variedPositions()) {
    std::vector<std::string> texts = oddTexts;
    Move list[MoveListCapacity];
    const int n = candidateMoves(*pos, list);
    for (int i = 0; i < n; ++i)
      for (const std::string& text : textsFor(*pos, list[i])) texts.push_back(text);
    PositionSnapshot before;
    takeSnapshot(*pos, before);
    for (const std::string& text : texts) {
      const Move parsed = algebraicMoveToDBMove(*pos, text.c_str());
      // A failed parse goes through isLegal as well, so isLegal has to answer false for the
      // no-move word.
      const bool legal = isLegal(*pos, parsed);
      const Move read = readLegalMove(*pos, text.c_str());
      if (legal) {
        EXPECT_EQ(read, parsed) << "'" << text << "'";
        ++accepted;
      } else {
        EXPECT_TRUE(isNoMove(read)) << "'" << text << "' gave " << moveText(read);
        ++refused;
      }
    }
    EXPECT_EQ(checkAfterUnmake(before, *pos), "") << "reading changed the position";
  }
  // These floors keep the test from passing on almost nothing. If the positions or texts shrank,
  // or one branch were hardly reached, the comparisons above could all hold without proving much.
  EXPECT_GT(accepted, 10000);
  EXPECT_GT(refused, 10000);
}

// Words that can be a move in some position, and words that cannot be
// one in any: the interpreter answers the latter as unknown commands.
TEST(Notation, MoveShapeWithoutAPosition) {
  // Shape asks only whether the text could be a move somewhere, so "a1a1" passes although no piece
  // can play it, while "e9" and "e8=Z" fail because no position has such a square or promotion
  // piece.
  const struct {
    const char* text;
    bool shape;
  } cases[] = {
      {"e2e4", true},   {"e7e8q", true},     {"e7e8=Q", true}, {"a1a1", true},  {"e4", true},
      {"exd5", true},   {"ed", true},        {"Nf3", true},    {"Nbd7", true},  {"R1e2+", true},
      {"Qh4#", true},   {"e8=Q+", true},     {"O-O", true},    {"0-0-0", true}, {"o-o", true},
      {"null", true},   {"Kxe2", true},      {"foo", false},   {"help", false}, {"xyzzy", false},
      {"bogus", false}, {"usermove", false}, {"e9", false},    {"Zf3", false},  {"e8=Z", false},
      {"", false},      {"+", false},        {"x", false},     {"Nxf", false},  {"quit2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasMoveShape(c.text), c.shape) << c.text;
}

TEST(Notation, CharToPiece) {
  // Letters and expected values are paired by index, 16 of each. The loop runs to the length of
  // the string, so a letter added here needs its entry below, or the read goes past the array.
  const std::string letters = "PpRrNnBbQqKkxX1 ";
  const PieceType expected[] = {Pawn,  Pawn,  Rook, Rook, Knight,  Knight,  Bishop,  Bishop,
                                Queen, Queen, King, King, NoPiece, NoPiece, NoPiece, NoPiece};
  for (std::size_t i = 0; i < letters.size(); ++i)
    EXPECT_EQ(charToPiece(letters[i]), expected[i]) << letters[i];
}

// Printing puts the promotion letter in upper case straight after the squares, without the "="
// that the reader also accepts. It needs no position, so a1h8 is written without asking whether a
// queen could go there.
TEST(Notation, WritingMoves) {
  const struct {
    Move move;
    const char* text;
  } cases[] = {
      {makeMove(sq("e2"), sq("e4"), Pawn), "e2e4"},
      {makeMove(sq("e7"), sq("e8"), Pawn, Queen), "e7e8Q"},
      {makeMove(sq("a2"), sq("a1"), Pawn, Rook), "a2a1R"},
      {makeMove(sq("h7"), sq("g8"), Pawn, Knight), "h7g8N"},
      {makeMove(sq("b2"), sq("c1"), Pawn, Bishop), "b2c1B"},
      {WhiteShortCastle, "e1g1"},
      {BlackLongCastle, "e8c8"},
      {NullMove, "null"},
      {makeMove(sq("a1"), sq("h8"), Queen), "a1h8"},
  };
  for (const auto& c : cases) EXPECT_EQ(moveText(c.move), c.text);
}

}  // namespace
