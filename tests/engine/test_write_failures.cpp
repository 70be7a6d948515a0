// Files that cannot be written whole (a full disk, here a file-size limit as
// `ulimit -f` sets it): the learn file, book.pgn and the table generator's
// files. The programs must neither be killed by SIGXFSZ nor leave a partial
// file under the final name; the old file stays as it was.
#include "book_fixture.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_child.h"

namespace {

constexpr const char* LearnFile = "dw-C10_x64_QX.bin";
constexpr const char* LearnTemporary = "dw-C10_x64_QX.bin.new";
constexpr std::size_t LearnFileBytes = 12582912;
// Below the learn file's size, above what the rest of a session writes.
constexpr rlim_t SmallLimitBytes = 100 * 1024;
constexpr int RunTimeoutMs = 20000;
constexpr int MoveTimeoutMs = 20000;

// Calls `start` with a file-size limit in force: the children it starts
// keep the limit, the test process gets its own back at once.
template <class Start>
auto withFileSizeLimit(rlim_t bytes, Start start) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit limited = old;
  limited.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto result = start();
  setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

// Lines beginning with `prefix`.
std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

class WriteFailure : public BookDirTest {
 protected:
  // A learn file with one learned position, to be recognised afterwards.
  void writeOldLearnFile() {
    std::string bytes(LearnFileBytes, '\0');
    bytes[0] = 0x21;  // key
    bytes[8] = 7;     // value
    writeFile(LearnFile, bytes);
  }

  std::unique_ptr<EngineChild> startLimited(const std::vector<std::string>& arguments = {}) {
    return withFileSizeLimit(SmallLimitBytes,
                             [&] { return std::make_unique<EngineChild>(arguments, dir_.string()); });
  }

  // Runs a batch mode to its end under the limit; its exit code.
  int runBatchLimited(const std::string& mode, rlim_t limit, std::vector<std::string>& lines) {
    auto engine = withFileSizeLimit(
        limit, [&] { return std::make_unique<EngineChild>(std::vector<std::string>{mode}, dir_.string()); });
    engine->closeInput();
    const int code = engine->waitExit(RunTimeoutMs);
    while (engine->readLine(100)) {
    }
    lines = engine->transcript();
    return code;
  }
};

// The settings file turns learning on, and the empty learn file cannot be
// created: one message, no file left, and the engine plays without a book.
TEST_F(WriteFailure, LearnFileThatCannotBeCreatedLeavesTheEnginePlaying) {
  writeFile("dw-C10_x64_QX.ini", "learn\n");
  auto engine = startLimited();
  engine->send("new\nsd 2\ngo");
  ASSERT_TRUE(engine->waitForPrefix("move ", MoveTimeoutMs)) << "the engine does not play on";
  EXPECT_EQ(linesStartingWith(engine->transcript(), "Book: "),
            std::vector<std::string>{"Book: Cannot create learn file dw-C10_x64_QX.bin; the book is off."});
  EXPECT_TRUE(linesStartingWith(engine->transcript(), "Learning is on.").empty());
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(RunTimeoutMs), 0);
  EXPECT_FALSE(std::filesystem::exists(LearnFile));
  EXPECT_FALSE(std::filesystem::exists(LearnTemporary));
}

// A save that fails at quit (or at the end of makeBook) keeps the old file.
TEST_F(WriteFailure, LearnFileThatCannotBeSavedKeepsTheOldOne) {
  writeOldLearnFile();
  const std::string old = readFile(LearnFile);
  {
    auto engine = startLimited();
    engine->send("learn");
    ASSERT_TRUE(engine->waitForPrefix("Learning is on.", RunTimeoutMs));
    engine->send("quit");
    EXPECT_EQ(engine->waitExit(RunTimeoutMs), 0);
    while (engine->readLine(100)) {
    }
    EXPECT_EQ(
        linesStartingWith(engine->transcript(), "Book: Cannot"),
        std::vector<std::string>{"Book: Cannot write learn file dw-C10_x64_QX.bin; the old file is kept."});
  }
  EXPECT_TRUE(readFile(LearnFile) == old) << "the old learn file was changed";
  EXPECT_FALSE(std::filesystem::exists(LearnTemporary));

  writeFile("games.pgn", "[Event \"?\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n");
  std::vector<std::string> lines;
  EXPECT_NE(runBatchLimited("makeBook", SmallLimitBytes, lines), 0);
  EXPECT_EQ(
      linesStartingWith(lines, "Book: Cannot"),
      std::vector<std::string>{"Book: Cannot write learn file dw-C10_x64_QX.bin; the old file is kept."});
  EXPECT_TRUE(readFile(LearnFile) == old) << "makeBook changed the old learn file";
  EXPECT_FALSE(std::filesystem::exists(LearnTemporary));
}

TEST_F(WriteFailure, ExportThatCannotBeWrittenKeepsTheOldBook) {
  writeOldLearnFile();
  writeFile("book.pgn", "old book\n");
  std::vector<std::string> lines;
  // Less than the tag lines at the top of every export.
  constexpr rlim_t TinyLimitBytes = 64;
  EXPECT_NE(runBatchLimited("exportBook", TinyLimitBytes, lines), 0);
  EXPECT_EQ(linesStartingWith(lines, "Book: Cannot"),
            std::vector<std::string>{"Book: Cannot write book.pgn; no book was exported."});
  EXPECT_EQ(readFile("book.pgn"), "old book\n");
  EXPECT_FALSE(std::filesystem::exists("book.pgn.new"));
}

TEST_F(WriteFailure, TableGeneratorReportsAndLeavesNoPartialTable) {
  writeFile("kqk.nbw", "old table");
  const std::string command =
      "timeout 60 '" + std::string(DW_BINARY_DIR) + "/tools/duskwing-tbgen' --threads 1 --out . kqk 2>&1";
  constexpr rlim_t TableLimitBytes = 1000;  // far below the table's size
  std::FILE* pipe = withFileSizeLimit(TableLimitBytes, [&] { return popen(command.c_str(), "r"); });
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) printed.append(chunk, got);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by a signal: " << printed;
  EXPECT_NE(WEXITSTATUS(status), 0) << printed;
  EXPECT_NE(printed.find("kqk: cannot write ./kqk.nbw"), std::string::npos) << printed;
  EXPECT_EQ(readFile("kqk.nbw"), "old table");
  EXPECT_FALSE(std::filesystem::exists("kqk.nbw.new"));
}

}  // namespace
