// Scripted xboard conversations with the real duskwing program on pipes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board.h"
#include "clock.h"
#include "engine_child.h"
#include "game_end.h"
#include "line_pattern.h"

namespace {

// Long enough for a short search under the sanitizers.
constexpr int MoveTimeoutMs = 20000;
// How long we listen for a line that must not come.
constexpr int SilenceMs = 700;

bool isMoveLine(const std::string& line) { return line.rfind("move ", 0) == 0; }

class Protocol : public ::testing::Test {
 protected:
  EngineChild engine;

  void SetUp() override {
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs)) << "no handshake";
  }

  // The next line starting with `prefix`; fails the test when none comes.
  std::string expect(const std::string& prefix, int timeoutMs = ReplyTimeoutMs) {
    auto line = engine.waitForPrefix(prefix, timeoutMs);
    EXPECT_TRUE(line.has_value()) << "no line starting with \"" << prefix << "\"";
    return line.value_or("");
  }

  // Sends a ping and returns every line that came before its pong.
  std::vector<std::string> syncLines(int number) {
    size_t mark = engine.transcript().size();
    engine.send("ping " + std::to_string(number));
    EXPECT_TRUE(engine.waitForPrefix("pong " + std::to_string(number), ReplyTimeoutMs));
    std::vector<std::string> lines = engine.linesSince(mark);
    if (!lines.empty()) lines.pop_back();
    return lines;
  }

  // Waits for the first thinking line: the engine is inside its search.
  void awaitThinking() {
    ASSERT_TRUE(engine.waitFor([](const std::string& l) { return isThinkingLine(l); }, MoveTimeoutMs))
        << "no thinking line";
  }

  // An analysis may print its first thinking lines before the engine has
  // read the commands sent behind the analyze; the tests look at the rest.
  static std::vector<std::string> withoutThinking(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return isThinkingLine(l); });
    return lines;
  }

  // True when some line satisfying `match` arrives within SilenceMs.
  bool comes(const std::function<bool(const std::string&)>& match) {
    return engine.waitFor(match, SilenceMs).has_value();
  }
};

TEST_F(Protocol, AnnouncesItsFeaturesInOrder) {
  const std::vector<std::string> expected = {
      "feature setboard=1",
      "feature analyze=1",
      "feature ping=1",
      "feature ics=1",
      "feature variants=\"normal\"",
      "feature myname=\"Duskwing C10_x64_QX\"",
      "feature egt=\"gaviota,syzygy\"",
      "feature smp=1 memory=1",
      "feature done=1",
  };
  const std::vector<std::string>& lines = engine.transcript();
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()),
            expected);
  bool banner = false;
  for (const std::string& line : lines) {
    banner |= line.rfind("Duskwing C10_x64_QX (", 0) == 0;
    // the engine reads tables in its own layout only
    EXPECT_EQ(line.find("Nalimov"), std::string::npos) << line;
  }
  EXPECT_TRUE(banner);
}

