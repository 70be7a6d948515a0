// Whole UCI sessions through parlex against the scripted xboard engine.
#include "uci_session.h"

namespace {

using session::contains;
using session::UciSession;

// The scripted engine gets this path as its first argument and writes down each command it
// receives, which is how the tests see what the adapter sent.
constexpr const char* RecordFile = "record.txt";
// The handshake takes a second; a loaded machine gets plenty more.
constexpr int ReadyTimeoutMs = 20000;
// The stop watchdog answers after three to four ticks of a second.
constexpr int WatchdogTimeoutMs = 20000;

// Holds one adapter process and the engine behind it. A test calls start() first, then usually
// ready(), and quit() at the end. In the scripts an on entry answers one occurrence of its
// command, so two entries for go serve the first and the second go, while an every entry answers
// each one. An escaped line break separates the lines of an answer.
class ScriptedSession : public ::testing::Test {
 protected:
  // Starts parlex with the scripted engine; the options and extras are
  // lines of the configuration's [OPTIONS] and [EXTRAS] sections.
  void start(const std::string& script, const std::string& options = "", const std::string& extras = "",
             const std::string& pathVariable = "") {
    // The script has to be on disk before the adapter runs, because the engine is given its path
    // on the command line.
    uci.dir.write("script.txt", script);
    std::string config = "[ENGINE]\nName=Scripted\nAuthor=Tests\n";
    if (!extras.empty()) config += "[EXTRAS]\n" + extras;
    // Program carries the engine together with the paths of the record and the script. The test's
    // own lines follow in the same section, so each of them has to be a complete key and value
    // line.
    config += "[OPTIONS]\nProgram=" + session::scriptedEnginePath() + " " + uci.dir.file(RecordFile) + " " +
              uci.dir.file("script.txt") + "\nInitTime=0\n" + options;
    uci.start(config, pathVariable);
  }

  // The first isready starts the engine, so readyok comes only after the whole handshake. A failed
  // ASSERT leaves just this helper; the calling test goes on.
  void ready() {
    uci.send("isready");
    ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  }

  // The engine writes its record in a process of its own, at its own pace. A test therefore cannot
  // read the file once and compare, but has to wait until the lines meet a condition.
  std::vector<std::string> record(const std::function<bool(const std::vector<std::string>&)>& test) {
    return session::waitForRecord(uci.dir, RecordFile, test);
  }
  // The record once it holds the line (count times).
  std::vector<std::string> recordWith(const std::string& line, int count = 1) {
    // At least count, because more may have been recorded by the time the file is read. A test
    // that compares everything up to a point should wait for the last line it expects.
    return record([&](const std::vector<std::string>& lines) {
      return std::count(lines.begin(), lines.end(), line) >= count;
    });
  }

  // Gives the whole line, so a comparison also covers the ponder move or its absence. Info lines
  // that arrive before it are passed over.
  std::optional<std::string> bestmove(int timeoutMs = session::DefaultTimeoutMs) {
    return uci.waitForPrefix("bestmove", timeoutMs);
  }

  // Waits for the process to end, so a log read afterwards is complete.
  void quit() {
    uci.send("quit");
    EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs)) << "parlex did not end after quit";
  }

  UciSession uci;
};

// Returns lines.size() for a line that is not found, also when from already lies beyond the end.
size_t indexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

// The lines after the first occurrence of a marker line.
std::vector<std::string> after(const std::vector<std::string>& lines, const std::string& marker,
                               int occurrence = 1) {
  size_t at = 0;
  // Each round starts one past the last hit. In new, easy, post, easy, go the second easy is found
  // at 1 and then at 3, which leaves go. After a miss the next search starts beyond the end and
  // misses again, so too few markers lead to the empty result below.
  for (int k = 0; k < occurrence; ++k) at = indexOf(lines, marker, k == 0 ? 0 : at + 1);
  // A missing marker and a marker on the last line both give an empty list; a test that must tell
  // them apart has to wait for the marker first.
  if (at >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(at) + 1, lines.end());
}

std::vector<std::string> optionLines(const std::vector<std::string>& answer) {
  std::vector<std::string> options;
  // rfind from position 0 can match only at the very start, which makes it a test for the prefix.
  // The order of the lines is kept, so it can be compared too.
  for (const std::string& line : answer)
    if (line.rfind("option ", 0) == 0) options.push_back(line);
  return options;
}

