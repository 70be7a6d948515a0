// Threads: offered only for an engine that announces smp=1, and its value
// reaches that engine as cores N; Hash reaches an engine as memory N when
// HashCommand says so.
#include <algorithm>

#include "uci_session.h"

namespace {

using session::anyStartsWith;
using session::contains;
using Session = session::FeatureSession;

constexpr int ReadyTimeoutMs = session::DefaultTimeoutMs;

TEST(ThreadsOption, OfferedAndSentForAnEngineWithSmp) {
  Session s;
  s.start("smp=1 memory=1", "Threads=3\n");
  // a probe of the engine finds its features for the first uci already
  const std::vector<std::string> first = s.options();
  EXPECT_TRUE(contains(first, "option name Threads type spin default 3 min 1 max 256"));
  s.ready();
  // the configured count goes out at the start, after the ponder mode
  std::vector<std::string> record = s.recordWith("cores 3");
  EXPECT_TRUE(contains(record, "accepted smp"));
  EXPECT_TRUE(contains(record, "accepted memory"));
  const auto at = std::find(record.begin(), record.end(), "cores 3");
  ASSERT_NE(at, record.begin());
  EXPECT_EQ(*(at - 1), "easy");

  std::vector<std::string> offered = s.options();
  EXPECT_EQ(offered, first);
  EXPECT_TRUE(contains(offered, "option name Threads type spin default 3 min 1 max 256"));
  EXPECT_EQ(offered.back(), "option name Help type button");
  s.uci.send("setoption name Threads value 8");
  s.recordWith("cores 8");
  EXPECT_TRUE(contains(s.options(), "option name Threads type spin default 8 min 1 max 256"));
}

TEST(ThreadsOption, NothingChangesForOtherEngines) {
  for (const std::string features : {"smp=0", "ping=1"}) {
    Session s;
    s.start(features, "Threads=3\n");
    s.ready();
    EXPECT_FALSE(anyStartsWith(s.options(), "option name Threads")) << features;
    s.uci.send("setoption name Threads value 4");
    s.uci.send("setoption name Ponder value false");
    const std::vector<std::string> record = s.recordWith("easy");
    EXPECT_FALSE(anyStartsWith(record, "cores")) << features;
  }
}

// The real engine: it takes the GUI's Threads as cores and, with HashCommand
// set so, the GUI's Hash as memory.
TEST(ThreadsOption, DuskwingTakesThreadsAndMemory) {
  Session s;
  auto& uci = s.uci;
  uci.start("[OPTIONS]\nProgram=" + session::binaryPath("engine/duskwing") +
            "\nInitTime=0\nLogfile=true\nHashCommand=memory %i\nHash=16\n");
  s.ready();
  EXPECT_TRUE(contains(s.options(), "option name Threads type spin default 1 min 1 max 256"));
  uci.send("setoption name Threads value 2");
  uci.send("setoption name Hash value 32");
  uci.send("position startpos moves e2e4");
  uci.send("go depth 6");
  ASSERT_TRUE(uci.waitForPrefix("bestmove"));
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs));
  const std::string log = uci.dir.read("Parlex.log");
  EXPECT_NE(log.find("S< cores 1"), std::string::npos);
  EXPECT_NE(log.find("S< cores 2"), std::string::npos);
  EXPECT_NE(log.find("S< memory 16"), std::string::npos);
  EXPECT_NE(log.find("S< memory 32"), std::string::npos);
  EXPECT_NE(log.find("S> Created space for 2097152 transposition table entries."), std::string::npos);
  EXPECT_EQ(log.find("S> Error"), std::string::npos);
}

}  // namespace