// What interfaces send without the engine asking (answers to features,
// commands of features it never announced) is never taken for a move: a
// tournament manager reads "Illegal move" as a claim against its last move.
TEST_F(Protocol, UnaskedCommandsGetTheirEffectOrAnError) {
  struct Case {
    const char* line;
    const char* reply;  // nullptr: no reply at all
  };
  const Case cases[] = {
      {"accepted ping", nullptr},
      {"rejected analyze", nullptr},
      {"rejected ics", nullptr},
      {"computer", nullptr},
      {"name Fairy-Max 5.0b", nullptr},
      {"rating 2100 2050", nullptr},
      {"random", nullptr},
      {"draw", nullptr},
      {"hint", nullptr},
      {"variant normal", nullptr},
      {"st 0.5", nullptr},
      {"level 0 0:05 0.05", nullptr},
      {"exit", nullptr},  // outside analyze mode
      {"option Hash=64", "Error (unknown command): option Hash=64"},
      {"memory 64", "Created space for 4194304 transposition table entries. "},
      {"cores 1", nullptr},
      {"egtpath gaviota /tb", "Gaviota tables: none found in /tb"},
      {"egtpath nalimov /tb", "Error (only gaviota and syzygy tables are supported): egtpath nalimov /tb"},
      {"nps 100000", "Error (unknown command): nps 100000"},
      {"bk", "Error (unknown command): bk"},
      {"pause", "Error (unknown command): pause"},
      {"resume", "Error (unknown command): resume"},
      {"playother", "Error (unknown command): playother"},
      {"variant suicide", "Error (unknown command): variant suicide"},
      {"lift e2", "Error (unknown command): lift e2"},
      {"put e4", "Error (unknown command): put e4"},
      {"hover e4", "Error (unknown command): hover e4"},
      {"highlight e4", "Error (unknown command): highlight e4"},
      {"include all", "Error (unknown command): include all"},
      {"exclude e2e4", "Error (unknown command): exclude e2e4"},
      {"setscore 30 10", "Error (unknown command): setscore 30 10"},
  };
  engine.send("new\nforce\ne2e4");
  int ping = 1;
  for (const Case& c : cases) {
    engine.send(c.line);
    std::vector<std::string> expected;
    if (c.reply != nullptr) expected.push_back(c.reply);
    EXPECT_EQ(syncLines(ping++), expected) << c.line;
  }
  // None of them changed the game: black is to move, and the engine
  // still runs and plays.
  engine.send("e7e5\nsd 2\ngo");
  std::string reply = expect("move ", MoveTimeoutMs);
  EXPECT_EQ(reply.size(), 9u) << reply;
  EXPECT_TRUE(reply[6] == '1' || reply[6] == '2' || reply[6] == '3') << reply;  // a white move
}

// exit means "leave analyze mode"; a late one, after the analysis ended,
// must not end the engine in the middle of its game.
TEST_F(Protocol, ExitOutsideAnalysisDoesNothing) {
  engine.send("new\nanalyze");
  awaitThinking();
  engine.send("exit");
  syncLines(1);
  engine.send("exit");
  engine.send("e2e4");  // force mode after the analysis: taken without a reply
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
  EXPECT_TRUE(engine.running());
  engine.send("sd 2\ngo");
  EXPECT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
  engine.send("quit");  // quit still ends it
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

// Every ping has its own pong, in order, after the commands before it
// (ping 0 too); a tournament manager that sends two waits for both.
TEST_F(Protocol, EveryPingHasItsPongInOrder) {
  engine.send("new\nforce\nbogus\ne2e4\nping 3\nundo\nundo\nping 0\nping 4\nping 4\nping 2");
  ASSERT_TRUE(engine.waitForPrefix("pong 2", ReplyTimeoutMs));
  std::vector<std::string> lines = engine.linesSince(engine.transcript().size() - 7);
  const std::vector<std::string> expected = {
      "Error (unknown command): bogus", "pong 3", "Cannot undo move", "pong 0", "pong 4", "pong 4", "pong 2"};
  EXPECT_EQ(lines, expected);
}

// A word that is a move in no notation is an unknown command, not an
// illegal move: a tournament manager reads "Illegal move" as a claim
// against its last move.
TEST_F(Protocol, UnknownWordsAreNoIllegalMoves) {
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"foo", "Error (unknown command): foo"},
      {"help", "Error (unknown command): help"},
      {"xyzzy 3", "Error (unknown command): xyzzy"},
      {"usermove e2e4", "Error (unknown command): usermove"},
      {"e2e5", "Illegal move: e2e5"},
      {"Nc6", "Illegal move: Nc6"},
      {"O-O", "Illegal move: O-O"},
      {"exd5 now", "Illegal move: exd5 now"},
  };
  engine.send("new\nforce");
  int ping = 1;
  for (const auto& c : cases) {
    engine.send(c.line);
    EXPECT_EQ(syncLines(ping++), std::vector<std::string>{c.reply}) << c.line;
  }
  engine.send("result 1-0");
  engine.send("foo");
  engine.send("e2e4");
  EXPECT_EQ(syncLines(ping++), (std::vector<std::string>{"Error (unknown command): foo",
                                                         "Illegal move: e2e4. No game in progress."}));
}

