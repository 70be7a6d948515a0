// The whole engine at play: pondering on the opponent's time, and duskwing
// against itself in two processes, refereed on the driver's own board.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "engine_child.h"
#include "engine_setup.h"
#include "game_end.h"
#include "line_pattern.h"
#include "moves.h"
#include "validate.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int MoveTimeoutMs = 20000;
// The referee reads the clock in wall time, which also counts the moments a
// loaded test machine leaves the engine unscheduled (on two busy cores
// under the sanitizers, a second and more); like a tournament manager it
// lets a clock run this far below zero before it calls the flag. An engine
// that ignores its clock overruns a 10 s game by far more.
constexpr int TimeMarginMs = 2000;
// The answer from the ponder comes at once; an engine that went on
// pondering, or searched afresh, would take far longer. The bound leaves
// seconds for a loaded sanitizer build.
constexpr int PonderAnswerWithinMs = 4000;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool isMoveLine(const std::string& line) { return line.rfind("move ", 0) == 0; }

void handshake(EngineChild& engine) {
  engine.send("xboard");
  engine.send("protover 2");
  ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs));
}

// With hard, the engine ponders after its move; the opponent's move stops
// the ponder and the answer comes from what the ponder stored: with the
// depth limit already reached there, the root search has nothing left to do.
TEST(Pondering, OpponentsMoveIsAnsweredFromThePonder) {
  EngineChild engine;
  handshake(engine);
  engine.send("new\nhard\nsd 6\ngo");
  ASSERT_TRUE(engine.waitFor(isMoveLine, MoveTimeoutMs));
  // "pondering" lines name the best reply so far and the iteration under way.
  char reply[8] = "";
  auto line = engine.waitFor(
      [&](const std::string& l) {
        int score = 0, depth = 0;
        return matchesPattern(l, "pondering @ %%%%%# [%#-*]") &&
               std::sscanf(l.c_str(), "pondering %7s %d [%d-", reply, &score, &depth) == 3 && depth >= 8;
      },
      MoveTimeoutMs);
  ASSERT_TRUE(line) << "the ponder did not reach depth 8";
  auto sent = Clock::now();
  engine.send(reply);
  auto found = engine.waitForPrefix("Found move: ", MoveTimeoutMs);
  ASSERT_TRUE(found);
  EXPECT_TRUE(matchesPattern(*found, "Found move: @ ?# fply: #  searches: 0 ")) << *found;
  ASSERT_TRUE(engine.waitFor(isMoveLine, ReplyTimeoutMs));
  EXPECT_LT(msSince(sent), PonderAnswerWithinMs);
}

// ---- Self-play ----------------------------------------------------------------

struct PlayerSetup {
  const char* level;  // time control given to this player
  const char* extra;  // further commands (a depth limit), or ""
  int baseMs;         // its clock per control
  int movesPerControl;
};

struct GameReport {
  int plies = 0;
  std::string result;  // the result line, or why the game stopped
};

class Referee {
 public:
  Referee(EngineChild* white, EngineChild* black, PlayerSetup whiteSetup, PlayerSetup blackSetup)
      : engines_{white, black}, setups_{whiteSetup, blackSetup} {}

  GameReport play() {
    GameReport report;
    resetBoard(board_);
    for (int side = 0; side < 2; ++side) {
      clocks_[side] = setups_[side].baseMs;
      movesMade_[side] = 0;
    }
    for (int side = 0; side < 2; ++side) {
      EngineChild& engine = *engines_[side];
      engine.send("new");
      engine.send(setups_[side].level);
      if (*setups_[side].extra) engine.send(setups_[side].extra);
    }
    engines_[0]->send(clockCommands(0));
    engines_[0]->send("go");
    for (;;) {
      const int mover = board_.sideToMove;
      EngineChild& engine = *engines_[mover];
      auto start = Clock::now();
      auto line =
          engine.waitFor([](const std::string& l) { return isMoveLine(l) || l.rfind("Illegal", 0) == 0; },
                         clocks_[mover] + ReplyTimeoutMs);
      if (!line) return stop(report, "no move from the engine");
      if (!isMoveLine(*line)) return stop(report, "engine said: " + *line);
      clocks_[mover] -= static_cast<int>(msSince(start));
      if (clocks_[mover] < -TimeMarginMs) return stop(report, "loss on time");
      // within the margin the game goes on from an empty clock
      clocks_[mover] = std::max(clocks_[mover], 0);
      if (++movesMade_[mover] % setups_[mover].movesPerControl == 0) clocks_[mover] += setups_[mover].baseMs;
      const std::string text = line->substr(5);
      Move m = algebraicMoveToDBMove(board_, text.c_str());
      if (!isLegal(board_, m)) return stop(report, "illegal move " + text);
      changeBoard(board_, m);
      ++report.plies;
      if (!recordHasRoom(board_)) return stop(report, "game too long");
      // The mover announces mates and rule draws after its move.
      if (isCheckmate(board_) || isNotRepDraw(board_)) {
        auto result = engine.readLine(ReplyTimeoutMs);
        report.result = result.value_or("no result line");
        engines_[1 - mover]->send("result " + report.result);
        return report;
      }
      Move replies[MaxPly];
      if (moves(board_, replies) == 0) {  // stalemate: the engines leave that to the GUI
        report.result = "1/2-1/2 {Stalemate}";
        for (EngineChild* e : engines_) e->send("result " + report.result);
        return report;
      }
      EngineChild& next = *engines_[1 - mover];
      next.send(clockCommands(1 - mover));
      next.send(text);
    }
  }

