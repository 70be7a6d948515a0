// The engine's output lines turned into UCI lines for the GUI.
#include "host/reader_threads.h"
#include "translation_fixture.h"
#include "uci/uci_commands.h"

namespace {

class EngineOutput : public TranslationTest {
 protected:
  // The engine to move in the GUI's position, searching on its own move.
  void searchFrom(const std::string& positionLine, const std::string& goLine = "go wtime 60000 btime 60000") {
    position(positionLine);
    handleGo(goLine);
    engineCommands();
    guiLines();
  }
};

TEST_F(EngineOutput, ThinkingLinesBecomeInfoAndTheMoveBestmoveWithPonder) {
  searchFrom("position startpos");
  handleEngineLine("12 35 80 400 e2e4 e7e5 g1f3");
  handleEngineLine("move e2e4");
  EXPECT_EQ(guiLines(), (Lines{"info depth 12 score cp 35 time 800 nodes 400 nps 500 pv e2e4 e7e5 g1f3",
                               "bestmove e2e4 ponder e7e5"}));
  EXPECT_EQ(searchState, SearchIdle);
  EXPECT_TRUE(bestmoveSent);
  // the engine's move joined its game record
  EXPECT_EQ(engineMoveCount(), 1);
  // later thinking (the engine pondering by itself) is not shown
  handleEngineLine("13 30 90 500 e7e5 g1f3");
  EXPECT_EQ(guiLines(), Lines{});
}

TEST_F(EngineOutput, LineFormsAndTheirTranslation) {
  struct Case {
    const char* what;
    const char* position;
    void (*prepare)();
    Lines engineLines;
    Lines gui;
  } cases[] = {
      {"white's point of view with black to move",
       "position startpos moves e2e4",
       [] { adapterConfig.WhiteScore = true; },
       {"12 35 80 400 e7e5"},
       {"info depth 12 score cp -35 time 800 nodes 400 nps 500 pv e7e5"}},
      {"a mate from white's point of view with black mating",
       "position startpos moves e2e4",
       [] { adapterConfig.WhiteScore = true; },
       {"12 32754 80 400 e7e5", "13 -32764 90 500 e7e5"},
       {"info depth 12 score mate -6 time 800 nodes 400 nps 500 pv e7e5",
        "info depth 13 score mate 1 time 900 nodes 500 nps 555 pv e7e5"}},
      {"mates of the protocol's own form",
       "position startpos",
       [] {},
       {"12 100003 80 400 d2d4", "12 -100012 80 400 d2d4"},
       {"info depth 12 score mate 3 time 800 nodes 400 nps 500 pv d2d4",
        "info depth 12 score mate -12 time 800 nodes 400 nps 500 pv d2d4"}},
      {"a fail-high line",
       "position startpos",
       [] {},
       {"14 1 11 741452 e2e4 !!"},
       {"info depth 14 score cp 1 lowerbound time 110 nodes 741452 nps 6740472 pv e2e4"}},
      {"time zero",
       "position startpos",
       [] {},
       {"8 -20 0 400 d2d4"},
       {"info depth 8 score cp -20 time 0 nodes 400 pv d2d4"}},
      {"unreadable moves are skipped",
       "position startpos",
       [] {},
       {"9 5 10 100 e2e5 d2d4 zz d7d5"},
       {"info depth 9 score cp 5 time 100 nodes 100 nps 1000 pv d2d4 d7d5"}},
      {"a move other than the variation's gets no ponder move",
       "position startpos",
       [] {},
       {"9 5 10 100 d2d4 d7d5", "move c2c4"},
       {"info depth 9 score cp 5 time 100 nodes 100 nps 1000 pv d2d4 d7d5", "bestmove c2c4"}},
      {"a shorter variation keeps no ponder move of the one before",
       "position startpos",
       [] {},
       {"9 5 10 100 e2e4 e7e5", "10 8 20 200 d2d4", "move d2d4"},
       {"info depth 9 score cp 5 time 100 nodes 100 nps 1000 pv e2e4 e7e5",
        "info depth 10 score cp 8 time 200 nodes 200 nps 1000 pv d2d4", "bestmove d2d4"}},
      {"move numbers in a SAN line",
       "position startpos",
       [] {},
       {"9 5 10 100 1. e4 e5 2. Nf3", "move e4"},
       {"info depth 9 score cp 5 time 100 nodes 100 nps 1000 pv e2e4 e7e5 g1f3",
        "bestmove e2e4 ponder e7e5"}},
      {"a later line with move numbers",
       "position startpos",
       [] {},
       {"9 5 10 100 e2e4 e7e5", "10 8 20 200 1. d4 d5 2. c4", "move d2d4"},
       {"info depth 9 score cp 5 time 100 nodes 100 nps 1000 pv e2e4 e7e5",
        "info depth 10 score cp 8 time 200 nodes 200 nps 1000 pv d2d4 d7d5 c2c4",
        "bestmove d2d4 ponder d7d5"}},
      {"old move form", "position startpos moves e2e4", [] {}, {"1. ... e7e5"}, {"bestmove e7e5"}},
      {"status line",
       "position startpos",
       [] {},
       {"stat01: 150 45000 9 12 30 g1f3"},
       {"info time 1500 nodes 45000 nps 30000 depth 9 currmovenumber 18 currmove g1f3"}},
      {"illegal move: nothing for the GUI", "position startpos", [] {}, {"move e2e5"}, {}},
      {"engine statistics and book lines are ignored",
       "position startpos",
       [] {},
       {"Found move: e2e4", "Book: e2e4", "pondering e2e4 12 [ 6- 6]", "Illegal move: foo"},
       {}},
      {"draw claim after the move",
       "position startpos",
       [] {},
       {"move e2e4", "1/2-1/2 {Draw}"},
       {"bestmove e2e4", "info string 1/2-1/2 {Draw}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.prepare();
    searchFrom(c.position);
    for (const std::string& line : c.engineLines) handleEngineLine(line);
    EXPECT_EQ(guiLines(), c.gui);
  }
}

TEST_F(EngineOutput, DepthLimitOfTheGoStopsTheEngine) {
  searchFrom("position startpos", "go depth 6");
  handleEngineLine("6 10 10 100 e2e4");
  EXPECT_EQ(engineCommands(), Lines{});
  handleEngineLine("7 10 10 100 e2e4");
  handleEngineLine("7 12 20 200 e2e4");
  EXPECT_EQ(engineCommands(), (Lines{"?", "?"}));
}

// A node limit, with searchmoves or without, has the engine move once a
// line shows it passed; a go without one sets none.
TEST_F(EngineOutput, NodeLimitOfTheGoStopsTheEngineOnce) {
  for (const char* go : {"go nodes 1000", "go searchmoves e2e4 d2d4 nodes 1000"}) {
    SCOPED_TRACE(go);
    restart();
    searchFrom("position startpos", go);
    handleEngineLine("8 10 10 400 e2e4");
    EXPECT_EQ(engineCommands(), Lines{});
    handleEngineLine("stat01: 20 1200 9 10 20 d2d4");
    handleEngineLine("9 12 20 1500 d2d4");
    EXPECT_EQ(engineCommands(), Lines{"?"});
    handleEngineLine("move d2d4");
    searchFrom("position startpos moves d2d4 d7d5");
    handleEngineLine("12 12 20 999999 c2c4");
    EXPECT_EQ(engineCommands(), Lines{});
  }
}

TEST_F(EngineOutput, ResignationAndResultsEndTheEngineGame) {
  searchFrom("position startpos moves e2e4");
  handleEngineLine("resign");
  Lines gui = guiLines();
  ASSERT_EQ(gui.size(), 2u);
  EXPECT_EQ(gui[0], "info string resign");
  EXPECT_EQ(gui[1].rfind("bestmove ", 0), 0u);
  // black resigned
  EXPECT_EQ(engineCommands(), Lines{"result 1-0"});
  EXPECT_TRUE(engineGameOver);
  // a go that goes on with the same game is answered by the adapter at once
  position("position startpos moves e2e4 e7e5 g1f3");
  handleGo("go wtime 60000 btime 60000");
  EXPECT_EQ(guiLines().back().rfind("bestmove ", 0), 0u);
  EXPECT_EQ(engineCommands(), Lines{});

  restart();
  searchFrom("position startpos");
  handleEngineLine("0-1 {White resigns}");
  EXPECT_EQ(guiLines().front(), "info string 0-1 {White resigns}");
  EXPECT_EQ(engineCommands(), Lines{"result 0-1"});

  // a draw claim instead of a move: the go is answered all the same
  restart();
  searchFrom("position startpos");
  handleEngineLine("1/2-1/2 {Draw by repetition}");
  Lines draw = guiLines();
  ASSERT_EQ(draw.size(), 2u);
  EXPECT_EQ(draw[0], "info string 1/2-1/2 {Draw by repetition}");
  EXPECT_EQ(draw[1].rfind("bestmove ", 0), 0u);
  EXPECT_EQ(engineCommands(), Lines{});
}

TEST_F(EngineOutput, ALateResultLineDoesNotEndAnAnalysis) {
  // the engine mates with its move and the GUI goes straight to analysis;
  // the engine's result line comes only after the analysis began. Its game
  // ended with the mate all the same (it would take no undo and analyse
  // nothing in it), so the analysis gets a fresh one
  searchFrom("position startpos moves f2f3 e7e5 g2g4");
  handleEngineLine("move d8h4");
  guiLines();
  position("position startpos moves f2f3");
  handleGo("go infinite");
  EXPECT_EQ(engineCommands(), (Lines{"new", "post", "easy", "force", "f2f3", "analyze"}));
  handleEngineLine("0-1 {Black Mates}");
  EXPECT_EQ(guiLines(), Lines{"info string 0-1 {Black Mates}"});
  EXPECT_EQ(searchState, SearchAnalysing);
  EXPECT_EQ(engineCommands(), Lines{});
  // so the stop still ends the engine's analysis
  handleStop();
  EXPECT_EQ(engineCommands(), Lines{"exit"});
  EXPECT_EQ(guiLines().size(), 1u);
}

TEST_F(EngineOutput, AFinishedEngineGameIsNotAnalysedInPlace) {
  searchFrom("position startpos moves f2f3 e7e5 g2g4");
  handleEngineLine("move d8h4");
  handleEngineLine("0-1 {Black Mates}");
  guiLines();
  engineCommands();
  // stepping back, or going on, in it starts a new engine game
  for (const char* line : {"position startpos moves f2f3", "position startpos moves f2f3 e7e5"}) {
    SCOPED_TRACE(line);
    position(line);
    handleGo("go infinite");
    Lines commands = engineCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands.front(), "new");
    EXPECT_EQ(commands.back(), "analyze");
    handleStop();
    engineCommands();
    guiLines();
    handleEngineLine("0-1 {Black Mates}");  // the engine's game ends again before the next case
    guiLines();
    engineCommands();
  }
}

TEST_F(EngineOutput, TheAdaptersOwnChoiceIsLegalInTheGuiPosition) {
  // white is mated: no legal move at all
  position("position startpos moves f2f3 e7e5 g2g4 d8h4");
  emitBestMove();
  EXPECT_EQ(guiLines(), Lines{"bestmove 0000"});

  // the variation's first move when it is legal, else the second
  searchFrom("position startpos moves e2e4");
  handleEngineLine("10 0 10 100 e7e5 g1f3");
  guiLines();
  emitBestMove();
  EXPECT_EQ(guiLines(), Lines{"bestmove e7e5"});
  pvFirstMove = BoardMove();
  emitBestMove();
  EXPECT_EQ(guiLines().back().rfind("bestmove ", 0), 0u);
}

TEST_F(EngineOutput, StopWatchdogAnswersOnlyAStopTheEngineLeftUnanswered) {
  // the engine ignores "?": at the fourth tick the adapter answers and resets it
  searchFrom("position startpos moves e2e4");
  handleEngineLine("10 0 10 100 e7e5 g1f3");
  guiLines();
  handleStop();
  EXPECT_EQ(engineCommands(), Lines{"?"});
  for (int tick = 0; tick < 3; ++tick) runTickHandler();
  EXPECT_EQ(guiLines(), Lines{});
  runTickHandler();
  EXPECT_EQ(guiLines(), Lines{"bestmove e7e5"});
  EXPECT_EQ(engineCommands(), Lines{"new"});
  EXPECT_EQ(engineMoveCount(), 0);
  EXPECT_EQ(stopWatchdog, 0);

  // the engine's move lands after the ticker saw its last tick, before it acted
  restart();
  searchFrom("position startpos moves e2e4");
  handleStop();
  engineCommands();
  stopWatchdog = 1;
  handleEngineLine("move e7e5");
  overruleStalledSearch();
  EXPECT_EQ(guiLines(), Lines{"bestmove e7e5"});
  EXPECT_EQ(engineCommands(), Lines{});
  EXPECT_EQ(engineMoveCount(), 2);
}

TEST_F(EngineOutput, HintAndPonderingOnTheAnnouncedMove) {
  // the engine's line while it ponders may begin with its answer or with the
  // hint itself; either way the GUI's pondering position continues with g1f3
  for (const char* thinking : {"11 -15 20 200 g1f3 b8c6", "11 -15 20 200 e7e5 g1f3 b8c6"}) {
    for (bool addHint : {false, true}) {
      SCOPED_TRACE(std::string(thinking) + (addHint ? " with the hint" : ""));
      restart();
      adapterConfig.AddHintMove = addHint;
      searchFrom("position startpos");
      handleEngineLine("10 20 10 100 e2e4 e7e5");
      handleEngineLine("move e2e4");
      handleEngineLine("Hint: e7e5");
      EXPECT_TRUE(hintMatchesPonder);
      // the GUI ponders on e7e5 too; the engine thinks from the position after it
      position("position startpos moves e2e4 e7e5");
      handleGo("go ponder wtime 60000 btime 60000");
      guiLines();
      handleEngineLine(thinking);
      EXPECT_EQ(guiLines(),
                (Lines{addHint ? "info depth 11 score cp -15 time 200 nodes 200 nps 1000 pv e7e5 g1f3 b8c6"
                               : "info depth 11 score cp -15 time 200 nodes 200 nps 1000 pv g1f3 b8c6"}));
      EXPECT_EQ(searchState, SearchByItself);
    }
  }
}

TEST_F(EngineOutput, WhitesPointOfViewWhileAnalysingAndPondering) {
  // An analysis scores the engine's position; pondering scores the position
  // after the hint when the engine named one, else the engine's position.
  const char* const ponder = "go ponder wtime 60000 btime 60000";
  struct Case {
    const char* what;
    const char* position;
    const char* go;
    Lines engineLines;  // before the GUI's second go, when there is one
    const char* thenPosition;
    const char* thenGo;
    const char* thinking;
    const char* score;
    int state;
  } cases[] = {
      {"analysis, white to move",
       "position startpos",
       "go infinite",
       {},
       nullptr,
       nullptr,
       "12 35 80 400 e2e4",
       "cp 35",
       SearchAnalysing},
      {"analysis, black to move",
       "position startpos moves e2e4",
       "go infinite",
       {},
       nullptr,
       nullptr,
       "12 35 80 400 e7e5",
       "cp -35",
       SearchAnalysing},
      {"analysis after a hint",
       "position startpos",
       "go wtime 60000 btime 60000",
       {"move e2e4", "Hint: e7e5"},
       "position startpos moves e2e4 e7e5",
       "go infinite",
       "12 35 80 400 g1f3",
       "cp 35",
       SearchAnalysing},
      {"pondering on the hint after white's move",
       "position startpos",
       "go wtime 60000 btime 60000",
       {"move e2e4", "Hint: e7e5"},
       "position startpos moves e2e4 e7e5",
       ponder,
       "11 35 20 200 g1f3",
       "cp 35",
       SearchByItself},
      {"pondering on the hint after black's move",
       "position startpos moves e2e4",
       "go wtime 60000 btime 60000",
       {"move e7e5", "Hint: g1f3"},
       "position startpos moves e2e4 e7e5 g1f3",
       ponder,
       "11 35 20 200 b8c6",
       "cp -35",
       SearchByItself},
      {"pondering without a hint after white's move",
       "position startpos",
       "go wtime 60000 btime 60000",
       {"move e2e4"},
       "position startpos moves e2e4 e7e5",
       ponder,
       "11 35 20 200 g1f3",
       "cp -35",
       SearchByItself},
      {"pondering without a hint after black's move",
       "position startpos moves e2e4",
       "go wtime 60000 btime 60000",
       {"move e7e5"},
       "position startpos moves e2e4 e7e5 g1f3",
       ponder,
       "11 35 20 200 b8c6",
       "cp 35",
       SearchByItself},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    adapterConfig.WhiteScore = true;
    searchFrom(c.position, c.go);
    for (const std::string& line : c.engineLines) handleEngineLine(line);
    if (c.thenGo) {
      position(c.thenPosition);
      handleGo(c.thenGo);
    }
    guiLines();
    handleEngineLine(c.thinking);
    const Lines gui = guiLines();
    ASSERT_EQ(gui.size(), 1u);
    EXPECT_NE(gui[0].find(std::string(" score ") + c.score + " "), std::string::npos) << gui[0];
    EXPECT_EQ(searchState, c.state);
  }
}

TEST_F(EngineOutput, OnlyTheLastBestmovesPonderMoveMatchesAHint) {
  searchFrom("position startpos");
  handleEngineLine("10 20 10 100 g1f3 g8f6");
  handleEngineLine("move g1f3");
  EXPECT_EQ(guiLines(), (Lines{"info depth 10 score cp 20 time 100 nodes 100 nps 1000 pv g1f3 g8f6",
                               "bestmove g1f3 ponder g8f6"}));
  // the next bestmove has no ponder move, so the GUI ponders on a guess of its own
  searchFrom("position startpos moves g1f3 b8c6");
  handleEngineLine("move f3g1");
  EXPECT_EQ(guiLines(), Lines{"bestmove f3g1"});
  handleEngineLine("Hint: g8f6");
  EXPECT_FALSE(hintMatchesPonder);
  position("position startpos moves g1f3 b8c6 f3g1 a7a6");
  handleGo("go ponder wtime 60000 btime 60000");
  guiLines();
  // the engine ponders on its hint: its line does not fit the GUI's position
  handleEngineLine("11 5 20 200 b1c3 f6e4");
  EXPECT_EQ(guiLines(), Lines{"info depth 11 score cp 5 time 200 nodes 200 nps 1000"});

  // a move line clears the hint, and with it the match
  restart();
  searchFrom("position startpos");
  handleEngineLine("10 20 10 100 e2e4 e7e5");
  handleEngineLine("move e2e4");
  handleEngineLine("Hint: e7e5");
  EXPECT_TRUE(hintMatchesPonder);
  handleEngineLine("move g1f3");  // a stray move for nobody
  EXPECT_FALSE(hintMatchesPonder);
}

}  // namespace
