// PGN tokenizer, book building and export.
#include "book_fixture.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board.h"
#include "game_end.h"
#include "game_flags.h"
#include "moves.h"
#include "notation.h"
#include "tests.h"

namespace {

// Feeds text through nextMoveOrResult; each answer as the token, or "<EOF>".
std::vector<std::string> movesOrResults(const std::string& text) {
  std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<std::string> answers;
  char buffer[TokenBufferSize];
  for (int guard = 0; guard < 100; ++guard) {
    if (nextMoveOrResult(file, buffer) == -1) {
      answers.push_back("<EOF>");
      break;
    }
    answers.push_back(buffer);
  }
  std::fclose(file);
  return answers;
}

TEST(PgnTokens, MovesResultsAndSkippedWords) {
  struct Case {
    std::string text;
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"[Event \"two words\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n",
       {"e4", "e5", "Nf3", "OVER", "<EOF>"}},
      // Only the two annotations come back among the comments.
      {"1. e4 {??} e5 { !!} 2. Nf3 {a long comment} {?? } {!!}} 0-1\n",
       {"e4", "{??} ", "e5", "{!!} ", "Nf3", "{!!} ", "}", "OVER", "<EOF>"}},
      {"12... Nf6 13. O-O 1/2-1/2\n", {"Nf6", "O-O", "OVER", "<EOF>"}},
      // What GUIs and databases write around the moves.
      {"1.e4 e5! $1 2.Nf3?! (2. Bc4 (2. d4 exd4) d6 {(} 3. d3) 2...Nc6!! ; 3. Bb5 a6\n"
       "% 3. d4\n3. Bb5?? {x)} a6!? $14 *\n",
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "OVER", "<EOF>"}},
      {"e4{c}e5(d5)Nf3;x\nNc6$2 ) Bb5 1-0\n", {"e4", "e5", "Nf3", "Nc6", "Bb5", "OVER", "<EOF>"}},
      // An annotation inside a variation belongs to the variation's move.
      {"e4 (d4 {!!}) {??} 1-0\n", {"e4", "{??} ", "OVER", "<EOF>"}},
      // "%" escapes a line only from the first column; a tag pair keeps
      // what would elsewhere start a comment.
      {"%e4\nd4 %x [Event \"a ; {b\"] e5 1-0\n", {"d4", "%x", "e5", "OVER", "<EOF>"}},
      // Glyphs and numbers that are no move stay words, and so are refused.
      {"e4 $ $1x 1-0\n", {"e4", "$", "$1x", "OVER", "<EOF>"}},
      // A last token that runs into the end of the file is lost, a result is not.
      {"e4 e5", {"e4", "<EOF>"}},
      {"e4 1-0", {"e4", "OVER", "<EOF>"}},
      {"e4 *", {"e4", "OVER", "<EOF>"}},
      {"", {"<EOF>"}},
      {"\n\n  \t\n", {"<EOF>"}},
      // Cut off inside a comment, a tag pair or a variation: the end of reading.
      {"e4 {never closed\n", {"e4", "<EOF>"}},
      {"[Event \"never closed\n", {"<EOF>"}},
      {"e4 (e5 d4 (c5\n", {"e4", "<EOF>"}},
      {"e4 (e5 {x\n", {"e4", "<EOF>"}},
      {"e4 e5 ; no line end", {"e4", "e5", "<EOF>"}},
      {"e4 e5\n% no line end", {"e4", "e5", "<EOF>"}},
      // A NUL byte is no end of the file: the token holding it is refused
      // as a move and the games after it are still read.
      {std::string("e4 \0e5 d\0d5 1-0\nd4 0-1\n", 23), {"e4", "?e5", "d?d5", "OVER", "d4", "OVER", "<EOF>"}},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(movesOrResults(c.text), c.answers) << c.text;
    testing::internal::GetCapturedStderr();
  }
}

