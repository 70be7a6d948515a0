/*
 * Checks the text helpers and the TextFile reader on literal inputs. The helper tests are pure
 * calls compared with expected strings, mostly driven by tables. The reader tests put real bytes
 * or a FIFO into a temporary directory, open it for reading and pull lines until readLine returns
 * false.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/text_file.h"
#include "host/text_helpers.h"
#include "host_test_support.h"

namespace {

TEST(TrimText, RemovesTheWhitespaceSetAtBothEnds) {
  EXPECT_EQ(trimText(" \t\r\n\v\fuci \t\r\n\v\f"), "uci");
  EXPECT_EQ(trimText("a  b"), "a  b");
  EXPECT_EQ(trimText(" \t "), "");
  EXPECT_EQ(trimText(""), "");
}

struct FieldCase {
  const char* text;
  int n;
  const char* delimiters;  // nullptr: the default whitespace set
  const char* expected;
};

// Fields count from 1, and adjacent delimiters never make an empty field: ",,a,,b" has "b" as
// field 2. A blank between two commas is a field, though, because only the comma delimits there.
// Field 0 and fields past the end give "".
TEST(FieldOf, CountsMaximalRunsOfNonDelimiters) {
  const FieldCase cases[] = {
      {"go wtime 1000", 1, nullptr, "go"},
      {"go wtime 1000", 3, nullptr, "1000"},
      {"go wtime 1000", 4, nullptr, ""},
      {"   go \t  wtime", 2, nullptr, "wtime"},
      {"Hash, Ponder , ,Help", 2, ",", " Ponder "},
      {"Hash, Ponder , ,Help", 3, ",", " "},
      {"Hash, Ponder , ,Help", 4, ",", "Help"},
      {",,a,,b", 2, ",", "b"},
      {"", 1, nullptr, ""},
      {"x", 0, nullptr, ""},
  };
  for (const FieldCase& c : cases) {
    // The two-argument call is what exercises the default set; a null pointer is never passed on.
    const std::string got = c.delimiters ? fieldOf(c.text, c.n, c.delimiters) : fieldOf(c.text, c.n);
    EXPECT_EQ(got, c.expected) << '"' << c.text << "\" field " << c.n;
  }
}

TEST(UnescapeText, ResolvesEscapesAndKeepsUnknownOnes) {
  // Expected literals such as "\x1f" "f" are split because a C++ hex escape swallows every hex
  // digit that follows, while unescapeText stops after two.
  const std::pair<const char*, const char*> cases[] = {
      {"hash\\n%i", "hash\n%i"},
      {"\\x41\\101\\q", "AA\\q"},
      {"\\\"\\'\\?\\\\", "\"'?\\"},
      {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
      {"\\xg", "\\xg"},
      {"end\\", "end\\"},
      {"\\x4142", "A42"},  // two hex digits make one byte
      {"\\1014", "A4"},    // three octal digits make one byte
      {"\\x1ff",
       "\x1f"
       "f"},
      {"new\\npost", "new\npost"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(unescapeText(input), expected) << input;
  }
}

// An existing CR LF is not doubled, and a final line end adds no empty line, yet empty input still
// gives one line end.
TEST(CrLfLines, EveryLineEndsInCarriageReturnLineFeed) {
  EXPECT_EQ(toCrLfLines("a\r\nb"), "a\r\nb\r\n");
  EXPECT_EQ(toCrLfLines("a\nb"), "a\r\nb\r\n");
  EXPECT_EQ(toCrLfLines("quit\n"), "quit\r\n");
  EXPECT_EQ(toCrLfLines(""), "\r\n");
  EXPECT_EQ(toCrLfLines("new\nlevel 0 5 0\npost\n"), "new\r\nlevel 0 5 0\r\npost\r\n");
}

// In "a\r\r\nb" the first CR ends "a" and the CR LF pair ends an empty line, hence three lines.
TEST(TextFileLines, EveryLineEndAndAByteOrderMarkReadAlike) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"LF", "a\n\nb\n", {"a", "", "b"}},
      {"CR LF", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"CR only", "a\r\rb\r", {"a", "", "b"}},
      {"mixed, no final line end", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
      {"byte order mark", bom + "[ENGINE]\r\nName=x\r\n", {"[ENGINE]", "Name=x"}},
      {"byte order mark, CR only", bom + "a\rb", {"a", "b"}},
      {"only a byte order mark", bom, {}},
      {"part of a mark is text",
       "\xEF\xBB"
       "a\n",
       {"\xEF\xBB"
        "a"}},
      {"a mark later is text", "a\n" + bom + "b\n", {"a", bom + "b"}},
      {"empty file", "", {}},
  };
  hosttest::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file("lines.txt");
    hosttest::writeFile(path, c.bytes);
    TextFile file;
    ASSERT_TRUE(file.open(path, TextFile::Access::Read, false, TextFile::Disposition::OpenExisting))
        << c.what;
    std::vector<std::string> lines;
    // The cap of 10 ends the loop even if readLine never reports the end; the longest case has
    // four lines.
    std::string line;
    while (lines.size() < 10 && file.readLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.what;
  }
}

TEST(TextFileLines, AFifoWithoutAWriterReadsAsAnEmptyFile) {
  hosttest::TempDir dir;
  const std::string path = dir.file("fifo.eng");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto read = std::async(std::launch::async, [&] {
    TextFile file;
    std::string line;
    return file.open(path, TextFile::Access::Read, false, TextFile::Disposition::OpenExisting) &&
           !file.readLine(line);
  });
  // On a timeout the writer must come before FAIL returns: the future's destructor waits for the
  // task, so a reader still blocked in open would hang the test.
  if (read.wait_for(hosttest::LineWait) != std::future_status::ready) {
    const int writer = ::open(path.c_str(), O_WRONLY);  // lets the blocked open go
    ::close(writer);
    FAIL() << "the open waited for a writer";
  }
  EXPECT_TRUE(read.get());
}

}  // namespace
