// The GUI's position and go reaching the engine as xboard commands.
#include <chrono>
#include <thread>

#include "translation_fixture.h"
#include "uci/uci_commands.h"

namespace {

std::string repeated(const std::string& words, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += " " + words;
  return text;
}

struct GoCase {
  const char* what;
  std::string position;
  const char* go;
  void (*prepare)();
  Lines expected;
};

void nothing() {}

class GoTranslation : public TranslationTest {
 protected:
  // The engine's commands for a second go after 1. e4 e5 2. Nf3, the first
  // go having given 1. e4 to the engine, which answered e5.
  Lines secondGoCommands(const char* first, const char* second) {
    restart();
    position("position startpos moves e2e4");
    handleGo(first);
    engineCommands();
    handleEngineLine("move e7e5");
    position("position startpos moves e2e4 e7e5 g1f3");
    handleGo(second);
    return engineCommands();
  }
};

TEST_F(GoTranslation, FreshGamesGetTheirLevelClockAndMoves) {
  const GoCase cases[] = {
      {"five minutes, two moves to transfer",
       "position startpos moves e2e4 e7e5",
       "go wtime 300000 btime 300000",
       nothing,
       {"new", "post", "easy", "level 0 5 0", "force", "e2e4", "e7e5", "black", "time 30000", "otim 30000",
        "white", "go"}},
      {"moves as SAN",
       "position startpos moves e2e4 e7e5",
       "go wtime 300000 btime 300000",
       [] { engineUsesSan = true; },
       {"new", "post", "easy", "level 0 5 0", "force", "e4", "e5", "black", "time 30000", "otim 30000",
        "white", "go"}},
      {"one move: the engine answers it",
       "position startpos moves e2e4",
       "go wtime 300000 btime 300000",
       nothing,
       {"new", "post", "easy", "level 0 5 0", "time 30000", "otim 30000", "e2e4"}},
      {"minute and increment",
       "position startpos",
       "go wtime 45000 btime 50000 winc 2000 binc 2000",
       nothing,
       {"new", "post", "easy", "level 0 1 2", "black", "time 4500", "otim 5000", "white", "go"}},
      // the level takes the increment of the side to move
      {"white's increment for white",
       "position startpos",
       "go wtime 45000 btime 50000 winc 2000 binc 7000",
       nothing,
       {"new", "post", "easy", "level 0 1 2", "black", "time 4500", "otim 5000", "white", "go"}},
      {"black's increment for black",
       "position startpos moves e2e4",
       "go wtime 50000 btime 45000 winc 7000 binc 2000",
       nothing,
       {"new", "post", "easy", "level 0 1 2", "time 4500", "otim 5000", "e2e4"}},
      {"seconds below a minute",
       "position startpos",
       "go wtime 20000 btime 20000",
       nothing,
       {"new", "post", "easy", "level 0 0:20 0", "black", "time 2000", "otim 2000", "white", "go"}},
      {"movestogo after 60 plies",
       "position startpos moves" + repeated("g1f3 g8f6 f3g1 f6g8", 15),
       "go wtime 300000 btime 300000 movestogo 10",
       [] { adapterConfig.LevelExtend = LevelStrict; },
       {}},
      {"move time",
       "position startpos",
       "go movetime 5000",
       nothing,
       {"new", "post", "easy", "level 0 1440 0", "black", "st 5", "white", "go"}},
      {"depth",
       "position startpos",
       "go depth 5",
       nothing,
       {"new", "post", "easy", "level 0 1440 0", "black", "sd 5", "white", "go"}},
      {"analysis without analyze mode",
       "position startpos",
       "go infinite",
       [] { adapterConfig.Analyze = false; },
       {"new", "post", "easy", "level 1 1440 0", "black", "time 864000", "otim 864000", "white", "go"}},
      {"analysis",
       "position startpos moves d2d4",
       "go infinite",
       nothing,
       {"new", "post", "easy", "force", "d2d4", "analyze"}},
      {"set-up position, black to move",
       "position fen 8/8/8/8/8/8/8/K6k b - -",
       "go wtime 60000 btime 60000",
       nothing,
       {"new", "post", "easy", "force", "setboard 8/8/8/8/8/8/8/K6k b - - 0 1", "level 0 1 0", "white",
        "time 6000", "otim 6000", "black", "go"}},
      {"set-up position in edit mode",
       "position fen 4k3/8/8/8/8/8/8/4K2R w K -",
       "go wtime 60000 btime 60000",
       [] { adapterConfig.Edit = EditEdit; },
       {"new", "post", "easy", "force", "new",         "edit",  "#",         "Ke1",       "Rh1",   "c",
        "Ke8", "c",    "c",    ".",     "level 0 1 0", "black", "time 6000", "otim 6000", "white", "go"}},
      {"computer opponent, no pondering",
       "position startpos",
       "go wtime 60000 btime 60000",
       [] {
         adapterConfig.Computer = true;
         adapterConfig.Ponder = false;
       },
       {"new", "post", "easy", "computer", "level 0 1 0", "black", "time 6000", "otim 6000", "white", "go"}},
  };
  for (const GoCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.prepare();
    position(c.position);
    handleGo(c.go);
    Lines commands = engineCommands();
    if (std::string(c.what) == "movestogo after 60 plies") {
      // 10 + 60 / 2 moves, the same under Strict (30 moves played)
      ASSERT_GE(commands.size(), 4u);
      EXPECT_EQ(commands[3], "level 40 5 0");
      EXPECT_EQ(commands[4], "force");
      EXPECT_EQ(commands.size(), 4u + 1 + 60 + 5);
    } else {
      EXPECT_EQ(commands, c.expected);
    }
    EXPECT_EQ(guiLines(), Lines{});
  }
}

TEST_F(GoTranslation, LaterGoesSendOnlyWhatChanged) {
  position("position startpos moves e2e4 e7e5");
  handleGo("go wtime 300000 btime 300000 depth 5");
  engineCommands();
  handleEngineLine("move g1f3");
  EXPECT_EQ(guiLines(), Lines{"bestmove g1f3"});

  // two more moves than the engine has: forced, and the depth limit lifted
  // before the level comes again
  position("position startpos moves e2e4 e7e5 g1f3 b8c6 d2d4 e5d4");
  handleGo("go wtime 295000 btime 298000");
  EXPECT_EQ(engineCommands(), (Lines{"sd 99", "level 0 5 0", "force", "b8c6", "d2d4", "e5d4", "time 29500",
                                     "otim 29800", "white", "go"}));
  handleEngineLine("move f3d4");

  // one more move: the clock before it, no force, no new level
  position("position startpos moves e2e4 e7e5 g1f3 b8c6 d2d4 e5d4 f3d4 g8f6");
  handleGo("go wtime 290000 btime 296000");
  EXPECT_EQ(engineCommands(), (Lines{"time 29000", "otim 29600", "g8f6"}));
  handleEngineLine("move b1c3");

  // a different game: the engine starts afresh
  position("position startpos moves d2d4");
  handleGo("go wtime 290000 btime 296000");
  Lines commands = engineCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], "new");
  EXPECT_EQ(commands.back(), "d2d4");
}