TEST(PgnTokens, UnterminatedCommentIsReportedOnStandardError) {
  const std::pair<std::string, std::string> cases[] = {
      {"1. e4 {oops\n", "Error parsing PGN file, unterminated {\n"},
      {"[Site \"x\n", "Error parsing PGN file, unterminated [\n"},
      {"1. e4 (1. d4 d5\n", "Error parsing PGN file, unterminated (\n"},
  };
  for (const auto& [text, message] : cases) {
    testing::internal::CaptureStderr();
    movesOrResults(text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message) << text;
  }
}

TEST(PgnTokens, OverlongWordsAreCutWithoutLosingTheNextToken) {
  const std::string word(2000, 'x');
  std::string text = word;
  text.append(" e4 {").append(300, 'a').append(" ").append(300, 'b').append("} e5 ");
  text.append("{").append(600, ' ').append("??} ");  // an annotation, however long its blanks
  text.append("(").append(700, 'c').append(") 1-0\n");
  const auto answers = movesOrResults(text);
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0], std::string(TokenBufferSize - 1, 'x'));
  EXPECT_EQ(answers[1], "e4");
  EXPECT_EQ(answers[2], "e5");
  EXPECT_EQ(answers[3], "{??} ");
  EXPECT_EQ(answers[4], "OVER");
}

// ---- Book building -----------------------------------------------------------------

class BookBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateBookTable());
    gameFlags.bookMode = BookLearn;
  }
  void TearDown() override {
    discardBookTable();
    gameFlags.bookMode = BookOff;
    resetBoard(gamePosition);
  }
  // Builds from the text; the printed lines land in printed_.
  BookBuildStats build(const std::string& text) {
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    testing::internal::CaptureStdout();
    const BookBuildStats stats = buildBookFromPgn(file);
    printed_ = testing::internal::GetCapturedStdout();
    std::fclose(file);
    return stats;
  }
  // The stored value of the position after the moves (any notation).
  static int valueAfter(const std::vector<std::string>& line) {
    Position pos;
    resetBoard(pos);
    for (const std::string& text : line) {
      const Move m = algebraicMoveToDBMove(pos, text.c_str());
      EXPECT_FALSE(isNoMove(m)) << text;
      changeBoard(pos, m);
    }
    return lookupLearnTable(pos.sideToMove, pos.hashKey);
  }
  static int storedEntries() {
    int count = 0;
    for (const auto& side : bookTable.side)
      for (int slot = 0; slot < BookSlots; ++slot) count += side[slot].value != 0;
    return count;
  }
  std::string printed_;
};

TEST_F(BookBuildTest, CountsOccurrencesAcrossGames) {
  const BookBuildStats stats = build(
      "[Event \"one\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n\n"
      "[Event \"two\"]\n\n1. e4 e5 2. Nf3 Nc6 0-1\n\n"
      "[Event \"three\"]\n\n1.  e4 e5\n2. Nf3\n2... Nc6 1/2-1/2\n\n"
      "[Event \"four\"]\n\n1. e4 e5 2. Bc4 1-0\n");
  EXPECT_EQ(stats.games, 4);
  EXPECT_EQ(stats.illegal, 0);
  EXPECT_EQ(printed_, "  EOF \n\n");
  EXPECT_EQ(valueAfter({"e4"}), 4);
  EXPECT_EQ(valueAfter({"e4", "e5"}), 4);
  EXPECT_EQ(valueAfter({"e4", "e5", "Nf3"}), 3);
  EXPECT_EQ(valueAfter({"e4", "e5", "Nf3", "Nc6"}), 3);
  EXPECT_EQ(valueAfter({"e4", "e5", "Bc4"}), 1);
  EXPECT_EQ(valueAfter({}), 0) << "the start position is not counted";
  EXPECT_EQ(storedEntries(), 5);
}

TEST_F(BookBuildTest, AnnotationsForceTheValue) {
  build(
      "1. e4 {!!} e5 2. Nf3 1-0\n"
      "1. e4 e5 2. Nf3 { ??} 0-1\n"
      "1. e4 e5 2. Nf3 1-0\n");
  EXPECT_EQ(valueAfter({"e4"}), 10002) << "later occurrences still count on";
  EXPECT_EQ(valueAfter({"e4", "e5"}), 3);
  EXPECT_EQ(valueAfter({"e4", "e5", "Nf3"}), -9999);
}