// nopost silences the thinking lines, post brings them back.
TEST_F(Protocol, NopostSilencesTheThinkingLines) {
  engine.send("new\nnopost\nanalyze");
  EXPECT_FALSE(comes(isThinkingLine));
  engine.send("post");
  awaitThinking();
  engine.send("exit");
}

TEST_F(Protocol, MovesAreCheckedAndQuotedWhole) {
  engine.send("new\nforce");
  engine.send("e2e5");
  engine.send("Nf3 extra words");
  engine.send("usermove e2e4");
  engine.send("e2e4");
  std::vector<std::string> lines = syncLines(1);
  // Nf3 is legal SAN (the words after it are ignored); then black is to move.
  EXPECT_EQ(lines, (std::vector<std::string>{"Illegal move: e2e5", "Error (unknown command): usermove",
                                             "Illegal move: e2e4"}));
  engine.send("e7e5");
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
  engine.send("result 1-0 {White wins}");
  engine.send("e2e4");
  EXPECT_EQ(syncLines(3), std::vector<std::string>{"Illegal move: e2e4. No game in progress."});
  engine.send("go");  // ignored after a result
  EXPECT_FALSE(comes(isMoveLine));
}

TEST_F(Protocol, UndoAndRemoveTakeBackWhatWasPlayed) {
  engine.send("new\nforce\ne2e4\ne7e5\ng1f3");
  engine.send("remove");  // takes back g1f3 and e7e5
  engine.send("e7e5");    // black to move again
  EXPECT_EQ(syncLines(1), std::vector<std::string>{});
  engine.send("undo\nundo\nundo");
  EXPECT_EQ(syncLines(2), (std::vector<std::string>{"Cannot undo move"}));
  engine.send("remove");
  EXPECT_EQ(syncLines(3), (std::vector<std::string>{"Cannot undo move", "Cannot undo move"}));
  engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  engine.send("undo");
  EXPECT_EQ(syncLines(4), (std::vector<std::string>{"Cannot undo move"}));
}

// white and black put a side on move without a move. A move made with the
// other side on move is not taken back: unmaking it would hand the mover's
// pieces to the side now on move. A second change puts things right again.
TEST_F(Protocol, SideChangeKeepsTakeBacksToTheirMovers) {
  engine.send("new\nforce\ne2e4\nwhite\nundo");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"Cannot undo move"});
  // The e-pawn still stands on e4 and is white's: white may push it on,
  // and that move, white's own, is taken back.
  engine.send("e4e5\nundo\ne4e5\ne7e6");
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
  engine.send("black\nwhite\nremove\nundo");
  EXPECT_EQ(syncLines(3), (std::vector<std::string>{"Cannot undo move"}));
  // Back at the pawn on e4 with white to move; the game plays on from there.
  engine.send("e4e5\nsd 2\ngo");
  std::string reply = expect("move ", MoveTimeoutMs);
  EXPECT_TRUE(reply.size() == 9 && (reply[6] == '7' || reply[6] == '8')) << reply;  // a black move
}

// Several kilobytes in one write: the input ring takes every line whole,
// and once the game record has no room left for a search, moves are refused.
TEST_F(Protocol, BurstFillsTheGameRecordWithoutLosingALine) {
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  const int room = MaxPly - SearchPlyReserve - 1;  // game moves the record takes
  std::string burst = "new\nforce";
  for (int i = 0; i <= room; ++i) burst += std::string("\n") + cycle[i % 4];
  engine.send(burst);
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"Illegal move: " + std::string(cycle[room % 4])});
  engine.send("go");  // no room for a search either: nothing is played
  EXPECT_FALSE(comes(isMoveLine));
  engine.send("undo");
  engine.send(cycle[(room - 1) % 4]);
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
}