TEST(UciWithoutEngine, AdvertisesEveryOptionWithItsDefault) {
  UciSession uci;
  uci.start("");  // an empty configuration: every default
  // The spaces around the word must not keep the command from being recognised.
  uci.send("   uci  ");
  std::vector<std::string> answer = uci.collectUntil("uciok");
  ASSERT_GE(answer.size(), 3u);
  // no name anywhere: still a name
  EXPECT_EQ(answer[0], "id name parlex");
  EXPECT_EQ(answer[1], "id author unknown");
  // Compared as a whole list, so a changed order, a changed range or one option too many fails as
  // well as a missing one.
  const std::vector<std::string> expected = {
      "option name Program type string default <empty>",
      "option name InitString type string default <empty>",
      "option name Hash type spin default 2 min 0 max 65536",
      "option name HashCommand type string default <empty>",
      "option name HashOnCommandline type check default false",
      "option name InitTime type spin default 2 min 0 max 30",
      "option name Delay type spin default 0 min 0 max 1000",
      "option name Edit type combo default setboard var setboard var edit var cb-edit",
      "option name Ponder type check default true",
      "option name OwnBook type check default false",
      "option name ShowThinkingMove type check default false",
      "option name Analyze type check default true",
      "option name UseUndo type check default true",
      "option name WhiteScore type check default false",
      "option name AddHintMove type check default false",
      "option name Logfile type check default false",
      "option name Priority type combo default Normal var Normal var BelowNormal var Low",
      "option name RunIdle type check default false",
      "option name Computer type check default false",
      "option name LevelExtend type combo default Progressive var Progressive var Strict var Failsafe",
      "option name Protocol type spin default 2 min 1 max 2",
      "option name Help type button",
  };
  EXPECT_EQ(optionLines(answer), expected);

  // set values become the advertised defaults; "<empty>" empties a text
  uci.send("setoption name InitString value <empty>");
  uci.send("setoption name Edit value cb-edit");
  // A number is an index from 0 here too: 2 in Progressive, Strict, Failsafe picks Failsafe.
  uci.send("setoption name LevelExtend value 2");
  uci.send("setoption name Priority value Low");
  // 1 does not count as true for the adapter's own check options, so Ponder is advertised as false
  // afterwards. The options defined for an engine differ: there 1 means on.
  uci.send("setoption name Ponder value 1");
  uci.send("setoption name HashCommand value memory\\n%i");  // two commands
  uci.send("uci");
  std::vector<std::string> second = optionLines(uci.collectUntil("uciok"));
  EXPECT_TRUE(contains(second, "option name InitString type string default "));
  EXPECT_TRUE(
      contains(second, "option name Edit type combo default cb-edit var setboard var edit var cb-edit"));
  EXPECT_TRUE(contains(second,
                       "option name LevelExtend type combo default Failsafe var Progressive var Strict var "
                       "Failsafe"));
  EXPECT_TRUE(
      contains(second, "option name Priority type combo default Low var Normal var BelowNormal var Low"));
  EXPECT_TRUE(contains(second, "option name Ponder type check default false"));
  // a line break inside a command is shown as its escape
  EXPECT_TRUE(contains(second, "option name HashCommand type string default memory\\n%i"));

  // no engine ever started: quit ends the adapter at once
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(3000));
}

TEST(UciWithoutEngine, VisibleListLimitsTheOptions) {
  UciSession uci;
  // The extra option Style is well defined but not listed under Visible, so it has to stay out of
  // the answer along with the built-in ones that are not listed.
  uci.start(
      "[ENGINE]\nName=Listed\nVisible=Hash, Help\n[EXTRAS]\nStyle=set-style|combo|Normal|Solid|Risky\n");
  uci.send("uci");
  std::vector<std::string> answer = uci.collectUntil("uciok");
  EXPECT_EQ(answer[0], "id name Listed");
  EXPECT_EQ(optionLines(answer),
            (std::vector<std::string>{"option name Hash type spin default 2 min 0 max 65536",
                                      "option name Help type button"}));
}

TEST(UciWithoutEngine, IsReadyWithoutProgramEndsTheAdapter) {
  UciSession uci;
  uci.start("");
  // isready is the point where the engine gets started. Without a Program there is nothing to
  // start, so the adapter reports the error and ends without waiting for quit.
  uci.send("isready");
  EXPECT_EQ(uci.readLine(), std::optional<std::string>("Error starting engine."));
  EXPECT_TRUE(uci.waitForExit(3000));
  // The error was the only line, so no readyok was sent for an engine that does not run.
  EXPECT_EQ(uci.received.size(), 1u);
}