TEST_F(BookBuildTest, OnlyTheFirstFortyPliesCount) {
  const BookBuildStats stats = build(
      "[Event \"Caro-Kann\"]\n\n"
      "1. e4 c6 2. d4 d5 3. Nc3 dxe4 4. Nxe4 Bf5 5. Qf3 e6 6. g4 Bxe4 7. Qxe4 Nf6 8. Qf4 Qd5 "
      "9. f3 Bd6 10. Qd2 c5 11. dxc5 Qxc5 12. g5 Nd5 13. c4 Bf4 14. Qc2 Nc6 15. Ne2 Bxc1 "
      "16. Nxc1 Nd4 17. Qd1 Ne3 18. Nd3 Qc6 19. Qc1 Qxf3 20. Kd2 Nef5 21. g6 hxg6 22. h3 Qxh1 "
      "23. b4 Qh2+ 24. Kc3 Rxh3 25. Qd1 Ne3 26. Qc1 Nd5+ 27. cxd5 Rc8+ 28. Kxd4 e5+ "
      "29. Nxe5 Qf2+ 30. Ke4 f5# 0-1\n");
  EXPECT_EQ(stats.games, 1);
  EXPECT_EQ(stats.illegal, 0);
  EXPECT_EQ(storedEntries(), 40);
  const std::vector<std::string> plies = {"e4",  "c6",   "d4",   "d5",   "Nc3", "dxe4", "Nxe4", "Bf5", "Qf3",
                                          "e6",  "g4",   "Bxe4", "Qxe4", "Nf6", "Qf4",  "Qd5",  "f3",  "Bd6",
                                          "Qd2", "c5",   "dxc5", "Qxc5", "g5",  "Nd5",  "c4",   "Bf4", "Qc2",
                                          "Nc6", "Ne2",  "Bxc1", "Nxc1", "Nd4", "Qd1",  "Ne3",  "Nd3", "Qc6",
                                          "Qc1", "Qxf3", "Kd2",  "Nef5", "g6"};
  EXPECT_EQ(valueAfter(std::vector<std::string>(plies.begin(), plies.begin() + 40)), 1);
  EXPECT_EQ(valueAfter(plies), 0);
}

TEST_F(BookBuildTest, StarEndsAGameAndAMissingResultMergesGames) {
  const BookBuildStats stats = build(
      "[Event \"a\"]\n\n1. e4 e5 *\n\n"
      "[Event \"b\"]\n\n1. d4 d5 2. Nf3\n\n"
      "[Event \"c\"]\n\n1. c4 c5 1-0\n\n"
      "1. Nf3 Nf6 1-0\n");
  EXPECT_EQ(stats.games, 3);
  EXPECT_EQ(stats.illegal, 1) << "c4 for black after the merged game";
  EXPECT_STREQ(stats.firstIllegal, "c4");
  EXPECT_EQ(printed_,
            "  EOF \n\n"
            "WARNING: 1 illegal moves or tokens in file. First one: ->c4<-\n Especially in combination "
            "with missing or bad result tokens, this might have seriously confused the book generator.");
  EXPECT_EQ(valueAfter({"e4", "e5"}), 1);
  EXPECT_EQ(valueAfter({"d4", "d5"}), 1);
  EXPECT_EQ(valueAfter({"d4", "d5", "Nf3", "c5"}), 1) << "c4 was refused, c5 played on";
  EXPECT_EQ(valueAfter({"Nf3", "Nf6"}), 1);
}

