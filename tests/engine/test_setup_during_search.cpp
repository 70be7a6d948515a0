// A new game, a set-up, moves and take-backs while the helper threads of a
// search are running: analysis and pondering on three threads. Each command
// must reach the next search, and nothing it resets may be touched while a
// helper reads it. Built with ThreadSanitizer (./build.sh test-tsan) a race
// ends the engine with a report and a failing exit code.
#include <gtest/gtest.h>

#include <string>

#include "engine_child.h"
#include "line_pattern.h"

namespace {

// Long enough for a search to depth 8 on three threads under the sanitizers.
constexpr int SearchTimeoutMs = 60000;

constexpr const char* Kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

bool isPonderLine(const std::string& line) { return line.rfind("pondering ", 0) == 0; }
bool isMoveLine(const std::string& line) { return line.rfind("move ", 0) == 0; }

class SetUpDuringSearch : public ::testing::Test {
 protected:
  EngineChild engine;
  int pings = 0;

  void SetUp() override {
    engine.send("xboard\nprotover 2");
    ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs)) << "no handshake";
  }

  // Sends the lines, then waits until they have run (a ping's pong) and,
  // unless `what` is null, until the search they lead to prints such a
  // line. No line in between may refuse a command.
  void sendAndAwait(const std::string& lines, bool (*what)(const std::string&), const char* whatName) {
    const size_t mark = engine.transcript().size();
    const std::string pong = "pong " + std::to_string(++pings);
    engine.send(lines + "\nping " + std::to_string(pings));
    ASSERT_TRUE(engine.waitForPrefix(pong, SearchTimeoutMs)) << "no " << pong << " after " << lines;
    if (what != nullptr) {
      ASSERT_TRUE(engine.waitFor(what, SearchTimeoutMs)) << "no " << whatName << " after " << lines;
    }
    for (const std::string& line : engine.linesSince(mark)) {
      EXPECT_EQ(line.find("llegal"), std::string::npos) << line << " after " << lines;
      EXPECT_EQ(line.rfind("Error", 0), std::string::npos) << line << " after " << lines;
      EXPECT_EQ(line.rfind("Cannot", 0), std::string::npos) << line << " after " << lines;
    }
  }

  void expectCleanQuit() {
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(SearchTimeoutMs), 0) << "the engine did not end cleanly";
  }
};

// A thinking line comes from depth 8 on, with every helper at work.
TEST_F(SetUpDuringSearch, AnalysisGoesOnThroughSetboardNewMovesAndUndo) {
  sendAndAwait("new\nforce\ncores 3\npost\nanalyze", isThinkingLine, "thinking line");
  sendAndAwait(std::string("setboard ") + Kiwipete, isThinkingLine, "thinking line");
  sendAndAwait("e2a6", isThinkingLine, "thinking line");
  sendAndAwait("new", isThinkingLine, "thinking line");
  sendAndAwait("e2e4\ne7e5", isThinkingLine, "thinking line");
  sendAndAwait("undo", isThinkingLine, "thinking line");
  sendAndAwait("exit", nullptr, "");
  expectCleanQuit();
}

TEST_F(SetUpDuringSearch, PonderingGoesOnThroughSetboardAndNew) {
  sendAndAwait("new\nhard\ncores 3\nsd 4\ne2e4", isPonderLine, "pondering line");
  // Kiwipete with white to move: the engine plays black, and ponders
  // again once it has answered.
  sendAndAwait(std::string("setboard ") + Kiwipete + "\ne2a6", isPonderLine, "pondering line");
  sendAndAwait("new\ne2e4", isMoveLine, "move");
  sendAndAwait("d2d4", isPonderLine, "pondering line");
  sendAndAwait("new", nullptr, "");
  expectCleanQuit();
}

}  // namespace