TEST(UciWithoutEngine, HelpOpensThePageWithTheDesktopViewer) {
  UciSession uci;
  std::filesystem::create_directory(uci.dir.file("bin"));
  // The link gives the recording program the name of the desktop viewer. Its directory comes first
  // in the PATH of the adapter, so this one is found before an installed xdg-open.
  std::filesystem::create_symlink(session::binaryPath("tests/adapter/fixture-record_arguments"),
                                  uci.dir.file("bin/xdg-open"));
  uci.start("", uci.dir.file("bin") + ":/usr/bin:/bin");
  uci.send("setoption name Help value now");  // with a value it is no button press
  uci.send("setoption name Help");
  uci.send("uci");
  // Waiting for uciok gives the adapter time to work through both setoption lines before the
  // recorded arguments are looked for.
  uci.collectUntil("uciok");
  auto recorded = session::waitForRecord(
      uci.dir, "xdg-open.args", [](const std::vector<std::string>& lines) { return !lines.empty(); });
  EXPECT_EQ(recorded, std::vector<std::string>{"Parlex.html"});
}

TEST_F(ScriptedSession, HandshakeWaitsForDoneAndAcceptsEveryFeature) {
  // done=0 asks for more time, so the adapter has to keep the handshake open until a later line
  // brings done=1. Acting on the first line would miss usermove and the engine's name.
  start(
      "on protover => feature done=0\\n@1500\\nfeature myname=\"Scripted One\" setboard=1 usermove=1 done=1\n"
      "every go => move f1b5\n",
      "Hash=64\nHashCommand=hash\nPonder=false\n");
  // a go before the first isready starts the engine as that isready would,
  // and is answered by it
  uci.send("position startpos moves e2e4 e7e5");
  uci.send("go wtime 300000 btime 300000");
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove f1b5"));
  ready();
  // The start ends with hash 64; the second new opens the game for the waiting go. The moves
  // follow force so that the engine does not answer them. 300000 ms are sent as 30000 hundredths,
  // and white comes last before go because White is to move after two plies.
  std::vector<std::string> expected = {"xboard",
                                       "protover 2",
                                       "accepted done",
                                       "accepted myname",
                                       "accepted setboard",
                                       "accepted usermove",
                                       "accepted done",
                                       "new",
                                       "level 0 5 0",
                                       "post",
                                       "easy",
                                       "hash 64",
                                       "new",
                                       "post",
                                       "easy",
                                       "level 0 5 0",
                                       "force",
                                       "usermove e2e4",
                                       "usermove e7e5",
                                       "black",
                                       "time 30000",
                                       "otim 30000",
                                       "white",
                                       "go"};
  // go is the last command of this exchange, so once it is recorded the list can be compared from
  // its first line.
  std::vector<std::string> record = recordWith("go");
  EXPECT_EQ(record, expected);

  // the engine's name shows in the next uci answer, without its quotes
  uci.send("uci");
  std::vector<std::string> answer = uci.collectUntil("uciok");
  EXPECT_EQ(answer[0], "id name Scripted One");

  // Hash: unchanged sends nothing, a new size the formatted command
  uci.send("setoption name Hash value 64");
  uci.send("setoption name Hash value 32");
  uci.send("setoption name Ponder value true");
  record = recordWith("hash 32");
  // Still the single hash 64 from the start. The wait for hash 32 came first, so a second hash 64
  // from the earlier setoption would already be in the record.
  EXPECT_EQ(std::count(record.begin(), record.end(), "hash 64"), 1);
  // The start and the first game each sent easy once. The third follows the changed options and
  // marks the point after which the next game begins.
  record = recordWith("easy", 3);

  // so the engine's game starts afresh; usermove: moves go with the word
  uci.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
  uci.send("go wtime 300000 btime 300000");
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove f1b5"));
  record = recordWith("go");
  std::vector<std::string> game = after(record, "easy", 3);
  EXPECT_EQ(game, (std::vector<std::string>{"new", "post", "easy", "level 0 5 0", "force", "usermove e2e4",
                                            "usermove e7e5", "usermove g1f3", "usermove b8c6", "black",
                                            "time 30000", "otim 30000", "white", "go"}));
  quit();
}

