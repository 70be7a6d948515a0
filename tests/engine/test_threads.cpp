// The search on several threads: the cores and memory commands, the same
// mates as one thread, and stopping, pondering, analysing and quitting with
// four threads. Built with ThreadSanitizer (./build.sh test-tsan) these
// also show that the threads share the table and the flags without a race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "engine_child.h"
#include "engine_setup.h"
#include "line_pattern.h"
#include "search.h"
#include "search_root.h"
#include "threads.h"

namespace {

constexpr int FourThreads = 4;

std::string capturedOutputOf(const std::function<void()>& work) {
  testing::internal::CaptureStdout();
  work();
  return testing::internal::GetCapturedStdout();
}

class SearchThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareEngine();
    setDefaultTimeControl();
    setLastMoveNow();
    searchInputHook = nullptr;
  }
  void TearDown() override {
    setSearchThreadCount(1);
    searchInProgress = false;
    capturedOutputOf([] { makeTranspositionTable(DefaultHashBytes); });
    leaveEngineClean();
  }
};

TEST_F(SearchThreads, CoresSetsTheThreadsWithinTheMachine) {
  const int limit = searchThreadLimit();
  struct Case {
    std::string command;
    std::string reply;
    int threads;
  };
  const Case cases[] = {
      {"cores 1", "", 1},
      {"cores " + std::to_string(limit), "", limit},
      {"cores 0", "Error (cores must be 1 or more): cores 0\n", limit},
      {"cores -2", "Error (cores must be 1 or more): cores -2\n", limit},
      {"cores four", "Error (cores must be 1 or more): cores four\n", limit},
      {"cores 1", "", 1},
      {"cores 100000",
       "cores 100000: the engine may run on " + std::to_string(limit) + " hardware threads, using " +
           std::to_string(limit) + "\n",
       limit},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capturedOutputOf([&] { parseOption(c.command.c_str()); }), c.reply) << c.command;
    EXPECT_EQ(searchThreadCount(), c.threads) << c.command;
  }
}

TEST_F(SearchThreads, MemorySizesTheTableAsHashDoes) {
  struct Case {
    const char* command;
    const char* reply;
    std::uint64_t entriesPerSide;
  };
  const Case cases[] = {
      {"memory 32", "Created space for 2097152 transposition table entries. \n", 1048576},
      {"memory 100", "Created space for 4194304 transposition table entries. \n", 2097152},
      // One line for a size that cannot be had; the default table comes quietly.
      {"memory 8", "The transposition table size must be > 16777216 bytes\n", 524288},
      {"memory x", "The transposition table size must be > 16777216 bytes\n", 524288},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capturedOutputOf([&] { parseOption(c.command); }), c.reply) << c.command;
    EXPECT_EQ(transpositionTable.count, c.entriesPerSide) << c.command;
  }
}

// During a search both wait for its end; an analysis, which would never
// end, starts again at once with them.
TEST_F(SearchThreads, CoresAndMemoryWaitForTheSearchToEnd) {
  if (searchThreadLimit() < 2) GTEST_SKIP() << "one hardware thread";
  for (int analyzing = 0; analyzing < 2; ++analyzing) {
    setSearchThreadCount(1);
    gameFlags.analyzeMode = analyzing;
    gameFlags.stopSearch = 0;
    searchInProgress = true;
    EXPECT_EQ(capturedOutputOf([] {
                parseOption("cores 2");
                parseOption("memory 32");
              }),
              "");
    EXPECT_EQ(searchThreadCount(), 1);
    EXPECT_EQ(transpositionTable.count, 524288u);
    EXPECT_EQ(int(gameFlags.stopSearch), analyzing);
    searchInProgress = false;
    EXPECT_EQ(capturedOutputOf(runDeferredCommands),
              "Created space for 2097152 transposition table entries. \n");
    EXPECT_EQ(searchThreadCount(), 2);
    EXPECT_EQ(transpositionTable.count, 1048576u);
    EXPECT_EQ(capturedOutputOf(runDeferredCommands), "") << "each runs once";
    capturedOutputOf([] { makeTranspositionTable(DefaultHashBytes); });
  }
}

struct FoundMove {
  std::string move;
  int score = 0;
  long long nodes = 0;
};

FoundMove searchToDepth(const char* fen, int depth) {
  zapHashValues();
  char placement[100], side[2];
  EXPECT_EQ(std::sscanf(fen, "%99s %1s", placement, side), 2);
  EXPECT_TRUE(editBoard(gamePosition, placement, side, "-", "-")) << fen;
  setLevel(0, depth, 0, 0, 0);
  FoundMove found;
  const std::string printed = capturedOutputOf([&] { searchRoot(); });
  char move[8] = "";
  const size_t at = printed.find("Found move: ");
  EXPECT_NE(at, std::string::npos) << printed;
  if (at != std::string::npos &&
      std::sscanf(printed.c_str() + at, "Found move: %7s %d fply: %*d  searches: %lld", move, &found.score,
                  &found.nodes) == 3)
    found.move = move;
  return found;
}