TEST_F(GoTranslation, ClockGoesAfterDepthOrMoveTimeGoesAnnounceTheLevelAgain) {
  // sd and st replace the engine's time control: without the level again
  // the engine would think on without a clock and lose on time
  struct Case {
    const char* first;
    const char* second;
    Lines expected;
  } cases[] = {
      {"go depth 4",
       "go wtime 60000 btime 60000",
       {"sd 99", "level 0 1 0", "time 6000", "otim 6000", "g1f3"}},
      {"go depth 4 wtime 60000 btime 60000",
       "go wtime 60000 btime 60000",
       {"sd 99", "level 0 1 0", "time 6000", "otim 6000", "g1f3"}},
      {"go movetime 2000", "go wtime 5000 btime 5000", {"level 0 0:05 0", "time 500", "otim 500", "g1f3"}},
      {"go movetime 2000", "go movetime 3000", {"st 3", "g1f3"}},
      {"go depth 4", "go depth 6", {"sd 6", "g1f3"}},
      {"go wtime 60000 btime 60000", "go wtime 60000 btime 60000", {"time 6000", "otim 6000", "g1f3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ", then " + c.second);
    EXPECT_EQ(secondGoCommands(c.first, c.second), c.expected);
  }
}

TEST_F(GoTranslation, AnalysisAfterADepthGoLiftsTheDepthLimit) {
  // the engine's sd bounds its analysis too: left standing, the analysis
  // would stop at the old depth while the GUI waits for lines until stop.
  // Any sd, sd 99 too, replaces the engine's clock: the game going on after
  // the analysis has the limit lifted and the level announced again, or the
  // engine thinks without a clock and loses on time
  const Lines lifted = {"sd 99", "level 0 1 0", "b8c6", "black", "time 6000", "otim 6000", "white", "go"};
  struct Case {
    const char* first;
    const char* second;
    Lines expected;
    Lines afterwards;
  } cases[] = {
      {"go depth 4", "go infinite", {"force", "g1f3", "sd 99", "analyze"}, lifted},
      {"go wtime 60000 btime 60000", "go infinite depth 6", {"force", "g1f3", "sd 6", "analyze"}, lifted},
      {"go wtime 60000 btime 60000",
       "go infinite",
       {"force", "g1f3", "analyze"},
       {"level 0 1 0", "b8c6", "black", "time 6000", "otim 6000", "white", "go"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + ", then " + c.second);
    EXPECT_EQ(secondGoCommands(c.first, c.second), c.expected);
    handleStop();
    engineCommands();
    position("position startpos moves e2e4 e7e5 g1f3 b8c6");
    handleGo("go wtime 60000 btime 60000");
    EXPECT_EQ(engineCommands(), c.afterwards);
  }
}

TEST_F(GoTranslation, AGameAfterAnAnalysisGetsItsLevel) {
  // the analysis clock agrees with any GUI clock, so without the level the
  // engine keeps an older game's control: here a 30 s increment in a game
  // without one, which loses on time
  position("position startpos moves d2d4");
  handleGo("go wtime 600000 btime 600000 winc 30000 binc 30000");
  handleEngineLine("move d7d5");
  struct Case {
    const char* what;
    bool analyze;
    std::string next;
    Lines expected;
  } cases[] = {
      {"an engine that analyses",
       true,
       "position startpos moves e2e4 e7e5",
       {"level 0 1 0", "e7e5", "black", "time 6000", "otim 6000", "white", "go"}},
      // the stopped search answers with its move, which the game then follows
      {"an engine that searches the analysis level",
       false,
       "position startpos moves e2e4 e7e6 d2d4",
       {"level 0 1 0", "time 6000", "otim 6000", "d2d4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    adapterConfig.Analyze = c.analyze;
    position("position startpos moves e2e4");
    handleGo("go infinite");
    handleStop();
    if (!c.analyze) handleEngineLine("move e7e6");
    engineCommands();
    position(c.next);
    handleGo("go wtime 60000 btime 60000");
    EXPECT_EQ(engineCommands(), c.expected);
  }
}

TEST_F(GoTranslation, AnEngineInForceModeIsSetGoingForTheOneNewMove) {
  // one move beyond what the engine has is normally answered by the engine
  // itself, but not after a set-up or an analysis: there the engine only
  // takes the move, and without a go the GUI would wait for ever
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -";
  struct Case {
    const char* what;
    void (*prepare)();
    std::string position;
    Lines expected;
  } cases[] = {
      {"a set-up position with its counters",
       nothing,
       "position fen " + fen + " 4 3 moves f1c4",
       {"new", "post", "easy", "force", "setboard " + fen + " 4 3", "level 0 1 0", "f1c4", "time 6000",
        "otim 6000", "black", "go"}},
      {"the start position with other counters",
       nothing,
       "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 6 4 moves e2e4",
       {"new", "post", "easy", "force", "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 6 4",
        "level 0 1 0", "e2e4", "time 6000", "otim 6000", "black", "go"}},
      {"a set-up position and its first move",
       nothing,
       "position fen " + fen + " moves f1c4",
       {"new", "post", "easy", "force", "setboard " + fen + " 0 1", "level 0 1 0", "f1c4", "time 6000",
        "otim 6000", "black", "go"}},
      {"a move after an analysis",
       [] {
         handlePosition("position startpos moves e2e4");
         handleGo("go infinite");
         handleStop();
       },
       "position startpos moves e2e4 e7e5",
       {"level 0 1 0", "e7e5", "black", "time 6000", "otim 6000", "white", "go"}},
      {"the engine's own move answered",
       [] {
         handlePosition("position startpos moves e2e4");
         handleGo("go wtime 60000 btime 60000");
         handleEngineLine("move e7e5");
       },
       "position startpos moves e2e4 e7e5 g1f3",
       {"time 6000", "otim 6000", "g1f3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    c.prepare();
    engineCommands();
    position(c.position);
    handleGo("go wtime 60000 btime 60000");
    EXPECT_EQ(engineCommands(), c.expected);
  }
}

TEST_F(GoTranslation, TheEngineTakingWhiteKeepsItsEnPassantCapture) {
  // "black" before "white" would put black on move for a moment, and the
  // engine forgets the en-passant square; here exd6 is the only answer to
  // the check, so the engine would find no move at all
  const std::string fen = "5r1k/3p4/1nn5/4P3/4K3/r7/8/R7 w - -";
  position("position fen " + fen + " moves a1a2 d7d5");
  handleGo("go wtime 5000 btime 5000");
  EXPECT_EQ(engineCommands(),
            (Lines{"new", "post", "easy", "force", "setboard " + fen + " 0 1", "level 0 0:05 0", "force",
                   "a1a2", "d7d5", "time 500", "otim 500", "white", "go"}));
  // without an en-passant square the side change stays
  restart();
  position("position fen " + fen + " moves a1a2 h8g8");
  handleGo("go wtime 5000 btime 5000");
  Lines commands = engineCommands();
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(Lines(commands.end() - 5, commands.end()),
            (Lines{"black", "time 500", "otim 500", "white", "go"}));
}

TEST_F(GoTranslation, AnalysisStepsBackWithUndoOrStartsAfresh) {
  position("position startpos moves e2e4 e7e5 g1f3");
  handleGo("go infinite");
  engineCommands();
  position("position startpos moves e2e4");
  handleGo("go infinite");
  EXPECT_EQ(engineCommands(), (Lines{"force", "undo", "undo", "analyze"}));
  // forward again by one move: forced all the same
  position("position startpos moves e2e4 c7c5");
  handleGo("go infinite");
  EXPECT_EQ(engineCommands(), (Lines{"force", "c7c5", "analyze"}));

  adapterConfig.UseUndo = false;
  position("position startpos moves e2e4");
  handleGo("go infinite");
  EXPECT_EQ(engineCommands(), (Lines{"new", "post", "easy", "force", "e2e4", "analyze"}));
}

TEST_F(GoTranslation, FailsafeRestartsTheGameWhenTheControlChanges) {
  const Lines freshGame = {"new",  "post", "easy",       "level 40 10 0", "force", "e2e4",
                           "e7e5", "g1f3", "time 60000", "otim 29000",    "black", "go"};
  for (int mode : {LevelProgressive, LevelFailsafe}) {
    SCOPED_TRACE(mode);
    restart();
    adapterConfig.LevelExtend = mode;
    position("position startpos moves e2e4");
    handleGo("go wtime 300000 btime 300000 movestogo 40");
    EXPECT_EQ(engineCommands(),
              (Lines{"new", "post", "easy", "level 40 5 0", "time 30000", "otim 30000", "e2e4"}));
    handleEngineLine("move e7e5");
    // the GUI now shows ten minutes where the engine expects five
    position("position startpos moves e2e4 e7e5 g1f3");
    handleGo("go wtime 290000 btime 600000 movestogo 39");
    if (mode == LevelFailsafe) EXPECT_EQ(engineCommands(), freshGame);
    else EXPECT_EQ(engineCommands(), (Lines{"level 39 5 0", "time 60000", "otim 29000", "g1f3"}));
  }
}

TEST_F(GoTranslation, AMoveTimeRunsOutWithMoveNow) {
  // st counts whole seconds, so go movetime 200 gives the engine st 1: the
  // adapter tells it to move when the GUI's time is up, unless its move or
  // the GUI's stop came first
  position("position startpos moves e2e4");
  handleGo("go movetime 200");
  Lines commands = engineCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "e2e4");
  Lines later;
  for (int waited = 0; later.empty() && waited < 5000; waited += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    later = engineCommands();
  }
  EXPECT_EQ(later, Lines{"?"});

  struct Case {
    const char* what;
    void (*before)();
    Lines expected;
  } cases[] = {
      {"the engine moved in time", [] { handleEngineLine("move e7e5"); }, {}},
      {"the GUI stopped the search", [] { handleStop(); }, {"?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    position("position startpos moves e2e4");
    handleGo("go movetime 200");
    engineCommands();
    c.before();
    // well past the move time: nothing more comes
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(engineCommands(), c.expected);
  }
}

TEST_F(GoTranslation, PonderOnlySetsTheEngineThinkingUntilPonderhit) {
  position("position startpos moves e2e4 e7e5");
  handleGo("go wtime 300000 btime 300000");
  engineCommands();
  handleEngineLine("12 35 80 400 g1f3 b8c6");
  handleEngineLine("move g1f3");
  EXPECT_EQ(guiLines().back(), "bestmove g1f3 ponder b8c6");

  position("position startpos moves e2e4 e7e5 g1f3 b8c6");
  // the engine thinks on the GUI's time only now, in the game it has
  handleGo("go ponder wtime 290000 btime 280000 movestogo 20 depth 9");
  EXPECT_EQ(engineCommands(), Lines{"hard"});
  EXPECT_EQ(guiLines(), Lines{});
  handlePonderhit();
  Lines commands = engineCommands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[0], "easy");
  EXPECT_EQ(commands[1], "time 29000");
  EXPECT_EQ(commands[2].rfind("otim 2", 0), 0u);  // the opponent's clock ran meanwhile
  EXPECT_LE(std::atoi(commands[2].c_str() + 5), 28000);
  EXPECT_EQ(commands[3], "sd 9");
  EXPECT_EQ(commands[4], "b8c6");

  // a stop ends the thinking on the GUI's time as well
  handleEngineLine("move f1b5");
  position("position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6");
  handleGo("go ponder wtime 280000 btime 270000");
  EXPECT_EQ(engineCommands(), Lines{"hard"});
  handleStop();
  EXPECT_EQ(engineCommands(), Lines{"easy"});
}

TEST_F(GoTranslation, PonderhitKeepsTheMoveTimeOfThePonderingGo) {
  // a GUI playing at a fixed time per move ponders with that move time;
  // dropped at the ponderhit, the engine thought on the level of a game
  // without a clock
  position("position startpos moves e2e4");
  handleGo("go movetime 2000");
  handleEngineLine("move e7e5");
  engineCommands();
  position("position startpos moves e2e4 e7e5 g1f3");
  handleGo("go ponder movetime 2000");
  handlePonderhit();
  EXPECT_EQ(engineCommands(), (Lines{"hard", "easy", "st 2", "g1f3"}));
}

TEST_F(GoTranslation, SearchmovesGoesOutAsAGoThatEndsByItsLimit) {
  // the engine cannot be held to the moves, but the go must end as asked
  const struct {
    const char* go;
    Lines commands;
  } cases[] = {
      {"go searchmoves e2e4 d2d4 wtime 1000",
       {"new", "post", "easy", "level 0 0:01 0", "black", "time 100", "white", "go"}},
      {"go searchmoves e2e4 depth 7",
       {"new", "post", "easy", "level 0 1440 0", "black", "sd 7", "white", "go"}},
      {"go movetime 3000 searchmoves g1f3",
       {"new", "post", "easy", "level 0 1440 0", "black", "st 3", "white", "go"}},
      {"go searchmoves e2e4 infinite", {"new", "post", "easy", "analyze"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.go);
    restart();
    position("position startpos");
    handleGo(c.go);
    EXPECT_EQ(engineCommands(), c.commands);
    EXPECT_EQ(guiLines(), Lines{});
  }
}

class PositionCommand : public TranslationTest {};

TEST_F(PositionCommand, KeepsTheLegalMovesAndReadsFenFields) {
  struct Case {
    const char* line;
    int moves;
    const char* fen;
  } cases[] = {
      {"position startpos moves e2e4 e2e5 e7e5 g1f3", 3,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position fen 4k3/8/8/8/3pP3/8/8/4K2R b K e3 moves d4e3", 1, "4k3/8/8/8/3pP3/8/8/4K2R b K e3 0 1"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4", 1,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"position fen 8/8/8/8/8/8/8/K6k b moves a1a2", 0, "8/8/8/8/8/8/8/K6k b - - 0 1"},
      {"position fen 8/8/8/8/8/8/8/K6k", 0, "8/8/8/8/8/8/8/K6k w - - 0 1"},
      {"position moves e2e4", 0, "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"position startpos moves", 0, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      // the counters reach the start position, only as numbers
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 1 2 moves h7h5", 1,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 1 2"},
      {"position fen 4k3/8/8/8/8/8/8/R3K3 w - - 57 90", 0, "4k3/8/8/8/8/8/8/R3K3 w - - 57 90"},
      {"position fen 4k3/8/8/8/3pP3/8/8/4K2R b K e3 3 41 moves d4e3", 1,
       "4k3/8/8/8/3pP3/8/8/4K2R b K e3 3 41"},
      {"position fen 4k3/8/8/8/8/8/8/R3K3 w - - moves a1a2", 1, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"},
      {"position fen 4k3/8/8/8/8/8/8/R3K3 w - - 12 moves a1a2", 1, "4k3/8/8/8/8/8/8/R3K3 w - - 12 1"},
      // the null move is no move, not a castling
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - moves 0000", 0, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    position(c.line);
    EXPECT_EQ(guiMoveCount(), c.moves);
    EXPECT_EQ(positionStart.toFen(), c.fen);
  }
  position("position startpos moves e2e4 e2e5 e7e5 g1f3");
  EXPECT_EQ(formatCoord(positionMoves[1]), "e7e5");
  EXPECT_EQ(guiSideToMove(), 1);
}

TEST(SetupCommands, EditModesDescribeTheBoardPieceByPiece) {
  resetNegotiatedFeatures();
  EXPECT_EQ(buildSetupCommands(EditSetboard, "8/8/8/8/8/8/8/K6k b - - 0 1"),
            "setboard 8/8/8/8/8/8/8/K6k b - - 0 1\n");

  engineWantsUsermove = true;
  EXPECT_EQ(buildSetupCommands(EditEdit, "4k3/8/8/8/8/8/8/4K2R b K - 0 1"),
            "new\nforce\nusermove a2a3\nedit\n#\nKe1\nRh1\nc\nKe8\nc\n.\n");
  engineWantsUsermove = false;
  engineUsesSan = true;
  EXPECT_EQ(buildSetupCommands(EditEdit, "4k3/8/8/8/8/8/8/4K2R b K - 0 1"),
            "new\nforce\na3\nedit\n#\nKe1\nRh1\nc\nKe8\nc\n.\n");
  engineUsesSan = false;

  // white to move: one more colour switch before the end
  EXPECT_EQ(buildSetupCommands(EditEdit, "4k3/4p3/8/8/8/8/8/4K3 w - - 0 1"),
            "new\nedit\n#\nKe1\nc\nPe7\nKe8\nc\nc\n.\n");
}

TEST(SetupCommands, CbEditAddsCastlingRightsAndEnPassant) {
  resetNegotiatedFeatures();
  std::string text = buildSetupCommands(EditCbEdit, "4k3/8/8/8/3pP3/8/8/4K2R b K e3 0 1");
  EXPECT_EQ(text,
            "new\nforce\na2a3\nedit\n#\nKe1\nRh1\nPe4\nc\nPd4\nKe8\nc\n+w00\n-w000\n-b00\n-b000\nep e3\n.\n");
}

}  // namespace
