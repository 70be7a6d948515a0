// What a careless GUI or a broken engine can throw at the adapter: odd
// moments for stop and ponderhit, moves the GUI's position does not allow,
// games longer than the records, stuck and deaf engines, junk on either pipe.
#include <algorithm>
#include <chrono>
#include <thread>

#include "host/reader_threads.h"
#include "host/text_helpers.h"
#include "host_test_support.h"
#include "translation_fixture.h"
#include "uci/uci_commands.h"
#include "uci_session.h"
#include "xboard/engine_options.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, from a steady clock, so a change of the system time during a
// test does not shift the limits checked against it.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// `rfind(prefix, 0)` can match at the start of the line and nowhere else, so this is a "starts
// with" test. A trailing space in the prefix matters: "st " counts "st 5" but not "stat01: 5".
int countPrefixed(const Lines& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The lines hold `count` bestmoves, each naming a legal move of the GUI's position.
void expectLegalBestmoves(const Lines& lines, int count) {
  // The count is a non-fatal check, so when it fails the moves that did arrive are still examined
  // below.
  EXPECT_EQ(countPrefixed(lines, "bestmove "), count);
  // The board is built from the adapter's own record of the GUI's position at the time of this
  // call. A test must therefore call this helper before it sends another position line.
  BoardModel board;
  buildGuiPosition(board);
  for (const std::string& line : lines) {
    if (line.rfind("bestmove ", 0) != 0) continue;
    std::string move = fieldOf(line, 2);
    // Three conditions have to hold: the text parses as a legal move, the result is not the empty
    // move, and formatting it again gives the same text. The last one catches a move that parses
    // but carries extra or differently written characters.
    BoardMove parsed = board.parseMove(move);
    EXPECT_TRUE(parsed.status == MoveValid && !parsed.isEmpty() && formatCoord(parsed) == move)
        << line << " is not legal in the GUI's position";
  }
}

// The case tables prepare their positions through these.
class Robustness : public TranslationTest {
 public:
  using TranslationTest::position;
  // Sends the position and the go, then reads both output queues and discards the result. What a
  // test reads afterwards comes from its own later steps, not from starting the search.
  void searchFrom(const std::string& positionLine, const std::string& goLine = "go wtime 60000 btime 60000") {
    position(positionLine);
    handleGo(goLine);
    engineCommands();
    guiLines();
  }
};

// Each go gets one answer in total. A case says how many bestmoves the engine's lines may cause,
// and the rest of the one has to come from the stop: 0 then 1 after "move e2e5", 1 then 0 after
// "move e2e4".
TEST_F(Robustness, EngineMovesTheGuiPositionDoesNotAllowNeverBecomeBestmoves) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer. It reaches the fixture
    // through the reference alone, so the fixture members it uses have to be public.
    void (*prepare)(Robustness&);
    Lines engineLines;
    // Counted right after the engine's lines are handled. With stopFirst that is after the GUI's
    // stop but still before any watchdog tick has run.
    int bestmovesBeforeStop;
    bool stopFirst = false;  // the GUI's stop comes before the engine's lines
  } cases[] = {
      {"a white move while the GUI ponders on black's move",
       [](Robustness& t) {
         // Black's go is answered by e7e5, then the GUI ponders in the position after g1f3, where
         // black is to move. The engine's own "move g1f3" is thus a white move the GUI has already
         // played.
         t.searchFrom("position startpos moves e2e4");
         handleEngineLine("move e7e5");
         t.position("position startpos moves e2e4 e7e5 g1f3");
         handleGo("go ponder wtime 60000 btime 60000");
       },
       {"move g1f3"},
       0},
      {"an unreadable move, then a legal one",
       [](Robustness& t) { t.searchFrom("position startpos"); },
       {"move zz", "move e2e4"},
       1},
      {"an illegal move alone", [](Robustness& t) { t.searchFrom("position startpos"); }, {"move e2e5"}, 0},
      {"a move after the engine's game was set to another position",
       [](Robustness& t) {
         // In the engine's game e7e5 is a legal answer to e2e4. In the GUI's newer position that
         // move has been played and white is to move, so passing it on would give an illegal
         // bestmove.
         t.searchFrom("position startpos moves e2e4");
         // the GUI moved on without a go: the engine still answers the old one
         t.position("position startpos moves e2e4 e7e5");
       },
       {"move e7e5"},
       0},
      {"an illegal move as the answer to a stop",
       [](Robustness& t) { t.searchFrom("position startpos"); },
       {"move e2e5"},
       0,
       true},
      {"an unreadable and then a legal move after a stop",
       [](Robustness& t) { t.searchFrom("position startpos"); },
       {"move", "move d2d4"},
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The handlers work on state that outlives a case, so every case begins with a restart; an
    // open go left by the previous one would otherwise change the count.
    restart();
    c.prepare(*this);
    // Drops what the preparation itself produced, such as the bestmove e7e5 of the first case,
    // which would otherwise count against the case.
    guiLines();
    if (c.stopFirst) handleStop();
    for (const std::string& line : c.engineLines) handleEngineLine(line);
    Lines gui = guiLines();
    EXPECT_EQ(countPrefixed(gui, "bestmove"), c.bestmovesBeforeStop);
    // the GUI's stop always gets exactly one answer in all, from the
    // watchdog's ticks when it came first
    if (c.stopFirst)
      for (int tick = 0; tick < StopWatchdogTicks; ++tick) runTickHandler();
    else handleStop();
    Lines afterStop = guiLines();
    // `gui` holds the bestmoves already given, so the remainder is 0 or 1. The legality check runs
    // against the GUI's position as it stands now, which neither the stop nor the ticks should
    // have changed.
    expectLegalBestmoves(afterStop, 1 - countPrefixed(gui, "bestmove"));
  }
}