// Four threads find the mates of one thread: the short ones at the same
// distance with the one mating move, and the long rook mate as a mate (its
// distance may differ, as the helpers' entries lead the main thread along
// other lines; one thread finds it in 7 at this depth, four threads in 6 to
// 8). The helpers' entries in the shared table never make the main thread's
// result wrong. The statistics count the nodes of all threads.
TEST_F(SearchThreads, FourThreadsFindTheMatesOfOne) {
  struct Case {
    const char* fen;
    int depth;
    int score;         // 0: any mate for the side to move
    const char* move;  // nullptr: any move
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w", 8, 29999, "a1a8"},  // back rank
      {"6rk/6pp/7N/8/8/8/8/6K1 w", 8, 29999, "h6f7"},   // smothered
      {"6k1/8/8/8/8/8/r4PPP/6K1 b", 8, 29999, "a2a1"},  // black mates
      {"8/8/8/8/8/8/k7/2K4R w", 10, 29998, "h1h3"},     // Rh3 Ka1 Ra3
      {"8/8/8/8/8/k7/8/2K1R3 w", 16, 0, nullptr},       // rook and king
  };
  for (int threads : {1, FourThreads}) {
    setSearchThreadCount(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fen) + " on " + std::to_string(threads) + " threads");
      const FoundMove found = searchToDepth(c.fen, c.depth);
      if (c.score != 0) {
        EXPECT_EQ(found.score, c.score);
      } else {
        EXPECT_GE(found.score, MateScoreThreshold);
      }
      if (c.move != nullptr) {
        EXPECT_EQ(found.move, c.move);
      }
      EXPECT_EQ(found.nodes, searchedNodes());
      EXPECT_GE(found.nodes, mainSearch.nodeCount);
    }
  }
  // Helpers search as well: a search that runs for a while counts more
  // nodes than its main thread made.
  if (searchThreadCount() > 1) {
    const FoundMove found = searchToDepth("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w", 12);
    EXPECT_GT(found.nodes, mainSearch.nodeCount);
  }
}

// The main thread's input poll, held at its first poll from iteration
// HeldIteration on (every 20002 of its nodes, so by iteration 10 at the
// latest in the position below) until a helper has finished an iteration
// two deeper (or a minute has passed). The search is then to end after the
// helper's iteration, as "sd" typed during the search would end it: the
// helper's result must stand for the iterations the main thread has not
// searched. Holding the main thread is the only way to let a helper get
// ahead of it by a known distance.
constexpr int HeldIteration = 6;
constexpr int HelperLead = 2;
constexpr int HoldLimitMs = 60000;
int heldAt = 0;
int helperDepth = 0;

int holdUntilAHelperLeads() {
  if (heldAt != 0 || mainSearch.iterationDepth < HeldIteration) return 0;
  heldAt = mainSearch.iterationDepth;
  const int start = getSysMilliSecs();
  while (deepestHelperResult().depth < heldAt + HelperLead && getSysMilliSecs() - start < HoldLimitMs)
    std::this_thread::yield();
  helperDepth = deepestHelperResult().depth;
  timeControl.fixedDepth = helperDepth + 1;
  return 0;
}