TEST_F(Protocol, HashFallsBackToTheDefaultTable) {
  engine.send("hash 32");
  EXPECT_EQ(syncLines(1),
            std::vector<std::string>{"Created space for 2097152 transposition table entries. "});
  // A size that cannot be had is said in one line; the default table
  // comes without a word.
  engine.send("hash 8");
  EXPECT_EQ(syncLines(2),
            (std::vector<std::string>{"The transposition table size must be > 16777216 bytes"}));
  engine.send("hash -3");
  EXPECT_EQ(syncLines(3),
            (std::vector<std::string>{"The transposition table size must be > 16777216 bytes"}));
  engine.send("hash 100000000");
  EXPECT_EQ(syncLines(4), (std::vector<std::string>{"Not enough memory to make the transposition tables."}));
  engine.send("new\nsd 3\ngo");  // the engine still plays
  EXPECT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
}

// Malformed commands get their message or nothing; the engine goes on.
TEST_F(Protocol, OddInputNeverEndsTheEngine) {
  const std::vector<std::string> odd = {
      "level",
      "level a b c",
      "level -5 -3:-7 -2",
      "level 0 0:0 0",
      "time",
      "otim x",
      "time -100",
      "st -5",
      "sd -1",
      "sd 99999",
      "rating x y",
      "hash",
      "ping",
      "ics",
      "white",
      "black",
      "white",
      "undo",
      "remove",
      "result",
      "resign",
      "result",
      "go",
      "tbpath /nonexistent/dir",
      "setboard",
      "setboard x",
      "setboard 8/8/8/8/8/8/8/8/8/8/8 w",
      "setboard kkkkkkkk/8/8/8/8/8/8/KKKKKKKK w",
      "setboard 4k3/8/8/8/8/8/8/4K3 w KQkq e3",
      "e2e4e5",
      "e9e4",
      "a1a1",
      "Qxz9",
      "O-O-O-O",
      "null",
      std::string(600, 'x'),
      "\t\t  \r",
      std::string("\x01\x7f\xff"),
      "new",
      "analyze",
      ".",
      "undo",
      "exit",
      "new",
  };
  for (const std::string& line : odd) engine.send(line);
  syncLines(1);
  EXPECT_TRUE(engine.running());
  engine.send("sd 2\ngo");
  EXPECT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
}

TEST_F(Protocol, SetboardRefusesBrokenPositionsAndKeepsTheGame) {
  engine.send("new\nforce\ne2e4");
  const char* broken[] = {
      "setboard 8/8/8/8/8/8/8/8 w - -",                                   // no kings
      "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq -",  // too many squares
      "setboard 4k3/8/8/8/8/8/8/4K2P w - -",                              // a pawn on the first rank
      "setboard 4k3/8/8/8/8/8/8/R3K3 b - -",                              // legal: it stands
      "setboard 4k3/8/8/8/8/8/8/4R1K1 w - -",                             // black in check, white to move
  };
  std::vector<std::string> lines;
  for (const char* command : broken) engine.send(command);
  lines = syncLines(1);
  // The fourth is a legal position; every other one is refused.
  EXPECT_EQ(lines, std::vector<std::string>(4, "tellusererror Illegal position"));
  // The legal one stands: black to move, the king on e8 can step to d7.
  engine.send("e8d7");
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
}

TEST_F(Protocol, SetboardThenGoPlaysFromThePosition) {
  // White to move mates with Ra8; the engine finds it and reports the mate.
  engine.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  engine.send("sd 4\ngo");
  EXPECT_EQ(expect("move ", MoveTimeoutMs), "move a1a8");
  EXPECT_EQ(expect("1-0", MoveTimeoutMs), "1-0 {White Mates}");
  // The game is over: nothing is searched or played any more.
  engine.send("go");
  EXPECT_FALSE(comes(isMoveLine));
}

TEST_F(Protocol, StalematedEngineWaitsQuietlyForTheResult) {
  // Black to move has only moves of a pinned knight: no legal move.
  engine.send("setboard k7/1n1N4/1K6/3B4/8/8/8/8 b - - 0 1");
  engine.send("st 1\ngo");
  EXPECT_FALSE(comes([](const std::string&) { return true; }));
  engine.send("result 1/2-1/2 {Stalemate}");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{});
}