// `bestmoves` counts what the stops alone bring out, since the lines from the preparation are
// discarded first. A go answered by a move or a resignation leaves 0; an open one leaves 1,
// however many stops follow.
TEST_F(Robustness, StopAnswersOnlyAGoStillOpen) {
  struct Case {
    const char* what;
    void (*prepare)(Robustness&);
    int stops;
    int bestmoves;
  } cases[] = {
      {"stop before any go", [](Robustness&) {}, 1, 0},
      {"stop twice after the engine's move",
       [](Robustness& t) {
         t.searchFrom("position startpos");
         handleEngineLine("move e2e4");
       },
       2, 0},
      {"stop after an analysis with searchmoves",
       [](Robustness&) { handleGo("go searchmoves e2e4 d2d4 infinite"); }, 1, 1},
      {"stop twice after a go with ponder", [](Robustness&) { handleGo("go ponder wtime 1000 btime 1000"); },
       2, 1},
      {"stop after a resignation answered the go",
       [](Robustness& t) {
         // The resignation itself closes the go. Its answer is among the lines dropped before the
         // stop, so the stop has nothing left to answer.
         t.searchFrom("position startpos moves e2e4");
         handleEngineLine("resign");
       },
       1, 0},
      {"stop twice while analysing", [](Robustness&) { handleGo("go infinite"); }, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.prepare(*this);
    guiLines();
    for (int i = 0; i < c.stops; ++i) handleStop();
    expectLegalBestmoves(guiLines(), c.bestmoves);
  }
}

TEST_F(Robustness, StopWithoutARunningEngineIsAnsweredAtOnce) {
  // a go before the first isready: no engine move and no watchdog tick will come
  ::kill(engineProcess.processId(), SIGKILL);
  engineProcess.close(true);
  position("position startpos moves e2e4");
  handleGo("go wtime 1000 btime 1000");
  // No tick handler runs in this test, so the answer has to be produced inside this call or the
  // read below finds nothing.
  handleStop();
  Lines gui = guiLines();
  // Together with the next check this means that the single line written is the bestmove, with no
  // info line or second answer beside it.
  EXPECT_EQ(gui.size(), 1u);
  expectLegalBestmoves(gui, 1);
}

TEST_F(Robustness, PonderhitWithoutAPonderingGoStartsNothing) {
  struct Case {
    const char* what;
    void (*prepare)(Robustness&);
  } cases[] = {
      {"before any go", [](Robustness&) {}},
      {"after a normal go was answered",
       [](Robustness& t) {
         t.searchFrom("position startpos");
         handleEngineLine("move e2e4");
       }},
      {"a second ponderhit",
       [](Robustness& t) {
         // The pondering go is open here, and the first ponderhit uses it up. The one sent by the
         // loop below then finds no pondering go.
         t.searchFrom("position startpos moves e2e4", "go ponder wtime 1000 btime 1000");
         handlePonderhit();
       }},
      {"after a stop answered the pondering go",
       [](Robustness& t) {
         t.searchFrom("position startpos moves e2e4", "go ponder wtime 1000 btime 1000");
         handleStop();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.prepare(*this);
    // Both queues are emptied so that the two checks below see the effect of the last ponderhit
    // alone, not that of the preparation.
    engineCommands();
    guiLines();
    handlePonderhit();
    EXPECT_EQ(engineCommands(), Lines{});
    EXPECT_EQ(guiLines(), Lines{});
  }
}

// "0000" is the null move of UCI. The go is infinite, so its answer is due at the stop; the test
// after this one covers the searches that end by themselves.
TEST_F(Robustness, NoLegalMoveGivesTheNullMove) {
  struct Case {
    const char* what;
    const char* position;
  } cases[] = {
      {"white is mated", "position startpos moves f2f3 e7e5 g2g4 d8h4"},
      {"moves after the mate are dropped", "position startpos moves f2f3 e7e5 g2g4 d8h4 a2a3 b7b6"},
      {"stalemate", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - -"},
      {"no position at all", "position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    position(c.position);
    handleGo("go infinite");
    // Discards anything the go wrote, which makes the comparison below an exact one: the stop
    // yields this single line and nothing else.
    guiLines();
    handleStop();
    EXPECT_EQ(guiLines(), Lines{"bestmove 0000"});
  }
}

// The positions are a stalemate and one mate given twice, as a FEN and as moves, so both ways of
// setting a position are covered.
TEST_F(Robustness, AGoThatEndsByItselfInAPositionWithoutMovesIsAnsweredAtOnce) {
  // the engine would never move there: without the adapter's answer the GUI
  // waited for ever
  for (const char* positionLine :
       {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - -",
        "position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
        "position startpos moves f2f3 e7e5 g2g4 d8h4"}) {
    // A clock, a depth and a fixed move time: each lets the search end without a stop, so a GUI
    // may wait for the answer without ever sending one.
    for (const char* go : {"go wtime 10000 btime 10000", "go depth 5", "go movetime 1000"}) {
      SCOPED_TRACE(std::string(positionLine) + ", " + go);
      restart();
      position(positionLine);
      handleGo(go);
      EXPECT_EQ(guiLines(), Lines{"bestmove 0000"});
      EXPECT_EQ(engineCommands(), Lines{});
      handleStop();
      // The go was closed by the immediate answer, so the late stop must not produce a second
      // bestmove.
      EXPECT_EQ(guiLines(), Lines{});
    }
  }
}

// The four positions have, in order, a black king in check with white to move, no black king, two
// white kings, and a pawn on the first rank.
TEST_F(Robustness, AGoInAPositionNoGameReachesIsAnsweredAtOnce) {
  // the engine refuses to set these up and would never move: the GUI gets
  // the adapter's own move at once, and the engine nothing
  for (const char* positionLine :
       {"position fen 4k3/8/8/8/8/8/4Q3/4K3 w - -", "position fen 8/8/8/8/8/8/8/4K3 w - -",
        "position fen 4k3/8/8/8/8/8/8/2K1K3 w - -", "position fen 4k3/8/8/8/8/8/8/4K2P w - -"}) {
    SCOPED_TRACE(positionLine);
    restart();
    position(positionLine);
    handleGo("go wtime 10000 btime 10000");
    const Lines lines = guiLines();
    // Fatal on purpose: the next line reads `lines[0]`, which does not exist if the adapter gave
    // no answer.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("bestmove ", 0), 0u) << lines[0];
    EXPECT_EQ(engineCommands(), Lines{});
  }
}

TEST_F(Robustness, GamesLongerThanTheRecordKeepTheGuisPositionAndSideToMove) {
  // Four plies bring both knights home, so the game can go on for any length. After 1500 plies the
  // pieces stand as at the start; after 1025 the knight is on f3 and black is to move.
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int plies : {1023, 1024, 1025, 1500}) {
    SCOPED_TRACE(plies);
    restart();
    std::string line = "position startpos moves";
    BoardModel expected;
    expected.setFen(StandardStartFen);
    for (int i = 0; i < plies; ++i) {
      line += std::string(" ") + shuffle[i % 4];
      // The expected board is played move by move here, without the adapter's record, so it stays
      // right beyond the length that record can hold.
      BoardMove move = expected.parseMove(shuffle[i % 4]);
      ASSERT_TRUE(expected.playIfLegal(move));
    }
    // one more word that is no move at all
    position(line + " zz");
    // The stored move count stops at MaxGameMoves, yet the side to move and the board below must
    // reflect every ply sent, including those past the limit.
    EXPECT_EQ(guiMoveCount(), std::min(plies, MaxGameMoves));
    // 0 stands for white and 1 for black: after 1023 plies the remainder is 1 and black is to
    // move.
    EXPECT_EQ(guiSideToMove(), plies % 2);
    BoardModel board;
    buildGuiPosition(board);
    EXPECT_EQ(board.compare(expected), 0);
    handleGo("go wtime 60000 btime 60000");
    Lines commands = engineCommands();
    EXPECT_EQ(commands.back(), "go");
    // The colour has to come directly before the final "go", and it must match the true number of
    // plies rather than the capped count.
    EXPECT_EQ(commands[commands.size() - 2], plies % 2 == 0 ? "white" : "black");
    guiLines();
    handleStop();  // the engine (cat) does not move: the watchdog is armed
    // Called directly instead of running the watchdog's ticks one after another.
    emitBestMove();
    expectLegalBestmoves(guiLines(), 1);
  }
}

TEST_F(Robustness, AnalysisAfterTheEnginesGameEndedAnalysesTheStepBack) {
  searchFrom("position startpos moves f2f3 e7e5 g2g4");
  handleEngineLine("move d8h4");
  handleEngineLine("0-1 {Black mates}");
  // The rest of the test depends on this flag: the point is that a finished game on the engine's
  // side does not block the analysis that follows.
  EXPECT_TRUE(engineGameOver);
  engineCommands();
  guiLines();
  // the GUI takes the mate back and analyses the position before it
  position("position startpos moves f2f3 e7e5 g2g4");
  handleGo("go infinite");
  EXPECT_EQ(engineCommands().back(), "analyze");
  EXPECT_EQ(guiLines(), Lines{});
  EXPECT_EQ(searchState, SearchAnalysing);
  // A thinking line with depth 9, score -30, time, nodes and the line d8h4. No "move" follows, so
  // the stop has to take its bestmove from this line.
  handleEngineLine("9 -30 100 5000 d8h4");
  handleStop();
  Lines gui = guiLines();
  EXPECT_EQ(gui.back(), "bestmove d8h4");
}

// Milliseconds become whole seconds, rounded down but not below 1: 1999 gives "st 1", 2500 gives
// "st 2", and 1 gives "st 1" rather than "st 0". A zero, negative or absent time sends no st.
TEST_F(Robustness, ShortMoveTimesStillLimitTheEngine) {
  struct Case {
    const char* go;
    const char* st;  // nullptr: no st at all
  } cases[] = {
      {"go movetime 1", "st 1"},     {"go movetime 100", "st 1"},  {"go movetime 499", "st 1"},
      {"go movetime 1499", "st 1"},  {"go movetime 1500", "st 1"}, {"go movetime 1999", "st 1"},
      {"go movetime 2000", "st 2"},  {"go movetime 2500", "st 2"}, {"go movetime 0", nullptr},
      {"go movetime -100", nullptr}, {"go movetime", nullptr},     {"go wtime 1000 btime 1000", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    restart();
    position("position startpos");
    handleGo(c.go);
    Lines commands = engineCommands();
    int stLines = countPrefixed(commands, "st ");
    if (c.st) {
      EXPECT_EQ(stLines, 1);
      EXPECT_TRUE(session::contains(commands, c.st));
    } else {
      EXPECT_EQ(stLines, 0);
    }
  }
}

// `mustAppear` is a minimum, not the full list. With the engine playing black, white's clock is
// the opponent's, so "go wtime 1000" alone asks for otim but not for time.
TEST_F(Robustness, OddGoLinesGiveTheEngineNoNegativeClocks) {
  // The engine plays black in a fresh game: the level always comes, and
  // each clock the go gives in a number comes as time (its own) or otim.
  const Lines level = {"level "};
  const struct {
    const char* go;
    Lines mustAppear;
  } cases[] = {
      {"go wtime -5 btime -5", level},
      {"go movestogo 0 wtime 1000 btime 1000", {"level ", "time ", "otim "}},
      {"go depth 0", level},
      {"go depth -3", level},
      {"go wtime 99999999999 btime 99999999999 winc 99999999999 binc 99999999999",
       {"level ", "time ", "otim "}},
      {"go wtime 1000 winc -1 binc -1", {"level ", "otim "}},
      {"go movestogo -4 wtime 5000", {"level ", "otim "}},
      {"go movestogo 99999999999", level},
      {"go nodes", level},
      {"go mate 3 nodes 100", level},
      {"go wtime", level},
      {"go wtime btime 100 winc", level},
      {"go movetime 99999999999", {"level ", "st "}},
      {"go ponder infinite", level},
  };
  const char* const clockWords[] = {"level ", "time ", "otim ", "sd ", "st "};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    restart();
    position("position startpos moves e2e4");
    handleGo(c.go);
    // Gives the pondering case its ponderhit before the commands are collected, so whatever the
    // hit sends to the engine is checked for minus signs as well.
    handlePonderhit();
    const Lines commands = engineCommands();
    for (const std::string& word : c.mustAppear) EXPECT_GE(countPrefixed(commands, word), 1) << word;
    for (const std::string& command : commands) {
      for (const char* word : clockWords)
        if (command.rfind(word, 0) == 0) {
          // A minus sign anywhere in the command fails, which covers a negative increment or depth
          // as well as a negative clock.
          EXPECT_EQ(command.find('-'), std::string::npos) << command;
        }
    }
    guiLines();
    handleStop();
    emitBestMove();
    expectLegalBestmoves(guiLines(), 1);
  }
}

// A value may be a listed choice or its index counted from 0: with none, book1, book2 the value
// "2" means book2, while "7" is past the end. A path that merely ends in a listed name is refused.
TEST(RobustnessOptions, PreSetupFilesAreOnlyTheConfiguredChoices) {
  std::optional<ExtraOption> option =
      readEngineOptionDefinition("Book", "<readfile>|combo|none|none|book1|book2");
  ASSERT_TRUE(option);
  struct Case {
    const char* value;
    EngineOptionAction::Kind kind;
    const char* file;
  } cases[] = {
      {"book1", EngineOptionAction::ReadPreSetup, "book1"}, {"2", EngineOptionAction::ReadPreSetup, "book2"},
      {"../book1", EngineOptionAction::Nothing, ""},        {"/etc/passwd", EngineOptionAction::Nothing, ""},
      {"book3", EngineOptionAction::Nothing, ""},           {"7", EngineOptionAction::Nothing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EngineOptionAction action = engineOptionAction(*option, c.value);
    EXPECT_EQ(action.kind, c.kind);
    if (c.kind == EngineOptionAction::ReadPreSetup) {
      EXPECT_EQ(action.text, c.file);
    }
  }
  // an ordinary combo still passes an unlisted value on
  std::optional<ExtraOption> style =
      readEngineOptionDefinition("Style", "set-style|combo|Normal|Solid|Normal");
  ASSERT_TRUE(style);
  EXPECT_EQ(engineOptionAction(*style, "Wild").text, "set-style Wild");
}

// One value is tried for both settings. InitTime is held to 0..30 and Delay to 0..1000, so 31
// gives 30 and 31, and -5 gives 0 for both.
TEST(RobustnessOptions, WaitingTimesStayWithinTheirAdvertisedRanges) {
  struct Case {
    int value;
    int initTime;
    int delay;
  } cases[] = {
      {-5, 0, 0}, {0, 0, 0}, {7, 7, 7}, {30, 30, 30}, {31, 30, 31}, {1000, 30, 1000}, {2147483647, 30, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    adapterConfig.InitTime = c.value;
    adapterConfig.Delay = c.value;
    EXPECT_EQ(effectiveInitTime(), c.initTime);
    EXPECT_EQ(effectiveDelay(), c.delay);
  }
  // The configuration is shared by the tests in this program; without the reset the last, extreme
  // values would carry over into later ones.
  adapterConfig.reset();
}

TEST(RobustnessEngine, ADeafEngineCostsOneTimeOutNotOnePerCommand) {
  ASSERT_GT(engineProcess.spawn(hosttest::fixturePath("ignore_quit") + " --no-read"), 0);
  // Twenty writes that each waited would take twenty times this; twenty
  // that fail at once take far less than one, however loaded the machine.
  constexpr int TimeoutMs = 2000;
  engineProcess.setWriteTimeout(TimeoutMs);
  // One mebibyte, far more than a pipe holds by default, so with an engine that does not read, the
  // write has to block and run into the timeout.
  const std::string flood(1 << 20, 'x');
  EXPECT_FALSE(engineProcess.writeAll(flood));
  // The clock starts after the flood, so the one timeout that is allowed does not count towards
  // the limit below.
  auto start = Clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(engineProcess.writeAll("isready\n"));
  EXPECT_LT(msSince(start), TimeoutMs);
  engineProcess.close(true, 0);
  // The process object is shared with other tests, so the normal timeout has to be put back.
  engineProcess.setWriteTimeout(EngineWriteTimeoutMs);
}

// Whole sessions: parlex as a child process with a scripted engine.
class RobustSession : public ::testing::Test {
 protected:
  // Used as the upper limit for a bestmove and for the exit as well as for readyok.
  static constexpr int ReadyTimeoutMs = 8000;

  // The extra options are appended as they are, so each one has to be a full "Name=value" line
  // ending in a newline.
  void start(const std::string& program, const std::string& options = "") {
    uci.start("[OPTIONS]\nProgram=" + program + "\nInitTime=0\n" + options);
  }
  // The script is written before the start because the engine's command line names it. The record
  // file is the first argument and the script the second.
  void startScripted(const std::string& script, const std::string& options = "") {
    uci.dir.write("script.txt", script);
    start(session::scriptedEnginePath() + " " + uci.dir.file("record.txt") + " " + uci.dir.file("script.txt"),
          options);
  }
  void ready() {
    uci.send("isready");
    // A fatal check inside a helper ends just the helper. The calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  }
  session::UciSession uci;
};

TEST_F(RobustSession, QuitEndsTheAdapterEvenWhenTheEngineIgnoresIt) {
  start(hosttest::fixturePath("ignore_quit"));
  ready();
  auto started = Clock::now();
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(QuitEngineWaitMs + 3000)) << "parlex did not end after quit";
  // The lower bound shows that the adapter gave the engine its waiting time; ending at once would
  // pass the check above. The 500 ms leave room for imprecise timing.
  EXPECT_GE(msSince(started), QuitEngineWaitMs - 500);
}

TEST_F(RobustSession, JunkFromTheGuiChangesNothing) {
  // The doubled backslash puts a literal \n into the script, separating two engine lines in one
  // reply; the last newline ends the script's own line. The second move of the thinking line,
  // g1f3, is the ponder move expected below.
  startScripted("on e2e4 => 9 20 30 400 e7e5 g1f3\\nmove e7e5\n");
  uci.send("uci\r");
  uci.collectUntil("uciok");
  ready();
  std::string junk;
  // Every byte value from 1 to 255 in one line. The newline is replaced by a space, since it would
  // split the junk into two lines.
  for (int i = 1; i < 256; ++i) junk += static_cast<char>(i == '\n' ? ' ' : i);
  // binary bytes, an overlong line, empty lines with and without CR
  uci.send(junk + "\n" + std::string(300000, 'x') + "\n\r\n\n" + std::string(1, '\0') + "isready\r");
  for (const char* line : {"setoption", "setoption name", "setoption name value", "setoption name Hash value",
                           "setoption name Hash value -99999999999999999999", "setoption name NoSuch value 3",
                           "setoption name InitTime value 99999999", "setoption name Help value now",
                           "position fen", "position fen x y z moves", "position moves e2e4",
                           "position startpos moves e7e5 e2e4 e2e4 zz 0000", "isready"})
    uci.send(line);
  ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  // A complete position line replaces whatever the odd ones above left behind, so the answer
  // depends on this one alone.
  uci.send("position startpos moves e2e4\r");
  uci.send("go wtime 60000 btime 60000\r");
  EXPECT_EQ(uci.waitForPrefix("bestmove", ReadyTimeoutMs),
            std::optional<std::string>("bestmove e7e5 ponder g1f3"));
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs));
}

TEST_F(RobustSession, JunkFromTheEngineLeavesOneLegalAnswer) {
  // Incomplete and impossible moves, an unclosed quote and numbers too large for 64 bits, each as
  // a separate engine line. The reply ends with a well-formed move of the wrong side.
  std::string junk =
      "move\\nmove zz\\nmove e7e8k\\nHint:\\nfeature\\nfeature ==1 myname=\\\"open\\n"
      "stat01: x -5 99999999999999999999 1\\n"
      "9 -99999999999999999999 99999999999999999999 99999999999999999999 e2e4\\n"
      "1. ... \\n99999999999 +5 0 0\\n" +
      std::string(100000, 'y') + "\\nmove g1f3";
  startScripted("every e2e4 => " + junk + "\n",
                "WhiteScore=true\nAddHintMove=true\nShowThinkingMove=true\nLogfile=true\n");
  ready();
  uci.send("position startpos moves e2e4");
  uci.send("go wtime 60000 btime 60000");
  // The result is not checked. The wait gives the junk time to pass through the adapter before the
  // isready, whether or not such a line turns up.
  uci.waitForPrefix("info depth 1000000");
  uci.send("isready");
  ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  // the white move g1f3 is no answer for black; stop gets the adapter's own
  uci.send("stop");
  std::optional<std::string> best = uci.waitForPrefix("bestmove", ReadyTimeoutMs);
  ASSERT_TRUE(best);
  // The adapter runs in another process here, so its record of the position is out of reach and
  // the test sets up its own board after e2e4.
  BoardModel board;
  board.setFen(StandardStartFen);
  BoardMove e4 = board.parseMove("e2e4");
  ASSERT_TRUE(board.playIfLegal(e4));
  BoardMove reply = board.parseMove(fieldOf(*best, 2));
  EXPECT_EQ(reply.status, MoveValid) << *best;
  // A second bestmove, for instance from a late engine line, would break this silence.
  EXPECT_TRUE(uci.silentFor(300));
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(ReadyTimeoutMs));
}

}  // namespace