 private:
  std::string clockCommands(int side) {
    return "time " + std::to_string(clocks_[side] / 10) + "\notim " + std::to_string(clocks_[1 - side] / 10);
  }

  GameReport stop(GameReport& report, const std::string& why) {
    report.result = why;
    return report;
  }

  EngineChild* engines_[2];
  PlayerSetup setups_[2];
  int clocks_[2] = {0, 0};
  int movesMade_[2] = {0, 0};
  Position board_;
};

#ifdef DW_SANITIZE
// The sanitizers slow the search several times: a depth limit keeps the
// games short, and the clock is only checked.
constexpr int SelfPlayGames = 2;
constexpr PlayerSetup Stronger = {"level 40 1 0", "sd 4", 60000, 40};
constexpr PlayerSetup Weaker = {"level 40 1 0", "sd 2", 60000, 40};
#else
constexpr int SelfPlayGames = 3;
constexpr PlayerSetup Stronger = {"level 40 0:10 0", "", 10000, 40};
constexpr PlayerSetup Weaker = {"level 40 0:10 0", "sd 4", 10000, 40};
#endif

TEST(SelfPlay, WholeGamesEndWithAResult) {
  prepareEngine();
  EngineChild first, second;
  handshake(first);
  handshake(second);
  for (int game = 0; game < SelfPlayGames; ++game) {
    // Colours alternate; one side searches on the clock, the other to a small depth.
    bool firstIsWhite = game % 2 == 0;
    Referee referee(firstIsWhite ? &first : &second, firstIsWhite ? &second : &first,
                    firstIsWhite ? Stronger : Weaker, firstIsWhite ? Weaker : Stronger);
    auto start = Clock::now();
    GameReport report = referee.play();
    EXPECT_TRUE(report.result == "1-0 {White Mates}" || report.result == "0-1 {Black Mates}" ||
                report.result == "1/2-1/2 {Draw}" || report.result == "1/2-1/2 {Stalemate}")
        << "game " << game << " after " << report.plies << " plies: " << report.result;
    std::printf("game %d: %d plies, %s, %lld ms\n", game, report.plies, report.result.c_str(),
                msSince(start));
  }
}

}  // namespace

namespace {

// Both players search on several threads, one of them pondering too: one
// game takes the helpers through many searches, ponders and stops (and,
// built with ThreadSanitizer, shows them free of data races).
TEST(SelfPlay, GameOnSeveralThreadsEndsWithAResult) {
  prepareEngine();
  EngineChild first, second;
  handshake(first);
  handshake(second);
  const PlayerSetup pondering = {"level 40 1 0", "cores 3\nhard\nsd 4", 60000, 40};
  const PlayerSetup quick = {"level 40 1 0", "cores 2\nsd 3", 60000, 40};
  Referee referee(&first, &second, pondering, quick);
  auto start = Clock::now();
  GameReport report = referee.play();
  EXPECT_TRUE(report.result == "1-0 {White Mates}" || report.result == "0-1 {Black Mates}" ||
              report.result == "1/2-1/2 {Draw}" || report.result == "1/2-1/2 {Stalemate}")
      << "after " << report.plies << " plies: " << report.result;
  std::printf("%d plies, %s, %lld ms\n", report.plies, report.result.c_str(), msSince(start));
}

}  // namespace
