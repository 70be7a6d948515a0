// From the GUI's first uci to its first go, as GUIs and tournament managers
// do it: every option the engine will offer is listed at once, options set
// before the engine runs reach it at its start in the order set, readyok
// waits for the engine, and a go is answered by the engine's own move.
#include <algorithm>

#include "uci_session.h"

namespace {

using session::anyStartsWith;
using session::contains;
using session::UciSession;

constexpr const char* RecordFile = "record.txt";

// parlex in front of the scripted engine; the script's first line answers
// protover with the features.
class UciStart : public ::testing::Test {
 protected:
  void start(const std::string& features, const std::string& script, const std::string& config) {
    uci.dir.write("script.txt", "on protover => feature " + features + " done=1\n" + script);
    uci.start(config + "[OPTIONS]\nProgram=" + engineCommand("script.txt") + "\nInitTime=0\nLogfile=true\n");
  }
  std::string engineCommand(const std::string& script) {
    return session::scriptedEnginePath() + " " + uci.dir.file(RecordFile) + " " + uci.dir.file(script);
  }
  std::vector<std::string> uciAnswer() {
    uci.send("uci");
    return uci.collectUntil("uciok");
  }
  void ready() {
    uci.send("isready");
    ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }));
  }
  std::vector<std::string> recordWith(const std::string& line) {
    return session::waitForRecord(
        uci.dir, RecordFile, [&](const std::vector<std::string>& lines) { return contains(lines, line); });
  }
  // Where a line stands in a list (its size when absent).
  static size_t indexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    auto at = std::find(lines.begin() + static_cast<long>(std::min(from, lines.size())), lines.end(), line);
    return static_cast<size_t>(at - lines.begin());
  }
  void quit() {
    uci.send("quit");
    EXPECT_TRUE(uci.waitForExit(session::DefaultTimeoutMs));
  }

  UciSession uci;
};

TEST_F(UciStart, TheFirstUciListsTheEnginesOptionsAndTheSecondSaysTheSame) {
  start("myname=\"Probe Me 2\" smp=1 egt=\"gaviota,syzygy\"", "", "");
  const std::vector<std::string> first = uciAnswer();
  ASSERT_GE(first.size(), 3u);
  // the engine's own name, without its quotes
  EXPECT_EQ(first[0], "id name Probe Me 2");
  EXPECT_EQ(first[1], "id author unknown");
  EXPECT_TRUE(contains(first, "option name Threads type spin default 1 min 1 max 256"));
  EXPECT_TRUE(contains(first, "option name GaviotaTbPath type string default <empty>"));
  EXPECT_TRUE(contains(first, "option name SyzygyPath type string default <empty>"));
  // the probe has ended: the engine got its quit
  EXPECT_EQ(recordWith("quit").back(), "quit");
  ready();
  EXPECT_EQ(uciAnswer(), first);
  quit();
  const std::string log = uci.dir.read("Parlex.log");
  EXPECT_NE(log.find("S- Probing server for its features: "), std::string::npos);
}

TEST_F(UciStart, AnotherProgramSetBeforeIsreadyIsProbedAndStarted) {
  start("myname=First", "", "");
  EXPECT_EQ(uciAnswer()[0], "id name First");
  uci.dir.write("other.txt", "on protover => feature myname=Second smp=1 done=1\n");
  uci.send("setoption name Program value " + engineCommand("other.txt"));
  const std::vector<std::string> second = uciAnswer();
  EXPECT_EQ(second[0], "id name Second");
  EXPECT_TRUE(contains(second, "option name Threads type spin default 1 min 1 max 256"));
  // a third uci with nothing changed runs no probe
  EXPECT_EQ(uciAnswer(), second);
  // an engine without a name of its own does not keep the last one's
  uci.dir.write("unnamed.txt", "on protover => feature done=1\n");
  uci.send("setoption name Program value " + engineCommand("unnamed.txt"));
  EXPECT_EQ(uciAnswer()[0], "id name fixture-scripted_engine");
  uci.send("setoption name Program value " + engineCommand("other.txt"));
  ready();
  EXPECT_EQ(uciAnswer(), second);
  quit();
  const std::string log = uci.dir.read("Parlex.log");
  size_t probes = 0;
  for (size_t at = log.find("S- Probing server"); at != std::string::npos;
       at = log.find("S- Probing server", at + 1))
    ++probes;
  EXPECT_EQ(probes, 3u);
}

