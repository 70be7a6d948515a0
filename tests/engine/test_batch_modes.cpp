// The batch modes, the settings file at start-up and learning across runs,
// through the engine program run as a child in a scratch directory.
#include "book_fixture.h"

#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_child.h"

namespace {

// ---- Through the engine program ------------------------------------------------------

class EngineRunTest : public BookDirTest {
 protected:
  // Runs the engine to its end with the arguments and input; the output lines.
  std::vector<std::string> run(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& input, int& exitCode) {
    EngineChild engine(arguments, dir_.string());
    // The whole input is sent before the wait, so a caller cannot react to output here; tests that
    // need a dialogue drive an EngineChild themselves.
    for (const std::string& line : input) engine.send(line);
    exitCode = engine.waitExit(RunTimeoutMs);
    // Lines printed just before the end may still be unread when waitExit returns, so the loop
    // reads on until readLine yields nothing and only then takes the transcript.
    while (engine.readLine(100)) {
    }
    return engine.transcript();
  }
  // Compares whole lines, trailing blanks included, so an expected text such as "1.e4 " has to
  // carry its final blank.
  static bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static constexpr int RunTimeoutMs = 20000;
};

TEST_F(EngineRunTest, SettingsFileRunsBeforeDashArgumentsAndQuitEndsStartUp) {
  // hash 64 gives 64 * 1048576 / 16 = 4194304 entries, the count awaited below. The depth comes
  // from the arguments instead, so one start shows both sources taking effect.
  writeFile("dw-C10_x64_QX.ini", "hash 64\nlearn\n");
  {
    EngineChild engine({"-sd", "6"}, dir_.string());
    // 64 MB of 16-byte entries, and learning, before the first GUI command.
    ASSERT_TRUE(engine.waitForPrefix("Created space for 4194304 transposition table entries.", RunTimeoutMs));
    ASSERT_TRUE(engine.waitForPrefix("Learning is on.", RunTimeoutMs));
    // The relative path is resolved by the test process, so this check relies on its working
    // directory being the engine's scratch directory.
    EXPECT_TRUE(std::filesystem::exists("dw-C10_x64_QX.bin"));
    // sd 6 searches to depth 5 only.
    engine.send("e2e4");
    const auto found = engine.waitForPrefix("Found move: ", RunTimeoutMs);
    ASSERT_TRUE(found);
    // The blanks around the figure keep a depth such as 15 or 50 from matching.
    EXPECT_NE(found->find(" fply: 5 "), std::string::npos) << *found;
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(RunTimeoutMs), 0);
  }

  // Starts at a value that no expectation accepts, so an exit code that was never set shows up as
  // a failure.
  int exitCode = -1;

  // The commands on either side of quit show where reading stops: book must still take effect,
  // learn must not.
  writeFile("dw-C10_x64_QX.ini", "book\nquit\nlearn\n");
  const auto lines = run({}, {}, exitCode);
  EXPECT_EQ(exitCode, 0) << "quit in the settings file ends the process during start-up";
  EXPECT_TRUE(contains(lines, "Book is on (But no learning takes place)."));
  EXPECT_FALSE(contains(lines, "Learning is on."));
}

// The usage text ends without a line end, so the raw output is compared.
std::string rawOutput(const std::string& arguments, int& exitCode) {
  // Standard input is /dev/null, so the engine meets the end of input at once, and timeout kills a
  // child that hangs for 20 seconds. The pipe carries standard output alone.
  const std::string command = "timeout 20 '" + EngineChild::programPath() + "' " + arguments + " </dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  // exitCode keeps the caller's initial -1 here, so the caller's check of the exit code fails.
  if (pipe == nullptr) return "";
  std::string printed;
  char chunk[4096];
  // Appends by count, not as a C string, and stops when fread returns 0; a last line without a
  // line end is kept as it is.
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) printed.append(chunk, got);
  // pclose also waits for the command, so it has to follow the reading; its status is a wait
  // status that must be decoded before it can be compared with an exit code.
  const int status = pclose(pipe);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return printed;
}

TEST_F(EngineRunTest, SpeedTestWithoutInputOrWithABadDepthPrintsItsUsage) {
  // The file exists and holds a game, so in the cases that name it the argument list is what is at
  // fault, not an unreadable input.
  writeFile("one.pgn", "1. e4 1-0\n");
  const std::string usage = "Usage:\nduskwing speedtest <input file> <depth>";
  // The cases are no file, one argument too many, a depth that is no number, zero, a negative
  // depth, and a number with a letter behind it.
  for (const char* arguments : {"speedtest", "speedtest one.pgn 4 5", "speedtest one.pgn x",
                                "speedtest one.pgn 0", "speedtest one.pgn -3", "speedtest one.pgn 6x"}) {
    int exitCode = -1;
    const std::string printed = rawOutput(arguments, exitCode);
    // Wrong usage ends with 0, unlike an unreadable input file, which ends with 1.
    EXPECT_EQ(exitCode, 0) << arguments;
    // Must hold before the subtraction below: with shorter output the unsigned difference would
    // wrap round and substr would throw.
    ASSERT_GE(printed.size(), usage.size()) << arguments;
    // Compares the tail alone, since other start-up output may come before the usage text.
    EXPECT_EQ(printed.substr(printed.size() - usage.size()), usage) << arguments;
  }
}