TEST_F(Protocol, OpponentsMatingMoveEndsTheGameWithoutAReply) {
  engine.send("setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");  // the engine plays black
  engine.send("a1a8");
  EXPECT_EQ(expect("1-0"), "1-0 {White Mates}");
  EXPECT_FALSE(comes(isMoveLine));
  engine.send("a8b8");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"Illegal move: a8b8. No game in progress."});
}

TEST_F(Protocol, MateInForceModePrintsNoResult) {
  engine.send("new\nforce\nf2f3\ne7e5\ng2g4\nd8h4");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{});
}

TEST_F(Protocol, EngineMatesAfterGo) {
  engine.send("new\nforce\nf2f3\ne7e5\ng2g4\nsd 3\ngo");
  EXPECT_EQ(expect("move ", MoveTimeoutMs), "move d8h4");
  EXPECT_EQ(expect("0-1", MoveTimeoutMs), "0-1 {Black Mates}");
}

// Black's king has one legal move each time (a8-a7-a8 ...); its fifth move
// puts the same position on the board for the third time.
const char* RepetitionSetup = "setboard k1B5/8/8/8/8/8/8/1R4K1 b - - 0 1";
const char* RepetitionReplies[] = {"g1h1", "h1g1", "g1h1", "h1g1"};

TEST_F(Protocol, EnginesMoveCompletingARepetitionDrawsTheGame) {
  engine.send(RepetitionSetup);
  engine.send("sd 3\ngo");
  for (const char* reply : RepetitionReplies) {
    ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
    engine.send(reply);
  }
  EXPECT_EQ(expect("move ", MoveTimeoutMs), "move a8a7");
  EXPECT_EQ(engine.readLine(ReplyTimeoutMs).value_or(""), "1/2-1/2 {Draw}");
  engine.send("h1g1");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"Illegal move: h1g1. No game in progress."});
}

TEST_F(Protocol, IcsModeGreetsWhispersAndOffersTheDraw) {
  engine.send("ics freechess.org");
  engine.send("new");
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"tellicsnoalias kibitz Hello from Duskwing C10_x64_QX"});
  engine.send("sd 9\ngo");
  // The search reaches depth 8, so it ends with a whisper of its line.
  std::string whisper = expect("tellics whisper", MoveTimeoutMs);
  EXPECT_TRUE(matchesPattern(whisper, "tellics whisper  9: @*")) << whisper;
  EXPECT_NE(whisper.back(), ' ');
  ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
  engine.send(RepetitionSetup);
  engine.send("sd 3\ngo");
  for (const char* reply : RepetitionReplies) {
    ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
    engine.send(reply);
  }
  EXPECT_EQ(expect("move ", MoveTimeoutMs), "move a8a7");
  EXPECT_EQ(engine.readLine(ReplyTimeoutMs).value_or(""), "offer draw ");
  EXPECT_EQ(engine.readLine(ReplyTimeoutMs).value_or(""), "move a8a7");
  engine.send("result 1/2-1/2 {Draw agreed}");
  EXPECT_EQ(syncLines(2), (std::vector<std::string>{"tellics gameend1", "tellics gameend2",
                                                    "tellics gameend3", "tellics gameend4"}));
  engine.send("ics -");  // never cleared
  engine.send("new");
  EXPECT_EQ(syncLines(3), std::vector<std::string>{"tellicsnoalias kibitz Hello from Duskwing C10_x64_QX"});
}

TEST_F(Protocol, ResignEndsTheGameForTheEngineSide) {
  engine.send("new\nresign");  // the engine plays black
  EXPECT_EQ(syncLines(1), std::vector<std::string>{"0-1 {White Resigns}"});
  engine.send("e2e4");
  EXPECT_EQ(syncLines(2), std::vector<std::string>{"Illegal move: e2e4. No game in progress."});
  engine.send("new\nwhite\nresign");  // white to move, engine black
  EXPECT_EQ(syncLines(3), std::vector<std::string>{"0-1 {White Resigns}"});
  engine.send("new\nblack\nresign");  // black to move, engine white
  EXPECT_EQ(syncLines(4), std::vector<std::string>{"1-0 {Black Resigns}"});
}