// A tournament manager's order: uci, the setoptions, isready, then the game.
TEST_F(UciStart, OptionsSetBeforeTheStartReachTheEngineInTheirOrder) {
  start("smp=1 memory=1 ping=1 egt=\"syzygy\"", "on e2e4 => move e7e5\n",
        "[EXTRAS]\nBookMode=%s|combo|learn|book|learn\nStyle=style %s|combo|solid|solid|wild\n");
  uciAnswer();
  uci.send("setoption name Threads value 4");
  uci.send("setoption name Hash value 64");
  uci.send("setoption name SyzygyPath value /tables/syzygy");
  uci.send("setoption name Style value wild");
  uci.send("setoption name Threads value 3");  // set again: it counts where it was set last
  ready();
  uci.send("ucinewgame");
  uci.send("position startpos moves e2e4");
  uci.send("go wtime 60000 btime 60000 winc 1000 binc 1000");
  EXPECT_EQ(uci.waitForPrefix("bestmove"), std::optional<std::string>("bestmove e7e5"));
  const std::vector<std::string> record = recordWith("e2e4");
  // the defaults first (BookMode's default is its behaviour), then what the GUI set
  const size_t start = indexOf(record, "post");
  ASSERT_LT(start, record.size());
  const std::vector<std::string> sent(record.begin() + static_cast<long>(start) + 1,
                                      record.begin() + static_cast<long>(start) + 8);
  EXPECT_EQ(sent, (std::vector<std::string>{"easy", "learn", "memory 64", "ping 1",
                                            "egtpath syzygy /tables/syzygy", "style wild", "cores 3"}));
  EXPECT_LT(indexOf(record, "cores 3"), indexOf(record, "e2e4"));
  quit();
}

// readyok only once the engine has caught up: its pong comes late (a big
// table being cleared), and what it says about the table reaches the GUI.
TEST_F(UciStart, ReadyokFollowsThePongAndTheEnginesAnswerToHash) {
  start("memory=1 ping=1",
        "pong after 300\non memory => Not enough memory to make the transposition tables.\n",
        "[ENGINE]\nHashMin=16\nHashMax=65536\n");
  const std::vector<std::string> options = uciAnswer();
  EXPECT_TRUE(contains(options, "option name Hash type spin default 16 min 16 max 65536"));
  uci.send("setoption name Hash value 99999");  // more than the range: held to it
  uci.send("isready");
  std::vector<std::string> lines = uci.collectUntil("readyok");
  EXPECT_TRUE(contains(lines, "info string Not enough memory to make the transposition tables."));
  quit();
  const std::string log = uci.dir.read("Parlex.log");
  const size_t pong = log.find("S> pong 2");
  const size_t readyok = log.find("C< readyok");
  EXPECT_NE(log.find("S< memory 65536"), std::string::npos);
  ASSERT_NE(pong, std::string::npos);
  ASSERT_NE(readyok, std::string::npos);
  EXPECT_LT(pong, readyok);
}

// An engine that answers its pings is never overruled: a move-now it missed
// is repeated until its own move comes.
TEST_F(UciStart, AnAnsweringEngineIsNeverOverruled) {
  start("ping=1", "on e2e4 => 9 15 20 300 g7g6 b1c3\non ? => \non ? => move b8c6\n", "");
  ready();
  uci.send("position startpos moves e2e4");
  uci.send("go wtime 60000 btime 60000");
  uci.waitForPrefix("info depth 9");
  uci.send("stop");
  // the adapter's own choice would be the line's first move, g7g6
  EXPECT_EQ(uci.waitForPrefix("bestmove", 30000), std::optional<std::string>("bestmove b8c6"));
  const std::vector<std::string> record = recordWith("?");
  EXPECT_EQ(std::count(record.begin(), record.end(), "new"), 2);  // the start's and the game's, no reset
  quit();
}

// The real engine in a tournament manager's order, configured without a
// HashCommand: the GUI's Hash reaches it as memory, its Threads as cores,
// both before the search.
TEST_F(UciStart, DuskwingGetsThreadsAndMemoryBeforeItsFirstSearch) {
  uci.start("[ENGINE]\nHashMin=16\n[OPTIONS]\nProgram=" + session::binaryPath("engine/duskwing") +
            "\nInitTime=0\nLogfile=true\n");
  const std::vector<std::string> options = uciAnswer();
  EXPECT_EQ(options[0], "id name Duskwing C10_x64_QX");
  EXPECT_TRUE(contains(options, "option name Threads type spin default 1 min 1 max 256"));
  uci.send("setoption name Threads value 2");
  uci.send("setoption name Hash value 32");
  ready();
  uci.send("ucinewgame");
  uci.send("position startpos moves e2e4");
  uci.send("go depth 5");
  ASSERT_TRUE(uci.waitForPrefix("bestmove"));
  quit();
  const std::string log = uci.dir.read("Parlex.log");
  const size_t started = log.find("S- Starting server");
  const size_t cores = log.find("S< cores 2", started);
  const size_t memory = log.find("S< memory 32", started);
  const size_t table = log.find("S> Created space for 2097152 transposition table entries.", started);
  const size_t readyok = log.find("C< readyok", started);
  const size_t search = log.find("S< e2e4", started);
  ASSERT_NE(started, std::string::npos);
  ASSERT_NE(cores, std::string::npos);
  ASSERT_NE(memory, std::string::npos);
  ASSERT_NE(table, std::string::npos);
  ASSERT_NE(search, std::string::npos);
  EXPECT_LT(cores, memory);
  EXPECT_LT(table, readyok);
  EXPECT_LT(readyok, search);
}

}  // namespace