std::vector<int> thinkingDepths(const std::string& printed) {
  std::vector<int> depths;
  size_t at = 0;
  while (at < printed.size()) {
    const size_t end = printed.find('\n', at);
    const std::string line = printed.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (isThinkingLine(line)) depths.push_back(std::stoi(line));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return depths;
}

// A helper that has finished iterations the main thread has not reached
// overtakes it: the main thread gives up its iteration at its next poll and
// goes on from the helper's result, so the iterations between are never
// searched (no thinking line shows them) and the search ends at the
// helper's depth.
TEST_F(SearchThreads, AHelperAheadOvertakesTheMainThread) {
  if (searchThreadLimit() < 2) GTEST_SKIP() << "one hardware thread";
  setSearchThreadCount(2);
  zapHashValues();
  ASSERT_TRUE(
      editBoard(gamePosition, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R", "w", "KQkq", "-"));
  setLevel(0, MaxIterationDepth - 1, 0, 0, 0);
  heldAt = 0;
  searchInputHook = holdUntilAHelperLeads;
  const std::string printed = capturedOutputOf([] { searchRoot(); });
  searchInputHook = nullptr;
  ASSERT_GE(heldAt, HeldIteration) << printed;
  ASSERT_GE(helperDepth, heldAt + HelperLead) << printed;
  const std::vector<int> depths = thinkingDepths(printed);
  ASSERT_FALSE(depths.empty()) << printed;
  for (int skipped = heldAt + 1; skipped < heldAt + HelperLead; ++skipped)
    EXPECT_EQ(std::count(depths.begin(), depths.end(), skipped), 0) << "depth " << skipped << "\n" << printed;
  EXPECT_GE(depths.back(), helperDepth) << printed;
  EXPECT_NE(printed.find("fply: " + std::to_string(depths.back()) + " "), std::string::npos) << printed;
}

// ---- Four threads on the protocol ----------------------------------------------

// Long enough for a short search under the sanitizers.
constexpr int MoveTimeoutMs = 20000;
constexpr int SilenceMs = 700;

bool isMoveLine(const std::string& line) { return line.rfind("move ", 0) == 0; }
bool isPonderLine(const std::string& line) { return line.rfind("pondering ", 0) == 0; }

class FourThreadProtocol : public ::testing::Test {
 protected:
  EngineChild engine;

  void SetUp() override {
    engine.send("xboard\nprotover 2\ncores " + std::to_string(FourThreads));
    ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs)) << "no handshake";
  }

  std::string expect(const std::string& prefix, int timeoutMs = ReplyTimeoutMs) {
    auto line = engine.waitForPrefix(prefix, timeoutMs);
    EXPECT_TRUE(line.has_value()) << "no line starting with \"" << prefix << "\"";
    return line.value_or("");
  }

  void awaitThinking() { ASSERT_TRUE(engine.waitFor(isThinkingLine, MoveTimeoutMs)) << "no thinking line"; }

  // Lines before the pong of a ping sent now.
  std::vector<std::string> syncLines(int number) {
    size_t mark = engine.transcript().size();
    engine.send("ping " + std::to_string(number));
    EXPECT_TRUE(engine.waitForPrefix("pong " + std::to_string(number), MoveTimeoutMs));
    std::vector<std::string> lines = engine.linesSince(mark);
    if (!lines.empty()) lines.pop_back();
    return lines;
  }
};

// ? ends a long search at once with a move; the table keeps its size
// until the move is out, then memory re-creates it.
TEST_F(FourThreadProtocol, MoveNowEndsTheSearchAndMemoryWaitsForIt) {
  engine.send("new\nst 60\ngo");
  awaitThinking();
  engine.send("memory 32\n?");
  const size_t mark = engine.transcript().size();
  ASSERT_TRUE(engine.waitFor(isMoveLine, ReplyTimeoutMs)) << "no move after ?";
  for (const std::string& line : engine.linesSince(mark))
    EXPECT_EQ(line.rfind("Created", 0), std::string::npos) << "before the move";
  EXPECT_TRUE(engine.waitForPrefix("Created space for 2097152 transposition table entries.", ReplyTimeoutMs));
}

// The opponent's move ends a four-thread ponder and is answered from it.
TEST_F(FourThreadProtocol, PonderIsAnsweredWhenTheOpponentMoves) {
  engine.send("new\nhard\nsd 5\ngo");
  ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
  char reply[8] = "";
  auto line = engine.waitFor(
      [&](const std::string& l) {
        int score = 0, depth = 0;
        return isPonderLine(l) &&
               std::sscanf(l.c_str(), "pondering %7s %d [%d-", reply, &score, &depth) == 3 && depth >= 7;
      },
      MoveTimeoutMs);
  ASSERT_TRUE(line) << "the ponder did not reach depth 7";
  engine.send(reply);
  EXPECT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs)) << "no answer to " << reply;
}

TEST_F(FourThreadProtocol, AnalysisGoesOnOverMovesUntilLeft) {
  engine.send("new\nanalyze");
  awaitThinking();
  engine.send(".");
  std::string status = expect("stat01: ");
  EXPECT_TRUE(matchesPattern(status, "stat01: # # # # 20")) << status;
  engine.send("e2e4");
  awaitThinking();
  engine.send("exit");
  for (const std::string& l : syncLines(1)) EXPECT_FALSE(isMoveLine(l)) << l;
  EXPECT_FALSE(engine.waitFor([](const std::string&) { return true; }, SilenceMs).has_value())
      << "still thinking after exit";
}

TEST_F(FourThreadProtocol, QuitEndsAThinkingEngine) {
  engine.send("new\nhard\nst 60\ngo");
  awaitThinking();
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

// The settings of the command line come before the GUI's first word.
TEST(SearchThreadSettings, CoresAndMemoryAsDashArguments) {
  EngineChild engine({"-cores", "2", "-memory", "64"});
  engine.send("ping 1");
  ASSERT_TRUE(engine.waitForPrefix("pong 1", ReplyTimeoutMs));
  std::vector<std::string> created;
  for (const std::string& line : engine.transcript())
    if (line.rfind("Created space", 0) == 0 || line.rfind("cores", 0) == 0 || line.rfind("Error", 0) == 0)
      created.push_back(line);
  std::vector<std::string> expected = {"Created space for 1048576 transposition table entries. "};
  if (searchThreadLimit() < 2)
    expected.push_back("cores 2: the engine may run on 1 hardware threads, using 1");
  expected.push_back("Created space for 4194304 transposition table entries. ");
  EXPECT_EQ(created, expected);
}

}  // namespace