TEST_F(BookBuildTest, VariationMovesStayOutOfTheMainLine) {
  const BookBuildStats stats = build("1. e4 e5 2. Nf3 (2. Bc4 d6 3. d3) 2... Nc6 3. Bb5 a6 1-0\n");
  EXPECT_EQ(stats.illegal, 0);
  EXPECT_EQ(valueAfter({"e4", "e5", "Nf3", "d6"}), 0);
  EXPECT_EQ(valueAfter({"e4", "e5", "Bc4"}), 0);
  EXPECT_EQ(valueAfter({"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}), 1);
  EXPECT_EQ(storedEntries(), 6);
}

// Random legal games from a fixed seed, in coordinate notation.
std::vector<std::vector<std::string>> randomGames(int count, int plies) {
  std::vector<std::vector<std::string>> games;
  std::uint32_t state = 12345;
  while (static_cast<int>(games.size()) < count) {
    Position pos;
    resetBoard(pos);
    std::vector<std::string> game;
    for (int ply = 0; ply < plies; ++ply) {
      Move list[256];
      const int n = moves(pos, list);
      if (n == 0) break;
      state = state * 1103515245u + 12345u;
      const Move m = list[(state >> 8) % n];
      char text[8];
      DBMoveToRawAlgebraicMove(m, text);
      game.push_back(text);
      changeBoard(pos, m);
    }
    Move rest[256];
    if (static_cast<int>(game.size()) == plies && moves(pos, rest) > 0) games.push_back(game);
  }
  return games;
}

TEST_F(BookBuildTest, BatchIsFlushedAtTheFirstGameEndBeyondTwelveHundredEntries) {
  const auto games = randomGames(36, 40);
  std::string text;
  std::map<HashKey, int> seen;
  int flushGame = 0;
  int relevant = 0;
  for (std::size_t g = 0; g < games.size(); ++g) {
    Position pos;
    resetBoard(pos);
    text += "[Round \"" + std::to_string(g + 1) + "\"]\n\n";
    for (std::size_t i = 0; i < games[g].size(); ++i) {
      if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
      text += games[g][i] + " ";
      changeBoard(pos, algebraicMoveToDBMove(pos, games[g][i].c_str()));
      ++seen[pos.hashKey];
    }
    text += "1/2-1/2\n\n";
    if (flushGame == 0 && seen.size() > 1200) {
      flushGame = static_cast<int>(g + 1);
      for (const auto& [key, times] : seen) relevant += times >= 4;
    }
  }
  ASSERT_GT(flushGame, 30);
  ASSERT_LT(flushGame, 36) << "the fixture must reach a flush";
  const BookBuildStats stats = build(text);
  EXPECT_EQ(stats.games, 36);
  // The not-stored count depends on the slot collisions of the keys.
  const std::string head = "Game# " + std::to_string(flushGame) + "; relevant positions# " +
                           std::to_string(relevant) + "; not-stored# ";
  const std::string tail = ";   \n  EOF \n\n";
  ASSERT_GT(printed_.size(), head.size() + tail.size()) << printed_;
  EXPECT_EQ(printed_.substr(0, head.size()), head) << printed_;
  EXPECT_EQ(printed_.substr(printed_.size() - tail.size()), tail) << printed_;
  const std::string count = printed_.substr(head.size(), printed_.size() - head.size() - tail.size());
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << printed_;
  // Every position of the games is in the table with its count, or was
  // outweighed in its candidate slots.
  int found = 0;
  for (const auto& [key, times] : seen) found += lookupLearnTable(0, key) + lookupLearnTable(1, key) == times;
  EXPECT_GT(found, static_cast<int>(seen.size()) * 9 / 10);
}

std::string readDataFile(const std::string& name) {
  std::ifstream in(std::string(DW_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The learn file, as saveLearnTableToDisk writes it, of a book built from
// the text; the table is emptied first.
class BookFileTest : public BookDirTest {
 protected:
  void SetUp() override {
    BookDirTest::SetUp();
    gameFlags.bookMode = BookLearn;
  }
  void TearDown() override {
    gameFlags.bookMode = BookOff;
    resetBoard(gamePosition);
    BookDirTest::TearDown();
  }
  std::string learnFileOf(const std::string& pgn, BookBuildStats* stats = nullptr) {
    EXPECT_TRUE(allocateBookTable());
    std::FILE* file = fmemopen(const_cast<char*>(pgn.data()), pgn.size(), "r");
    testing::internal::CaptureStdout();
    const BookBuildStats built = buildBookFromPgn(file);
    testing::internal::GetCapturedStdout();
    std::fclose(file);
    if (stats != nullptr) *stats = built;
    EXPECT_TRUE(saveLearnTableToDisk());
    return readFile(learnFileName());
  }
  static std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
  }
};

// Games in every notation the move reader takes, with annotations, a
// promotion, en passant and a missing result, and no comment or variation.
constexpr const char* PlainExtraGames =
    "[Event \"coordinates\"]\n\n"
    "1. e2e4 e7e5 2. g1f3 b8c6 3. f1c4 g8f6 4. e1g1 f6e4 5. d2d4 d7d5 6. c4d5 d8d5 7. b1c3 d5a5 "
    "8. c3e4 c8e6 9. e4g5 0-0-0 1-0\n\n"
    "[Event \"annotations\"]\n\n1. d4 {!!} d5 2. c4 { ??} e6 3. Nc3 Nf6 4. Bg5 Be7 1/2-1/2\n\n"
    "[Event \"promotion and en passant\"]\n\n"
    "1. h4 g5 2. hxg5 f6 3. gxf6 Nh6 4. fxe7 Nf5 5. exd8=Q+ Kxd8 6. e4 a5 7. e5 d5 8. exd6 Bxd6 0-1\n\n"
    "[Event \"no result\"]\n\n1. e4 c5 2. Nf3 d6\n\n"
    "[Event \"merged\"]\n\n1. c4 e5 2. g3 Nf6 0-1\n";

TEST_F(BookFileTest, PlainGamesGiveTheLearnFileOfEarlierBuilds) {
  // The checksum of the learn file that makeBook wrote for this input
  // before the reader learnt comments, variations and glyphs.
  constexpr std::uint64_t EarlierLearnFile = 0x1910078b7b451e3au;
  BookBuildStats stats;
  const std::string bytes = learnFileOf(readDataFile("peer-games-plain.pgn") + PlainExtraGames, &stats);
  EXPECT_EQ(stats.games, 44);
  EXPECT_EQ(stats.illegal, 0);
  EXPECT_EQ(bytes.size(), std::size_t(LearnFileBytes));
  EXPECT_EQ(fnv1a(bytes), EarlierLearnFile);
}

// Wraps the moves of a PGN in what GUIs, databases and servers write
// between them: comments, glyphs, suffixes, nested variations holding the
// next moves of the game, ";" comments, "%" lines, glued move numbers and
// "*" results.
std::string decorated(const std::string& plain) {
  std::istringstream lines(plain);
  std::string out;
  std::string line;
  int moves = 0;
  int numbers = 0;
  int results = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '[') {
      out += line + "\n";
      continue;
    }
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;) tokens.push_back(w);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& w = tokens[i];
      if (w == "1-0" || w == "0-1" || w == "1/2-1/2") {
        out += (++results % 3 == 0 ? "*" : w) + "\n";
        continue;
      }
      if (w.back() == '.') {
        out += w + (++numbers % 2 == 0 ? "" : " ");  // glued to its move every other time
        continue;
      }
      // The game's next move: played inside a variation or a comment
      // it would change the book.
      std::string next = "e4";
      for (std::size_t j = i + 1; j < tokens.size(); ++j) {
        if (tokens[j].back() != '.') {
          next = tokens[j];
          break;
        }
      }
      switch (++moves % 8) {
        case 0: out += w + "! "; break;
        case 1: out += w + " $14 "; break;
        case 2: out += w + " {a comment (not a variation) ; nor a line comment " + next + "} "; break;
        case 3: out += w + " (" + next + " (" + next + " {!!}) " + next + "?!) "; break;
        case 4: out += w + "?! ; " + next + " is no move here\n"; break;
        case 5: out += w + "\n%" + next + " neither\n"; break;
        case 6: out += w + "{ multi\nline }(" + next + ")"; break;
        default: out += w + "!! "; break;
      }
    }
    out += "\n";
  }
  return out;
}

TEST_F(BookFileTest, RealGamesAndTheirConstructsGiveTheBookOfTheirPlainMoves) {
  const std::string plain = readDataFile("peer-games-plain.pgn");
  BookBuildStats stats;
  const std::string plainBook = learnFileOf(plain, &stats);
  ASSERT_EQ(stats.games, 40);
  ASSERT_EQ(stats.illegal, 0);

  const std::string peer = readDataFile("peer-games.pgn");
  ASSERT_NE(peer.find('{'), std::string::npos);
  EXPECT_TRUE(learnFileOf(peer, &stats) == plainBook) << "the engines' comments change nothing";
  EXPECT_EQ(stats.games, 40);
  EXPECT_EQ(stats.illegal, 0);

  const std::string wrapped = decorated(plain);
  EXPECT_TRUE(learnFileOf(wrapped, &stats) == plainBook) << wrapped.substr(0, 2000);
  EXPECT_EQ(stats.games, 40);
  EXPECT_EQ(stats.illegal, 0) << stats.firstIllegal;
}

// ---- Book export -------------------------------------------------------------------

class BookExportTest : public BookBuildTest {
 protected:
  static void storeLine(const std::vector<std::string>& line, int value) {
    Position pos;
    resetBoard(pos);
    for (const std::string& text : line) changeBoard(pos, algebraicMoveToDBMove(pos, text.c_str()));
    addToLearnTable(pos.sideToMove, pos.hashKey, value);
  }
  std::string exported() {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    resetBoard(gamePosition);
    writeBookPgn(file);
    std::fclose(file);
    std::string text(data, size);
    std::free(data);
    return text;
  }
};

constexpr const char* ExportHeader =
    "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
    "[White \"Opening Book\"]\n[Black \"?\"]\n[Result \"*\"]\n\n";

TEST_F(BookExportTest, MainLineFirstVariationsInParentheses) {
  storeLine({"e2e4"}, 40);
  storeLine({"d2d4"}, 12);
  storeLine({"e2e4", "c7c5"}, 20);
  storeLine({"e2e4", "e7e5"}, 8);
  storeLine({"e2e4", "e7e5", "g1f3"}, -3);
  storeLine({"d2d4", "d7d5"}, 5);
  // d2d4 comes before e2e4 in the generated list, so it is the main move.
  EXPECT_EQ(exported(), std::string(ExportHeader) +
                            "1.d2d4 {12} (1.e2e4 {40} c7c5 {20} (e7e5 {8} 2.g1f3 {-3} ))d7d5 {5} ");
  EXPECT_EQ(gamePosition.ply, 1) << "the export leaves the game where it was";
}

TEST_F(BookExportTest, EmptyBookGivesTheHeaderOnly) { EXPECT_EQ(exported(), ExportHeader); }

TEST_F(BookExportTest, BranchesEndAtFortyPlies) {
  // A knight dance repeats the same four positions; only the depth limit ends it.
  const std::vector<std::string> dance = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> line;
  for (int i = 0; i < 4; ++i) {
    line.push_back(dance[i]);
    storeLine(line, 4);
  }
  const std::string text = exported();
  std::string expected = ExportHeader;
  for (int ply = 0; ply < 40; ++ply) {
    if (ply % 2 == 0) expected += std::to_string(ply / 2 + 1) + ".";
    expected += dance[ply % 4] + " {4} ";
  }
  EXPECT_EQ(text, expected);
}

// ---- Speed test ------------------------------------------------------------------

TEST(SpeedTestRates, DivideFirstAndHoldTheRateOfAShortTime) {
  EXPECT_EQ(ratePerSecond(8000000, 2000), 4000000);
  EXPECT_EQ(ratePerSecond(1999, 2000), 0) << "the division comes first";
  // 40 plies of MoveGen whose time, less the make/unmake time, came to
  // nothing or less on a busy machine.
  EXPECT_EQ(ratePerSecond(8000000, 1), 8000000000LL);
  EXPECT_EQ(ratePerSecond(8000000, 0), 8000000000LL);
  EXPECT_EQ(ratePerSecond(8000000, -40), 8000000000LL);
  EXPECT_EQ(ratePerSecond(0, 0), 0);
}

}  // namespace
