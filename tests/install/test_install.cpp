// cmake --install into a scratch prefix: the layout of Debian's chess
// engines, and programs that run from there (an xboard game, a perft, a
// table, parlex with the installed sample configuration).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine_child.h"
#include "install_support.h"

namespace {

using install_test::CommandResult;
using install_test::filesBelow;
using install_test::quoted;
using install_test::runCommand;
using install_test::ScratchDir;

// Installs the build once into a scratch prefix, then checks that tree and runs the programs from
// it. The prefix and the result of the install command are static, so the tests share them, and a
// failed install fails each test before its body starts. Tests whose programs write files give
// them a scratch directory of their own and leave the prefix as it was installed. The two game
// tests talk to a child process line by line, waiting for a reply before they go on wherever the
// order matters.
constexpr int GameTimeoutMs = 30000;

class Installed : public testing::Test {
 protected:
  // The prefix must exist before the command is built, because its path is part of that command.
  // The result is kept rather than asserted here, so that SetUp can report it in each test.
  static void SetUpTestSuite() {
    prefix_ = std::make_unique<ScratchDir>();
    install_ = runCommand(std::string(DW_CMAKE_COMMAND) + " --install " + quoted(DW_BINARY_DIR) +
                          " --prefix " + quoted(prefix_->path()));
  }
  // Resetting the pointer runs ScratchDir's destructor, which deletes the whole installed tree.
  static void TearDownTestSuite() { prefix_.reset(); }
  // A fatal failure in SetUp keeps the test body from running, so no test looks for files of an
  // install that failed. The command's own output is the failure message.
  void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << install_.output; }

  // Works only between SetUpTestSuite and TearDownTestSuite, while prefix_ is set.
  static std::string path(const std::string& relative) { return prefix_->path() + "/" + relative; }

  static std::unique_ptr<ScratchDir> prefix_;
  static CommandResult install_;
};

std::unique_ptr<ScratchDir> Installed::prefix_;
CommandResult Installed::install_;

TEST_F(Installed, LaysOutProgramsPagesDocsAndThePlugin) {
  const auto files = filesBelow(prefix_->path());
  const char* expected[] = {
      "games/duskwing",
      "games/parlex",
      "games/duskwing-perft",
      "games/duskwing-tbgen",
      "share/man/man6/duskwing.6.gz",
      "share/man/man6/parlex.6.gz",
      "share/man/man6/duskwing-perft.6.gz",
      "share/man/man6/duskwing-tbgen.6.gz",
      "share/doc/duskwing/Parlex.html",
      "share/doc/duskwing/Parlex.eng",
      "share/doc/duskwing/README.md",
      "share/doc/duskwing/book.md",
      "share/doc/duskwing/tablebases.md",
      "share/doc/duskwing/copyright",
      "share/doc/duskwing/changelog.gz",
      "share/games/plugins/xboard/duskwing.eng",
  };
  // Checks presence only: further installed files do not fail the test. EXPECT lets the loop go
  // on, so one run names every missing file.
  for (const char* file : expected) EXPECT_EQ(files.count(file), 1u) << file;
  for (const char* program : {"duskwing", "parlex", "duskwing-perft", "duskwing-tbgen"})
    EXPECT_EQ(access(path(std::string("games/") + program).c_str(), X_OK), 0) << program;
}