// The game ends with the resignation, and so does the thinking: a ponder
// or a fixed-depth search has no time budget to end it.
TEST_F(Protocol, ResignEndsThePonderOrTheSearch) {
  auto isPonderLine = [](const std::string& l) { return l.rfind("pondering ", 0) == 0; };
  struct Case {
    const char* setUp;
    std::function<bool(const std::string&)> thinking;
    const char* result;
  };
  const Case cases[] = {
      {"new\nhard\nst 1\ne2e4", isPonderLine, "0-1 {White Resigns}"},   // the engine plays black
      {"new\neasy\nsd 40\ngo", isThinkingLine, "1-0 {Black Resigns}"},  // white, thinking
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setUp);
    engine.send(c.setUp);
    ASSERT_TRUE(engine.waitFor(c.thinking, MoveTimeoutMs)) << "no thinking";
    engine.send("resign");
    EXPECT_EQ(expect(std::string(c.result, 4)), c.result);
    // The thinking ends at once: its closing blank line, not more thinking.
    EXPECT_EQ(engine.readLine(ReplyTimeoutMs).value_or("<nothing>"), "");
    EXPECT_FALSE(comes(isMoveLine));
  }
}

TEST_F(Protocol, MoveDuringTheEnginesSearchIsNotItsTurnAndStopsIt) {
  engine.send("new\nst 60\ngo");
  awaitThinking();
  engine.send("e2e4");
  EXPECT_EQ(expect("Illegal Move."), "Illegal Move. It is not your turn.");
  // The search's move is illegal now (black to move): nothing is played.
  EXPECT_FALSE(comes(isMoveLine));
}

// `new` while the engine thinks stops the search; its move, though legal in
// the new game's start position, is not the engine's to play there.
TEST_F(Protocol, NewGameDuringTheSearchGetsNoMoveFromIt) {
  engine.send("new\nst 60\ngo");
  awaitThinking();
  engine.send("new");
  EXPECT_FALSE(comes(isMoveLine));
  engine.send("st 1\ne2e4");
  EXPECT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs)) << "the new game is played";
}

