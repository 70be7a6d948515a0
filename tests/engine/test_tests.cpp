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
        {"1. e4 {??} e5 { !!} 2. Nf3 {a long comment} 0-1\n",
         {"e4", "{??} ", "e5", "{!!} ", "Nf3", "{a long comment} ", "OVER", "<EOF>"}},
        {"12... Nf6 13. O-O 1/2-1/2\n", {"Nf6", "O-O", "OVER", "<EOF>"}},
        // "*", NAGs and glued move numbers come back as move tokens.
        {"1.e4 e5 $1 (2. d4) *\n", {"1.e4", "e5", "$1", "d4)", "*", "<EOF>"}},
        // A last token that runs into the end of the file is lost, a result is not.
        {"e4 e5", {"e4", "<EOF>"}},
        {"e4 1-0", {"e4", "OVER", "<EOF>"}},
        {"", {"<EOF>"}},
        {"\n\n  \t\n", {"<EOF>"}},
        {"e4 {never closed\n", {"e4", "<EOF>"}},
        {"[Event \"never closed\n", {"<EOF>"}},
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
    testing::internal::CaptureStderr();
    movesOrResults("1. e4 {oops\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error parsing PGN file, unterminated {\n");
    testing::internal::CaptureStderr();
    movesOrResults("[Site \"x\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error parsing PGN file, unterminated [\n");
}

TEST(PgnTokens, OverlongWordsAreCutWithoutLosingTheNextToken) {
    const std::string word(2000, 'x');
    std::string text = word;
    text.append(" e4 {").append(300, 'a').append(" ").append(300, 'b').append("} e5 1-0\n");
    const auto answers = movesOrResults(text);
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], std::string(TokenBufferSize - 1, 'x'));
    EXPECT_EQ(answers[1], "e4");
    EXPECT_EQ(answers[2].size(), std::size_t(TokenBufferSize - 1));
    EXPECT_EQ(answers[3], "e5");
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
    build("1. e4 {!!} e5 2. Nf3 1-0\n"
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
    const std::vector<std::string> plies = {
        "e4", "c6", "d4", "d5", "Nc3", "dxe4", "Nxe4", "Bf5", "Qf3", "e6", "g4", "Bxe4", "Qxe4",
        "Nf6", "Qf4", "Qd5", "f3", "Bd6", "Qd2", "c5", "dxc5", "Qxc5", "g5", "Nd5", "c4", "Bf4",
        "Qc2", "Nc6", "Ne2", "Bxc1", "Nxc1", "Nd4", "Qd1", "Ne3", "Nd3", "Qc6", "Qc1", "Qxf3",
        "Kd2", "Nef5", "g6"};
    EXPECT_EQ(valueAfter(std::vector<std::string>(plies.begin(), plies.begin() + 40)), 1);
    EXPECT_EQ(valueAfter(plies), 0);
}

TEST_F(BookBuildTest, StarAndMissingResultsAreIllegalTokensThatMergeGames) {
    const BookBuildStats stats = build(
        "[Event \"a\"]\n\n1. e4 e5 *\n\n"
        "[Event \"b\"]\n\n1. d4 d5 2. Nf3\n\n"
        "[Event \"c\"]\n\n1. c4 c5 1-0\n\n"
        "1. Nf3 Nf6 1-0\n");
    EXPECT_EQ(stats.games, 2);
    EXPECT_EQ(stats.illegal, 2) << "*, then c4 for black after the merged game";
    EXPECT_STREQ(stats.firstIllegal, "*");
    EXPECT_EQ(printed_,
              "  EOF \n\n"
              "WARNING: 2 illegal moves or tokens in file. First one: ->*<-\n Especially in combination "
              "with missing or bad result tokens, this might have seriously confused the book generator.");
    EXPECT_EQ(valueAfter({"e4", "e5", "d4", "d5"}), 1);
    EXPECT_EQ(valueAfter({"e4", "e5", "d4", "d5", "Nf3", "c5"}), 1) << "c4 was refused, c5 played on";
    EXPECT_EQ(valueAfter({"Nf3", "Nf6"}), 1);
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

TEST_F(BookBuildTest, RealGamesWithEngineCommentsBuildABook) {
    std::ifstream in(std::string(DW_TEST_DATA_DIR) + "/peer-games.pgn");
    std::stringstream text;
    text << in.rdbuf();
    const std::string pgn = text.str();
    ASSERT_FALSE(pgn.empty());
    int e4Games = 0;
    for (std::size_t at = pgn.find("\n1. e4 "); at != std::string::npos; at = pgn.find("\n1. e4 ", at + 1)) ++e4Games;
    const BookBuildStats stats = build(pgn);
    EXPECT_EQ(stats.games, 40);
    EXPECT_GT(stats.illegal, 0) << "engine comments are no annotations";
    EXPECT_EQ(valueAfter({"e4"}), e4Games);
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

TEST_F(BookExportTest, EmptyBookGivesTheHeaderOnly) {
    EXPECT_EQ(exported(), ExportHeader);
}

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