TEST_F(ScriptedSession, ProtocolOneSkipsTheFeatureHandshake) {
  // Protocol 1 sends no protover and so gets no features to accept, which is why an empty script
  // is enough. The escaped line break splits InitString into two commands, sent between post and
  // easy.
  start("", "Protocol=1\nInitString=book\\nlearn\n");
  ready();
  std::vector<std::string> record = recordWith("easy");
  EXPECT_EQ(record,
            (std::vector<std::string>{"xboard", "new", "level 0 5 0", "post", "book", "learn", "easy"}));
  quit();
}

TEST_F(ScriptedSession, PlaysMovesIncrementallyWithPonderMoves) {
  // The first answer is tied to go, the later ones to the opponent's move itself: an engine that
  // is already playing starts to think as soon as it receives a move.
  start(
      "on go => 12 35 80 400 g1f3 b8c6 f1b5\\nmove g1f3\n"
      "on b8c6 => move f1b5\n"
      "on a7a6 => 10 20 30 40 b5a4 g8f6\\nmove b5a4\n");
  ready();
  uci.send("position startpos moves e2e4 e7e5");
  uci.send("go wtime 300000 btime 300000");
  EXPECT_EQ(uci.readLine(), std::optional<std::string>(
                                "info depth 12 score cp 35 time 800 nodes 400 nps 500 pv g1f3 b8c6 f1b5"));
  // The ponder move is the second move of the pv, the reply expected to the move played. The
  // answer to b8c6 comes without a thinking line, so the next bestmove has no ponder part.
  EXPECT_EQ(uci.readLine(), std::optional<std::string>("bestmove g1f3 ponder b8c6"));

  // one more move each: no new game, the clock before the last move
  uci.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
  uci.send("go wtime 290000 btime 295000");
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove f1b5"));
  std::vector<std::string> record = recordWith("b8c6");
  // The engine plays White, so White's 290000 ms go into time and Black's 295000 ms into otim,
  // both in hundredths. The move comes last because it starts the engine's thinking.
  EXPECT_EQ(after(record, "go"), (std::vector<std::string>{"time 29000", "otim 29500", "b8c6"}));

  // pondering on the GUI's guess only lets the engine think on; ponderhit
  // ends that and sends the move
  uci.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
  uci.send("go ponder wtime 280000 btime 290000");
  // The engine has not been told a7a6 yet, so its answer to that move is not due and nothing may
  // reach the GUI.
  EXPECT_TRUE(uci.silentFor(300));
  std::vector<std::string> beforePonderhit = recordWith("hard");
  ASSERT_FALSE(beforePonderhit.empty());
  EXPECT_EQ(after(beforePonderhit, "b8c6"), std::vector<std::string>{"hard"});
  uci.send("ponderhit");
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove b5a4 ponder g8f6"));
  record = recordWith("a7a6");
  std::vector<std::string> ponderhit = after(record, "hard");
  // The entries are read by index below, so a different count has to end the test here.
  ASSERT_EQ(ponderhit.size(), 4u);
  EXPECT_EQ(ponderhit[0], "easy");
  EXPECT_EQ(ponderhit[1], "time 28000");
  // the opponent's clock ran while the engine pondered
  EXPECT_EQ(ponderhit[2].rfind("otim ", 0), 0u);
  // Skips the five characters of the word otim and its space.
  int otim = std::atoi(ponderhit[2].c_str() + 5);
  // 290000 ms would be 29000 hundredths. The time spent pondering is taken off, but how much
  // depends on the machine, so the test only sets bounds.
  EXPECT_LT(otim, 29000);
  EXPECT_GT(otim, 0);
  EXPECT_EQ(ponderhit[3], "a7a6");
  quit();
}