TEST_F(Protocol, MoveNowAnswersAtOnce) {
  engine.send("new\nst 60\ngo");
  awaitThinking();
  auto start = std::chrono::steady_clock::now();
  engine.send("?");
  EXPECT_TRUE(engine.waitFor(isMoveLine, ReplyTimeoutMs));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(Protocol, FixedDepthStopsBeforeThatDepth) {
  engine.send("new\nsd 4\ngo");
  std::string found = expect("Found move: ", MoveTimeoutMs);
  EXPECT_TRUE(matchesPattern(found, "Found move: @ ?# fply: 3  searches: # ")) << found;
  EXPECT_EQ(engine.readLine(ReplyTimeoutMs).value_or(""), "EGTB      : TBProbes: 0 TBHits: 0 ");
  std::string time = engine.readLine(ReplyTimeoutMs).value_or("");
  EXPECT_TRUE(
      matchesPattern(time, "Time      : Time Alloc: 100000000000 Clock Ticks Used (in Thousands): # "))
      << time;
  EXPECT_TRUE(engine.waitFor(isMoveLine, ReplyTimeoutMs));
}

// The clock given in centiseconds is the engine's own: 40 moves in 5
// minutes with 20 s left give 625 ms. st 0 (a tournament manager's st
// for less than a second a move) sets no time per move: the engine plays
// on the clock, not a one-ply move. A nearly empty clock caps any level.
TEST_F(Protocol, ClockCommandsSetTheMovesBudget) {
  const struct {
    const char* commands;
    int allocation;
  } cases[] = {
      {"level 40 5 0\ntime 2000\notim 90000", 625},
      {"st 0\ntime 3000\notim 3000", 3000 * 10 / 8},
      {"st 1\ntime 2\notim 1000", 20 - ReplyReserveMs},
  };
  for (const auto& c : cases) {
    engine.send(std::string("new\n") + c.commands + "\ngo");
    std::string time = expect("Time      : ", MoveTimeoutMs);
    EXPECT_TRUE(matchesPattern(time, ("Time      : Time Alloc: " + std::to_string(c.allocation) +
                                      " Clock Ticks Used (in Thousands): # ")
                                         .c_str()))
        << c.commands << ": " << time;
    expect("move ");
  }
}

// st fixes the time of every move: a lost position (black is mated next
// move) gives the engine no more, whatever its clock says. A budget drawn
// from the clock (60 s left: 1875 ms) still grows there.
TEST_F(Protocol, FixedTimePerMoveHoldsInALostPosition) {
  auto allocation = [&](const std::string& timeControl) {
    engine.send("setboard 7k/8/5K2/8/8/8/8/R7 b - - 0 1\n" + timeControl + "\ngo");
    std::string time = expect("Time      : Time Alloc: ", MoveTimeoutMs);
    expect("move ");
    return std::atoll(time.c_str() + std::strlen("Time      : Time Alloc: "));
  };
  EXPECT_EQ(allocation("st 1"), 1000 - ReplyReserveMs);
  EXPECT_EQ(allocation("st 0.5"), 500 - ReplyReserveMs);
  EXPECT_GT(allocation("level 0 5 0\ntime 6000"), 1875);
}

TEST_F(Protocol, AnalysisThinksUntilLeftAndNeverMoves) {
  engine.send("new\nanalyze");
  awaitThinking();
  engine.send(".");
  std::string status = expect("stat01: ");
  EXPECT_TRUE(matchesPattern(status, "stat01: # # # # 20")) << status;
  engine.send("e2e4");  // analysis goes on with black to move
  engine.send(".");
  status = expect("stat01: ");
  EXPECT_TRUE(matchesPattern(status, "stat01: # # # # 20")) << status;
  engine.send("exit");  // leaves analysis into force mode
  for (const std::string& line : syncLines(1)) EXPECT_FALSE(isMoveLine(line)) << line;
  engine.send("e7e5");  // force mode: accepted, no thinking, no move
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
  EXPECT_FALSE(comes([](const std::string&) { return true; }));
}

// An analysis under sd ends at that depth and waits: it used to start over
// on every pass of the main loop and repeat its last thinking lines without
// end.
TEST_F(Protocol, DepthLimitedAnalysisFallsSilentAtItsDepth) {
  engine.send("new\nsd 9\nanalyze");
  awaitThinking();
  bool silent = false;
  for (int line = 0; line < 50 && !silent; ++line) silent = !comes([](const std::string&) { return true; });
  EXPECT_TRUE(silent) << "the analysis keeps printing";
  engine.send(".");
  std::string status = expect("stat01: ");
  EXPECT_TRUE(matchesPattern(status, "stat01: # # 9 # 20")) << status;
}

// easy turns pondering off, and ends a ponder under way: an engine whose
// GUI asks for no more thinking on the opponent's time stays idle.
TEST_F(Protocol, EasyEndsAPonderUnderWay) {
  auto isPonderLine = [](const std::string& l) { return l.rfind("pondering ", 0) == 0; };
  engine.send("new\nhard\nst 1\ne2e4");  // the engine plays black, then ponders
  ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
  ASSERT_TRUE(engine.waitFor(isPonderLine, MoveTimeoutMs)) << "no ponder";
  engine.send("easy");
  // the ponder's closing blank line, at once rather than after its last depth
  EXPECT_TRUE(engine.waitFor([](const std::string& l) { return l.empty(); }, ReplyTimeoutMs));
}

// A ponder or an analysis has no time budget of its own. go and analyze
// arriving during one must end it, or the engine would never play its move
// or print its analysis.
TEST_F(Protocol, GoAndAnalyzeEndAPonderOrAnAnalysis) {
  auto isPonderLine = [](const std::string& l) { return l.rfind("pondering ", 0) == 0; };
  struct Case {
    const char* setUp;  // the engine ends up pondering or analysing
    bool ponders;
    const char* command;
    std::function<bool(const std::string&)> answer;
  };
  const Case cases[] = {
      {"new\nhard\nst 1\ne2e4", true, "go", isMoveLine},
      {"new\nhard\nst 1\ne2e4", true, "analyze", isThinkingLine},
      {"new\neasy\nst 1\nanalyze", false, "go", isMoveLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setUp) + " then " + c.command);
    engine.send(c.setUp);
    if (c.ponders) {
      ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
      ASSERT_TRUE(engine.waitFor(isPonderLine, MoveTimeoutMs)) << "no ponder";
    } else {
      awaitThinking();
    }
    engine.send(c.command);
    EXPECT_TRUE(engine.waitFor(c.answer, MoveTimeoutMs));
    engine.send("force");
    syncLines(1);
  }
}