TEST_F(Installed, ManualPagesRenderWithMan) {
  for (const char* page : {"duskwing", "parlex", "duskwing-perft", "duskwing-tbgen"}) {
    // MANPAGER=cat keeps man from waiting in a pager, and -l formats the given file instead of
    // searching the manual path.
    const auto result = runCommand("MANWIDTH=80 MANPAGER=cat man -l " +
                                   quoted(path(std::string("share/man/man6/") + page + ".6.gz")));
    EXPECT_EQ(result.exitCode, 0) << page;
    EXPECT_NE(result.output.find("NAME"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("SEE ALSO"), std::string::npos) << result.output;
    // runCommand merges standard error into the output, so complaints of the formatter would show
    // up here too.
    EXPECT_EQ(result.output.find("warning"), std::string::npos) << result.output;
  }
}

TEST_F(Installed, PluginNamesTheEngineForXboardsEngineList) {
  const auto result = runCommand("cat " + quoted(path("share/games/plugins/xboard/duskwing.eng")));
  // No working directory is set: xboard starts the engine in its own
  // current directory, where the engine's files belong.
  EXPECT_EQ(result.output, "plugin spec 0.0\nduskwing\nchess\n");
}

TEST_F(Installed, ProgramsRunFromThePrefix) {
  const auto version = runCommand(quoted(path("games/duskwing")) + " --version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "duskwing (Duskwing) C10_x64_QX\n");
  const auto parlexVersion = runCommand(quoted(path("games/parlex")) + " --version");
  EXPECT_EQ(parlexVersion.exitCode, 0);
  EXPECT_EQ(parlexVersion.output, "parlex (Parlex 1.1) C10_x64_QX\n");

  // Published perft count of the start position at depth 4.
  const auto perft = runCommand(quoted(path("games/duskwing-perft")) + " startpos 4");
  EXPECT_EQ(perft.exitCode, 0) << perft.output;
  // A search rather than a comparison, since the program also prints time and speed, which vary.
  EXPECT_NE(perft.output.find("197281"), std::string::npos) << perft.output;

  ScratchDir tables;
  const auto tbgen = runCommand(quoted(path("games/duskwing-tbgen")) + " --threads 1 --out " +
                                quoted(tables.path()) + " kpk");
  EXPECT_EQ(tbgen.exitCode, 0) << tbgen.output;
  EXPECT_FALSE(filesBelow(tables.path()).empty());
}

TEST_F(Installed, EnginePlaysAnXboardGameInItsCurrentDirectory) {
  ScratchDir work;
  EngineChild engine({}, work.path(), path("games/duskwing"));
  engine.send("xboard");
  engine.send("protover 2");
  // In the xboard protocol done=1 ends the engine's feature list, so the game starts only after
  // the handshake is complete.
  ASSERT_TRUE(engine.waitFor([](const std::string& l) { return l.find("done=1") != std::string::npos; },
                             ReplyTimeoutMs));
  engine.send("new");
  // The depth limit of 3 keeps the search short.
  engine.send("sd 3");
  engine.send("go");
  ASSERT_TRUE(engine.waitForPrefix("move ", GameTimeoutMs));
  engine.send("learn");
  ASSERT_TRUE(engine.waitForPrefix("Book: Learned positions: 0", ReplyTimeoutMs));
  engine.send("quit");
  // The directory is listed only after the process has ended, so files written while quitting are
  // counted.
  EXPECT_EQ(engine.waitExit(GameTimeoutMs), 0);
  // The learn file went to the engine's current directory.
  EXPECT_EQ(filesBelow(work.path()), std::set<std::string>{"dw-C10_x64_QX.bin"});
}

// The installed sample names the engine by its bare name, so with the
// games directory on PATH parlex runs it in parlex's own directory.
TEST_F(Installed, ParlexRunsTheEngineWithTheInstalledSample) {
  ScratchDir work;
  const char* oldPath = std::getenv("PATH");
  // Copied into a string because the setenv below may invalidate the pointer getenv returned.
  const std::string savedPath = oldPath ? oldPath : "";
  // The new value has to be in place when parlex is started, since a child inherits its
  // environment. With PATH=/usr/bin it becomes <prefix>/games:/usr/bin, so the installed engine is
  // found first. The old value is put back at once, so that later tests do not see the change.
  setenv("PATH", (path("games") + ":" + savedPath).c_str(), 1);
  EngineChild parlex({path("share/doc/duskwing/Parlex.eng")}, work.path(), path("games/parlex"));
  setenv("PATH", savedPath.c_str(), 1);

  parlex.send("uci");
  ASSERT_TRUE(parlex.waitForPrefix("uciok", ReplyTimeoutMs));
  parlex.send("setoption name BookMode value learn");
  // UCI's readyok comes after the earlier commands were handled, so the option is in effect before
  // the search starts.
  parlex.send("isready");
  ASSERT_TRUE(parlex.waitForPrefix("readyok", GameTimeoutMs));
  parlex.send("position startpos moves e2e4");
  parlex.send("go movetime 300");
  ASSERT_TRUE(parlex.waitForPrefix("bestmove ", GameTimeoutMs));
  parlex.send("quit");
  EXPECT_EQ(parlex.waitExit(GameTimeoutMs), 0);
  // Looks for the learn file alone, so other files in this directory do not matter.
  EXPECT_EQ(filesBelow(work.path()).count("dw-C10_x64_QX.bin"), 1u) << "the engine ran elsewhere";
}

}  // namespace