TEST_F(ScriptedSession, StopOnTheEnginesMoveFallsBackToTheWatchdog) {
  // thinks and never moves on the first go; moves on the second
  start(
      "on e7e5 => 9 15 20 300 g1f3 b8c6\n"
      "on go => \n"
      "on go => move f1b5\n");
  ready();
  uci.send("position startpos moves e2e4 e7e5");
  uci.send("go wtime 60000 btime 60000 depth 5");
  // The stop has to wait for this line: its first move, g1f3, is what the adapter falls back on
  // when the engine gives no move.
  uci.waitForPrefix("info depth 9");
  uci.send("stop");
  // the engine ignores "?": after three to four ticks the adapter answers
  EXPECT_EQ(bestmove(WatchdogTimeoutMs), std::optional<std::string>("bestmove g1f3"));
  // new at the handshake, at the game start, then the watchdog's
  std::vector<std::string> record = recordWith("new", 3);
  std::vector<std::string> tail = after(record, "go");
  // the depth limit of the go was passed, then the stop
  EXPECT_EQ(tail, (std::vector<std::string>{"?", "?", "new"}));
  // sd 5 was sent ahead of the go, so it is looked for in the whole record and not in the tail.
  EXPECT_TRUE(contains(record, "sd 5"));

  // the engine was reset: the next go starts a new game and lifts the depth
  uci.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
  uci.send("go wtime 50000 btime 50000");
  record = recordWith("go", 2);
  std::vector<std::string> next = after(record, "new", 3);
  // The third new was the watchdog's reset, so the game opens with a fourth. sd 99 lifts the old
  // limit of 5, and 50000 ms round to a base time of 1 minute while the clocks carry the exact
  // 5000 hundredths.
  EXPECT_EQ(next,
            (std::vector<std::string>{"new", "post", "easy", "sd 99", "level 0 1 0", "force", "e2e4", "e7e5",
                                      "g1f3", "b8c6", "black", "time 5000", "otim 5000", "white", "go"}));
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove f1b5"));
  quit();
}

TEST_F(ScriptedSession, QuitWhileTheEngineThinksLetsItMoveFirst) {
  start("");  // never moves
  ready();
  uci.send("position startpos moves e2e4");
  uci.send("go wtime 60000 btime 60000");
  // The engine has Black, so e2e4 itself sets it thinking and no go is sent. Waiting for it makes
  // sure that quit arrives during the search.
  recordWith("e2e4");
  uci.send("quit");
  std::vector<std::string> record = recordWith("quit");
  // the engine had two ticks to move: the adapter answered for it and reset it
  std::vector<std::string> tail = after(record, "e2e4");
  EXPECT_EQ(tail, (std::vector<std::string>{"?", "new", "quit"}));
  // Any move will do, as the engine never gave one. What counts is that the open go is answered
  // before the adapter ends.
  EXPECT_TRUE(bestmove());
  EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs));
}

TEST_F(ScriptedSession, ResultsAndResignationReachTheGuiAndTheEngine) {
  // The first answer is a resignation without a move, the second a move with the result right
  // behind it. This covers a go that the engine leaves open and one that it has already answered.
  start(
      "on e2e4 => resign\n"
      "on g2g4 => move d8h4\\n0-1 {Black Mates}\n");
  ready();
  uci.send("position startpos moves e2e4");
  uci.send("go wtime 60000 btime 60000");
  EXPECT_EQ(uci.waitForPrefix("info string"), std::optional<std::string>("info string resign"));
  // the adapter chooses a move for the resigning engine
  std::optional<std::string> move = bestmove();
  ASSERT_TRUE(move);
  // Which move is chosen is not fixed, only its form: four characters, as no promotion is possible
  // on Black's first move, and no ponder move behind it.
  EXPECT_EQ(move->size(), std::string("bestmove e7e5").size());
  // The engine has Black here, so its resignation is a win for White, and the engine is told so as
  // well.
  EXPECT_TRUE(contains(recordWith("result 1-0"), "result 1-0"));

  uci.send("position startpos moves f2f3 e7e5 g2g4");
  uci.send("go wtime 60000 btime 60000");
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove d8h4"));
  EXPECT_EQ(uci.waitForPrefix("info string"), std::optional<std::string>("info string 0-1 {Black Mates}"));
  // the move already answered the go: no second bestmove
  EXPECT_TRUE(uci.silentFor(500));
  EXPECT_TRUE(contains(recordWith("result 0-1"), "result 0-1"));
  quit();
}