// How soon quit must end a searching engine: at once, not when the search
// would have ended (a minute, or never for an analysis). The bound leaves
// seconds for a loaded machine and the sanitizers, which slow the engine's
// exit (its tables are freed under their checks).
constexpr auto QuitWithin = std::chrono::seconds(4);

TEST_F(Protocol, QuitDuringAnalysisOnlyLeavesIt) {
  engine.send("new\nanalyze\nquit");
  EXPECT_EQ(withoutThinking(syncLines(1)), std::vector<std::string>{});
  EXPECT_TRUE(engine.running());
  auto start = std::chrono::steady_clock::now();
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, QuitWithin);
}

TEST_F(Protocol, QuitAfterTheGameEndedQuitsEvenInAnalyzeMode) {
  // A result ends the game under an analysis: nothing is analysed any
  // more, and quit ends the engine at once.
  engine.send("new\nanalyze\nresult 1-0 {White mates}");
  EXPECT_EQ(withoutThinking(syncLines(1)), std::vector<std::string>{});
  engine.send("exit");  // exit still only leaves the analysis
  EXPECT_EQ(syncLines(2), std::vector<std::string>{});
  EXPECT_TRUE(engine.running());
  engine.send("analyze\nquit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

TEST_F(Protocol, QuitEndsAThinkingEngineWithinASecond) {
  engine.send("new\nhard\nst 60\ngo");
  awaitThinking();
  auto start = std::chrono::steady_clock::now();
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, QuitWithin);
}

// A broken table file found by tbpath ends the engine with its message and
// exit code 1, as it does at start-up; the input reader, running by then,
// must not turn that end into an abort.
TEST_F(Protocol, BrokenTablebaseFileEndsTheEngineWithItsMessage) {
  const std::string dir = engine.workDir() + "/tables";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::ofstream(dir + "/kqk.nbw", std::ios::binary) << "short";
  engine.send("tbpath " + dir);
  EXPECT_EQ(expect("*** "), "*** " + dir + "/kqk.nbw corrupted");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 1);
}

TEST_F(Protocol, EndOfInputInLearnModeWritesTheLearnFile) {
  engine.send("learn");
  expect("Learning is on.");
  const std::string learnFile = engine.workDir() + "/dw-C10_x64_QX.bin";
  struct stat before {};
  ASSERT_EQ(stat(learnFile.c_str(), &before), 0);
  engine.closeInput();
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
  // The save writes a new file and renames it over the old one.
  struct stat after {};
  ASSERT_EQ(stat(learnFile.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
}

TEST_F(Protocol, GuiGoneAwayEndsTheEngineAsQuit) {
  engine.send("new\nst 60\ngo");
  awaitThinking();
  engine.closeOutput();
  engine.send(".");  // written into a closed pipe
  engine.send("ping 1");
  engine.closeInput();
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

TEST_F(Protocol, EndOfInputEndsTheEngineAsQuit) {
  engine.send("new\nst 60\ngo");
  engine.closeInput();
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

}  // namespace
