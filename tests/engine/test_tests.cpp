// PGN tokenizer, book building and export.
#include "book_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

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
        const char* text;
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
    const std::string comment = "{" + std::string(300, 'a') + " " + std::string(300, 'b') + "}";
    const auto answers = movesOrResults(word + " e4 " + comment + " e5 1-0\n");
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_EQ(answers[0], std::string(TokenBufferSize - 1, 'x'));
    EXPECT_EQ(answers[1], "e4");
    EXPECT_EQ(answers[2].size(), std::size_t(TokenBufferSize - 1));
    EXPECT_EQ(answers[3], "e5");
    EXPECT_EQ(answers[4], "OVER");
}

}  // namespace