TEST_F(ScriptedSession, AnalysisStopsWithExitAndStepsBackWithUndo) {
  // For go infinite the adapter sends analyze in place of go. The entry serves only the first
  // analysis; the second one in this test gets no thinking line.
  start("on analyze => 9 20 100 5000 b8c6 f1b5\n");
  ready();
  uci.send("position startpos moves e2e4 e7e5 g1f3");
  uci.send("go infinite");
  EXPECT_EQ(
      uci.waitForPrefix("info depth 9"),
      std::optional<std::string>("info depth 9 score cp 20 time 1000 nodes 5000 nps 5000 pv b8c6 f1b5"));
  uci.send("stop");
  // An analysing engine sends no move of its own, so the answer is the first move of its last pv,
  // here without a ponder move.
  EXPECT_EQ(bestmove(), std::optional<std::string>("bestmove b8c6"));
  std::vector<std::string> record = recordWith("exit");
  // The first easy ends the handshake, so the rest starts with the new game. The moves are entered
  // under force, analyze begins the search and exit ends it on stop.
  EXPECT_EQ(after(record, "easy"), (std::vector<std::string>{"new", "post", "easy", "force", "e2e4", "e7e5",
                                                             "g1f3", "analyze", "exit"}));

  uci.send("position startpos moves e2e4");
  uci.send("go infinite");
  record = recordWith("analyze", 2);
  // Going back from e2e4 e7e5 g1f3 to e2e4 takes two plies, so two undo commands under force are
  // enough and no new game is set up.
  EXPECT_EQ(after(record, "exit"), (std::vector<std::string>{"force", "undo", "undo", "analyze"}));
  uci.send("stop");
  // Waits for the answer to the stop before quit; the move itself is not checked, since the engine
  // showed no line for this position.
  bestmove();
  quit();
}

TEST_F(ScriptedSession, TheEngineGetsThePriorityTheGuiGaveTheAdapter) {
  // Has to be set before start(), as the value applies to the launch of the adapter.
  uci.launchNice = 5;  // a GUI starting the adapter below normal
  start("", "Priority=Low\nLogfile=true\n");
  ready();
  quit();
  std::string log = uci.dir.read("Parlex.log");
  // The expected text stops before the name of the class, so the test holds whichever class is
  // reported there.
  EXPECT_NE(log.find("S- Priority class set to "), std::string::npos);
  EXPECT_NE(log.find("S- Thread priority set to idle"), std::string::npos);
}

TEST_F(ScriptedSession, EngineOptionsAndPreSetupFiles) {
  // The file holds a comment, a blank line, leading spaces and a carriage return at a line end.
  // Only book on and tbpath /tb may reach the engine, with nothing around them.
  uci.dir.write("book1.txt", "; opening set\n\n   book on  \r\ntbpath /tb\n");
  // Style=Risky sets the value of the option that the extras define. It is sent to the engine as a
  // command, but the advertised default stays the Normal of the definition.
  start("", "Style=Risky\nLogfile=true\n",
        "Style=set-style|combo|Normal|Solid|Normal|Risky\nBook=<readfile>|combo|none|none|book1|book2\n"
        "Clear=new|button\n");
  uci.send("uci");
  std::vector<std::string> options = optionLines(uci.collectUntil("uciok"));
  ASSERT_GE(options.size(), 3u);
  // The extra options come ahead of the built-in ones, in the order in which the configuration
  // lists them.
  EXPECT_EQ(options[0], "option name Style type combo default Normal var Solid var Normal var Risky");
  EXPECT_EQ(options[1], "option name Book type combo default none var none var book1 var book2");
  EXPECT_EQ(options[2], "option name Clear type button");
  EXPECT_EQ(options[3], "option name Program type string default " + session::scriptedEnginePath() + " " +
                            uci.dir.file(RecordFile) + " " + uci.dir.file("script.txt"));
  ready();
  // queued before the engine ran: right after the hash and ponder commands
  std::vector<std::string> record = recordWith("set-style Risky");
  EXPECT_EQ(after(record, "post"), (std::vector<std::string>{"easy", "set-style Risky"}));

  uci.send("setoption name Book value book1");
  uci.send("setoption name Book value 2");  // book2.txt is missing
  uci.send("setoption name Clear");
  // The first new belongs to the handshake and the second comes from the Clear button. As the
  // button is pressed last, both book files have been dealt with by then.
  record = recordWith("new", 2);
  // The value 2 is the index of book2. Its file cannot be read, so no command is sent for it and
  // the later button still works; the failure shows only in the log.
  EXPECT_EQ(after(record, "set-style Risky"), (std::vector<std::string>{"book on", "tbpath /tb", "new"}));
  quit();
  std::string log = uci.dir.read("Parlex.log");
  EXPECT_NE(log.find("-- Read pre setup from book1.txt"), std::string::npos);
  EXPECT_NE(log.find("-- Failed to read pre setup from book2.txt"), std::string::npos);
  EXPECT_NE(log.find("** Adapter: Parlex 1.1"), std::string::npos);
}

}  // namespace
