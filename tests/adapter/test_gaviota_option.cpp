// GaviotaTbPath: offered only for an engine whose egt feature names
// gaviota, and its value reaches that engine as egtpath gaviota.
#include <algorithm>

#include "uci_session.h"

namespace {

using session::anyStartsWith;
using session::contains;
using Session = session::FeatureSession;

constexpr int ReadyTimeoutMs = session::DefaultTimeoutMs;

TEST(GaviotaOption, OfferedAndSentForAnEngineThatReadsGaviotaTables) {
  Session s;
  auto& uci = s.uci;
  auto options = [&] { return s.options(); };
  auto recordWith = [&](const std::string& line) { return s.recordWith(line); };
  s.start("egt=\"nalimov,gaviota\"", "GaviotaTbPath=/tables/gtb\n");
  // a probe of the engine finds its features for the first uci already
  const std::vector<std::string> first = options();
  EXPECT_TRUE(contains(first, "option name GaviotaTbPath type string default /tables/gtb"));
  s.ready();
  // the configured path goes out at the start, after the ponder mode
  std::vector<std::string> record = recordWith("egtpath gaviota /tables/gtb");
  EXPECT_TRUE(contains(record, "accepted egt"));
  const auto at = std::find(record.begin(), record.end(), "egtpath gaviota /tables/gtb");
  ASSERT_NE(at, record.begin());
  EXPECT_EQ(*(at - 1), "easy");

  std::vector<std::string> offered = options();
  EXPECT_EQ(offered, first);
  EXPECT_TRUE(contains(offered, "option name GaviotaTbPath type string default /tables/gtb"));
  EXPECT_EQ(offered.back(), "option name Help type button");

  uci.send("setoption name GaviotaTbPath value /my tables;/more");
  recordWith("egtpath gaviota /my tables;/more");
  uci.send("setoption name GaviotaTbPath value <empty>");
  recordWith("egtpath gaviota");
  EXPECT_TRUE(contains(options(), "option name GaviotaTbPath type string default <empty>"));
}

TEST(GaviotaOption, NothingChangesForOtherEngines) {
  // The name "gaviotax" shows that a mere prefix does not count; "ping=1" has no egt feature at
  // all.
  for (const std::string features : {"egt=\"nalimov\"", "egt=\"gaviotax\"", "ping=1"}) {
    Session s;
    s.start(features, "GaviotaTbPath=/tables/gtb\n");
    s.ready();
    EXPECT_FALSE(anyStartsWith(s.options(), "option name GaviotaTbPath")) << features;
    s.uci.send("setoption name GaviotaTbPath value /other");
    // The Ponder change is a marker: once its "easy" is in the record, an egtpath caused by the
    // line before would be there too.
    s.uci.send("setoption name Ponder value false");
    const std::vector<std::string> record = s.recordWith("easy");
    EXPECT_FALSE(anyStartsWith(record, "egtpath")) << features;
  }
}

// The real engine: the GUI's path reaches it and it reads the tables.
TEST(GaviotaOption, DuskwingReadsTheTablesTheGuiNames) {
  Session s;
  auto& uci = s.uci;
  uci.start("[OPTIONS]\nProgram=" + session::binaryPath("engine/duskwing") + "\nInitTime=0\nLogfile=true\n");
  s.ready();
  EXPECT_TRUE(contains(s.options(), "option name GaviotaTbPath type string default <empty>"));
  uci.send("setoption name GaviotaTbPath value /usr/share/gaviotatb/gtb4");
  uci.send("position fen 8/8/3k4/8/8/8/8/R3K3 w - - 0 1");
  uci.send("go depth 6");
  ASSERT_TRUE(uci.waitForPrefix("bestmove"));
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs));
  const std::string log = uci.dir.read("Parlex.log");
  EXPECT_NE(log.find("S< egtpath gaviota /usr/share/gaviotatb/gtb4"), std::string::npos);
  EXPECT_NE(log.find("S> Gaviota tables: 3-piece (all) found in /usr/share/gaviotatb/gtb4"),
            std::string::npos);
  EXPECT_EQ(log.find("TBHits: 0 "), std::string::npos);
}

}  // namespace