TEST_F(EngineRunTest, SpeedTestFormsOnASmallGame) {
  // One ply keeps the 200,000 rounds quick.
  writeFile("one.pgn", "[Event \"x\"]\n\n1. e4 1-0\n");
  int exitCode = -1;
  auto lines = run({"speedtest", "one.pgn"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(contains(lines, "1.e4 "));
  // The measured rates differ from run to run, so just the fixed parts are matched; rfind with
  // position 0 is a test for a prefix. One ply times 200,000 rounds gives the leading 200000.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("200000 make/unmake at ", 0) == 0 &&
           l.find(" make/unmake per second. ") != std::string::npos;
  }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("200000 MoveGen at ", 0) == 0; }));

  writeFile("short.pgn", "[Event \"x\"]\n\n1. e4 e5 2. Nf3 1-0\n");
  writeFile("dw-C10_x64_QX.ini", "new\nd2d4\n");  // the game read starts afresh all the same
  lines = run({"speedtest", "short.pgn", "2"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  // The expected move numbers fit ply / 2 + 1 with plies counted from 1: plies 1, 2 and 3 give 1,
  // 2 and 2.
  EXPECT_TRUE(contains(lines, "1.e4 2.e5 2.Nf3 "));
  EXPECT_TRUE(contains(lines, " starting Search speed test ... "));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Total Time: ", 0) == 0; }));
  // One pair is replayed (the third ply is not): one search.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Found move: ", 0) == 0; }),
            1);
}

TEST_F(EngineRunTest, SpeedTestSearchesAreNotCutShortByTheEndOfInput) {
  // Deep enough for the search to poll its input, which is already closed.
  writeFile("pair.pgn", "1. e4 e5 1-0\n");
  EngineChild engine({"speedtest", "pair.pgn", "10"}, dir_.string());
  // Closed as soon as the engine has started, so the search meets the end of input; taking that
  // for a command to stop would lose the totals awaited next.
  engine.closeInput();
  EXPECT_TRUE(engine.waitForPrefix("Total Nodes: ", RunTimeoutMs));
  EXPECT_EQ(engine.waitExit(RunTimeoutMs), 0);
}

TEST_F(EngineRunTest, SpeedTestOfAnEmptyGameDividesByNothing) {
  // Tags and a result but no move, so the counts are 0 and the rates must come out as 0 as well.
  writeFile("empty.pgn", "[Event \"x\"]\n\n1-0\n");
  int exitCode = -1;
  const auto lines = run({"speedtest", "empty.pgn"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(contains(lines, "0 make/unmake at 0 make/unmake per second. "));
  EXPECT_TRUE(contains(lines, "0 MoveGen at 0 MoveGen per second. "));
}

TEST_F(EngineRunTest, SpeedTestOfAnUnreadableFileFails) {
  // A directory exists under the name but has no readable contents, so the loop covers a failing
  // read as well as a missing file.
  std::filesystem::create_directory("folder.pgn");
  for (const char* name : {"missing.pgn", "folder.pgn"}) {
    int exitCode = -1;
    const auto lines = run({"speedtest", name}, {}, exitCode);
    EXPECT_EQ(exitCode, 1) << name;
    EXPECT_TRUE(contains(lines, std::string("Cannot read speed test input ") + name)) << name;
  }
}

TEST_F(EngineRunTest, MakeWeedAndExportTheBook) {
  int exitCode = -1;
  auto lines = run({"makeBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 1) << "no games.pgn";
  EXPECT_TRUE(contains(lines, "Book: Cannot read games.pgn; no book was built."));
  std::filesystem::create_directory("games.pgn");
  lines = run({"makeBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 1) << "games.pgn unreadable";
  EXPECT_TRUE(contains(lines, "Book: Cannot read games.pgn; no book was built."));
  // The directory has to go before a regular file of that name can be written.
  std::filesystem::remove("games.pgn");

  std::string games;
  // Four games with e4 e5 and one with d4 give the counts {4}, {4} and {1} in the export below.
  for (int i = 0; i < 4; ++i) games += "[Event \"e4\"]\n\n1. e4 e5 1-0\n\n";
  games += "[Event \"d4\"]\n\n1. d4 1/2-1/2\n";
  writeFile("games.pgn", games);
  lines = run({"makeBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(contains(lines, "Creating book ..."));
  // 12582912 bytes are 524288 slots * 2 sides * 12 bytes; the file has its full size however few
  // positions it holds.
  EXPECT_EQ(std::filesystem::file_size("dw-C10_x64_QX.bin"), 12582912u);

  const std::string header =
      "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
      "[White \"Opening Book\"]\n[Black \"?\"]\n[Result \"*\"]\n\n";
  // A settings file that moves the game on changes neither export nor speed test.
  writeFile("dw-C10_x64_QX.ini", "new\ne2e4\n");
  lines = run({"exportBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(contains(lines, "Exporting book ..."));
  // At a branch the first move stands in the main line and the other follows in parentheses with
  // its continuation. The order is not by count: d2d4 with 1 comes before e2e4 with 4.
  EXPECT_EQ(readFile("book.pgn"), header + "1.d2d4 {1} (1.e2e4 {4} e7e5 {4} )");

  lines = run({"weedBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(contains(lines, "Weeding book ..."));
  // The result shows in the file, so the output lines are dropped. With d2d4 gone, e2e4 moves up
  // into the main line and loses its parentheses.
  run({"exportBook"}, {}, exitCode);
  EXPECT_EQ(readFile("book.pgn"), header + "1.e2e4 {4} e7e5 {4} ") << "the single occurrence is weeded out";

  std::filesystem::remove("book.pgn");
  // A directory in place of the target makes the write fail whatever the book holds.
  std::filesystem::create_directory("book.pgn");
  lines = run({"exportBook"}, {}, exitCode);
  EXPECT_EQ(exitCode, 1);
  EXPECT_TRUE(contains(lines, "Book: Cannot write book.pgn; no book was exported."));
}

TEST_F(EngineRunTest, BookBatchModesEndWhenTheLearnFileCannotBeRead) {
  // A missing learn file would be created, so the name has to exist and yet be unreadable to reach
  // this failure.
  std::filesystem::create_directory("dw-C10_x64_QX.bin");
  for (const char* mode : {"makeBook", "weedBook", "exportBook"}) {
    int exitCode = -1;
    const auto lines = run({mode}, {}, exitCode);
    EXPECT_EQ(exitCode, 1) << mode;
    EXPECT_TRUE(contains(lines, "Book: Cannot read learn file dw-C10_x64_QX.bin; the book is off.")) << mode;
  }
  // The three runs share this directory; had one of them replaced it, the following ones would
  // have found a readable file.
  EXPECT_TRUE(std::filesystem::is_directory("dw-C10_x64_QX.bin"));
}

// A learned game changes the next game's book: the engine plays black, wins,
// quits (writing the learn file), and in the next run weighs the reply it
// played then.
TEST_F(EngineRunTest, LearnedGameWeighsTheNextGamesBookMove) {
  // Declared outside the block because the second engine, started after the first has ended, is
  // checked against it.
  std::string firstReply;
  {
    EngineChild engine({"-learn", "-sd", "2"}, dir_.string());
    ASSERT_TRUE(engine.waitForPrefix("Learning is on.", RunTimeoutMs));
    engine.send("e2e4");
    const auto reply = engine.waitForPrefix("move ", RunTimeoutMs);
    ASSERT_TRUE(reply);
    // Cuts off the five characters of "move " and leaves the bare move.
    firstReply = reply->substr(5);
    // Legal after every possible black reply to e2e4, so the test does not depend on which move
    // the engine chose.
    engine.send("d2d4");
    ASSERT_TRUE(engine.waitForPrefix("move ", RunTimeoutMs));
    engine.send("result 0-1 {Black wins}");
    // Factor 140 over a horizon of 5 plies: 7, stored after black's
    // moves (white to move) as 6 at ply 3 and 4 at ply 1.
    ASSERT_TRUE(engine.waitForPrefix("Book: Game weight factor: 140 .", RunTimeoutMs));
    const auto stored = engine.waitForPrefix("Book: We are storing till move ", RunTimeoutMs);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, "Book: We are storing till move 5. : 6 4 <done>");
    engine.send("quit");
    // The exit is awaited before the second engine starts, so the learn file is complete when it
    // is read.
    EXPECT_EQ(engine.waitExit(RunTimeoutMs), 0);
  }
  EngineChild engine({"-learn", "-sd", "2"}, dir_.string());
  // The two positions are those stored as 6 and 4 above, and the highest value is the 6.
  ASSERT_TRUE(engine.waitForPrefix("Book: Learned positions: 2 ", RunTimeoutMs));
  ASSERT_TRUE(engine.waitForPrefix("Book: Highest value    : 6 ", RunTimeoutMs));
  engine.send("e2e4");
  // The start-up lines begin with "Book: " too, so they are awaited first; otherwise this short
  // prefix would match one of them.
  const auto weight = engine.waitForPrefix("Book: ", RunTimeoutMs);
  ASSERT_TRUE(weight);
  EXPECT_EQ(*weight, "Book: " + firstReply + " -> 1");
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(RunTimeoutMs), 0);
}

}  // namespace
