// The engine's life behind parlex: a go that finds no engine started starts
// it as the first isready would, every go gets exactly one bestmove (seeded
// random UCI sessions against duskwing), exit goes only to an engine that
// the adapter put into analysis, and the end of the GUI's input stops the
// engine as quit does and reaps it before parlex exits. Besides: parlex
// outlives a file-size limit reached by its log.
#include <sys/resource.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

#include "board/board_model.h"
#include "board/move_generator.h"
#include "uci_session.h"

namespace {

using session::UciSession;

constexpr int ReadyTimeoutMs = 20000;
constexpr int BestmoveTimeoutMs = 20000;
constexpr int QuitTimeoutMs = 15000;
// A stray bestmove after the last one would come within this.
constexpr int StrayBestmoveMs = 500;

std::string enginePath() { return session::binaryPath("engine/duskwing"); }

// The engine is copied into the scratch directory, where it keeps its
// settings and learn files.
std::string copyEngine(const session::ScratchDirectory& dir) {
  const std::string copy = dir.file("duskwing");
  std::filesystem::copy_file(enginePath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

std::string configFor(const std::string& program, const std::string& options = "") {
  return "[ENGINE]\nName=Lifetime\n[OPTIONS]\nProgram=" + program + "\nInitTime=0\nLogfile=true\n" + options;
}

struct LogEntry {
  std::string tag;
  std::string text;
};

// The entry header "%d.%03d: TAG ": the tag, or nothing for a line that
// continues an entry of several lines.
std::optional<std::pair<std::string, std::string>> splitHeader(const std::string& line) {
  static const char* const tags[] = {"C>", "C<", "S>", "S<", "S-", "--", "** Adapter:"};
  const size_t colon = line.find(": ");
  if (colon == std::string::npos || colon < 5 || line[colon - 4] != '.') return std::nullopt;
  for (size_t i = 0; i < colon; ++i)
    if (i != colon - 4 && !std::isdigit(static_cast<unsigned char>(line[i]))) return std::nullopt;
  const std::string rest = line.substr(colon + 2);
  for (const char* tag : tags) {
    const std::string prefix = std::string(tag) + " ";
    if (rest.rfind(prefix, 0) == 0) return std::make_pair(std::string(tag), rest.substr(prefix.size()));
  }
  return std::nullopt;
}

// Parlex.log as tagged lines; the lines of a several-line entry carry the
// entry's tag.
std::vector<LogEntry> readLog(const session::ScratchDirectory& dir) {
  std::vector<LogEntry> entries;
  std::string tag;
  for (const std::string& line : session::linesOf(dir.read("Parlex.log"))) {
    if (auto header = splitHeader(line)) {
      tag = header->first;
      entries.push_back({tag, header->second});
    } else {
      entries.push_back({tag, line});
    }
  }
  return entries;
}

// What reached an engine: the log shows engine commands also when no
// engine ran to take them.
std::vector<LogEntry> sentToEngine(const std::vector<LogEntry>& log) {
  std::vector<LogEntry> sent;
  bool engineRuns = false;
  for (const LogEntry& entry : log) {
    engineRuns |= entry.tag == "S-" && entry.text.rfind("Starting server:", 0) == 0;
    if (engineRuns && entry.tag == "S<") sent.push_back(entry);
  }
  return sent;
}

// An engine told exit outside analyze mode may end (duskwing did).
void expectExitOnlyInAnalysis(const std::vector<LogEntry>& log) {
  bool analysing = false;
  int exits = 0;
  for (const LogEntry& entry : sentToEngine(log)) {
    if (entry.text == "analyze") analysing = true;
    if (entry.text == "exit") {
      EXPECT_TRUE(analysing) << "exit sent to an engine that was not analysing (exit number " << exits << ")";
      analysing = false;
      ++exits;
    }
  }
}

bool isBestmove(const std::string& line) { return line.rfind("bestmove ", 0) == 0; }

// A GUI's side of one session: it counts every bestmove parlex sends and
// checks each against the position of the go it answers.
class Gui {
 public:
  explicit Gui(UciSession& uci) : uci_(uci) {}

  // Reads lines until one satisfies `done`; false on time-out.
  bool readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      std::optional<std::string> line = uci_.readLine(static_cast<int>(left.count()));
      if (!line) return false;
      if (isBestmove(*line)) checkBestmove(*line);
      if (done(*line)) return true;
    }
  }

  void ready() {
    uci_.send("isready");
    EXPECT_TRUE(readUntil([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs))
        << "no readyok";
  }

  // Sends a go for `board`; every go gets one bestmove in the end.
  void go(const BoardModel& board, const std::string& line) {
    board_ = board;
    ++gos_;
    uci_.send(line);
  }

  void awaitBestmove(const std::string& what) {
    EXPECT_TRUE(readUntil([&](const std::string&) { return bestmoves_ >= gos_; }, BestmoveTimeoutMs))
        << "no bestmove for " << what;
  }

  // Any further bestmove would be one too many.
  void expectOneBestmovePerGo() {
    readUntil([](const std::string&) { return false; }, StrayBestmoveMs);
    EXPECT_EQ(bestmoves_, gos_);
  }

  int gos() const { return gos_; }
  const std::string& lastMove() const { return lastMove_; }

 private:
  void checkBestmove(const std::string& line) {
    ++bestmoves_;
    std::istringstream words(line.substr(std::strlen("bestmove ")));
    words >> lastMove_;
    MoveList legal;
    MoveGenerator generator;
    generator.genLegal(board_, legal);
    if (legal.count == 0) {
      EXPECT_EQ(lastMove_, "0000") << "after a position without moves";
      return;
    }
    BoardMove parsed = board_.parseMove(lastMove_);
    EXPECT_TRUE(parsed.status == MoveValid && !parsed.isEmpty() && formatCoord(parsed) == lastMove_)
        << "illegal bestmove " << line << " in " << board_.toFen();
  }

  UciSession& uci_;
  BoardModel board_;
  int gos_ = 0;
  int bestmoves_ = 0;
  std::string lastMove_;
};

// The sequence that left a go without its bestmove and ended duskwing: the
// first go came before any isready, when no engine ran.
TEST(EngineLifetime, GoBeforeTheFirstIsreadyStartsTheEngine) {
  UciSession uci;
  uci.start(configFor(copyEngine(uci.dir)));
  Gui gui(uci);
  BoardModel start;
  start.setStartPosition();
  uci.send("uci");
  ASSERT_TRUE(gui.readUntil([](const std::string& l) { return l == "uciok"; }, ReadyTimeoutMs));
  gui.go(start, "go infinite");
  gui.ready();
  uci.send("stop");
  gui.awaitBestmove("the stopped analysis");
  gui.ready();
  uci.send("position startpos");
  gui.go(start, "go movetime 300");
  gui.awaitBestmove("go movetime 300");
  gui.expectOneBestmovePerGo();
  uci.send("quit");
  ASSERT_TRUE(uci.waitForExit(QuitTimeoutMs));

  const std::vector<LogEntry> log = readLog(uci.dir);
  expectExitOnlyInAnalysis(log);
  // Both answers are the engine's: it analysed, and it played the last move.
  bool analysed = false;
  for (const LogEntry& entry : sentToEngine(log)) analysed |= entry.text == "analyze";
  bool played = false;
  for (const LogEntry& entry : log) played |= entry.tag == "S>" && entry.text == "move " + gui.lastMove();
  EXPECT_TRUE(analysed) << "the first go never reached an engine";
  EXPECT_TRUE(played) << "the last bestmove was not the engine's";
}

// Random sessions as GUIs hold them: options and positions before or after
// the first isready, goes of every kind, stops early and late, ponderhits,
// isready in the middle of a search. Every go gets exactly one legal bestmove.
class RandomSession : public ::testing::TestWithParam<unsigned> {
 protected:
  BoardModel randomPosition(std::string& line) {
    BoardModel board;
    board.setStartPosition();
    line = "position startpos";
    const int plies = static_cast<int>(random_() % 14);
    for (int i = 0; i < plies; ++i) {
      MoveList legal;
      MoveGenerator generator;
      generator.genLegal(board, legal);
      if (legal.count == 0) break;
      BoardMove move = legal.moves[random_() % legal.count];
      line += (i == 0 ? " moves " : " ") + formatCoord(move);
      board.playIfLegal(move);
    }
    return board;
  }

  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  void pause(int maxMs) { std::this_thread::sleep_for(std::chrono::milliseconds(pick(maxMs + 1))); }

  std::mt19937 random_{GetParam()};
};

TEST_P(RandomSession, EveryGoGetsExactlyOneBestmove) {
  UciSession uci;
  uci.start(configFor(copyEngine(uci.dir), std::string("Ponder=") + (pick(2) ? "true" : "false") + "\n"));
  Gui gui(uci);
  uci.send("uci");
  ASSERT_TRUE(gui.readUntil([](const std::string& l) { return l == "uciok"; }, ReadyTimeoutMs));
  if (pick(2)) uci.send("setoption name Hash value " + std::to_string(16 + pick(3) * 16));
  // The first go comes before any isready in every other session.
  const bool readyFirst = GetParam() % 2 == 0;
  if (readyFirst) gui.ready();

  constexpr int GoCount = 10;
  for (int i = 0; i < GoCount && !HasFailure(); ++i) {
    std::string positionLine;
    BoardModel board = randomPosition(positionLine);
    if (pick(4) == 0) uci.send("ucinewgame");
    uci.send(positionLine);
    if (i > 0 && pick(4) == 0) gui.ready();
    const std::string clocks = " wtime " + std::to_string(1000 + pick(4000)) + " btime " +
                               std::to_string(1000 + pick(4000)) + " winc 50 binc 50";
    switch (pick(5)) {
      case 0: gui.go(board, "go movetime " + std::to_string(50 + pick(200))); break;
      case 1: gui.go(board, "go depth " + std::to_string(1 + pick(5))); break;
      case 2:
        gui.go(board, "go" + clocks);
        if (pick(3) == 0) {
          pause(100);
          uci.send("stop");
        }
        break;
      case 3:
        gui.go(board, "go infinite");
        pause(300);
        if (pick(2)) gui.ready();
        uci.send("stop");
        break;
      default:
        gui.go(board, "go ponder" + clocks);
        pause(200);
        uci.send(pick(2) ? "ponderhit" : "stop");
        break;
    }
    gui.awaitBestmove("go number " + std::to_string(gui.gos()));
  }
  gui.ready();
  gui.expectOneBestmovePerGo();
  uci.send("quit");
  ASSERT_TRUE(uci.waitForExit(QuitTimeoutMs)) << "parlex did not end after quit";
  expectExitOnlyInAnalysis(readLog(uci.dir));
}

#ifdef DW_SANITIZE
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSession, ::testing::Values(20261225u, 20261226u));
#else
INSTANTIATE_TEST_SUITE_P(Seeds, RandomSession, ::testing::Values(20261225u, 20261226u, 7u, 8u, 1234u, 4321u));
#endif

// The GUI goes away without quit: the engine gets quit as on the GUI's
// quit, and parlex waits for its end and reaps it before it exits itself.
// The fixture takes half a second to end, as an engine saving its files.
TEST(EngineLifetime, EndOfGuiInputEndsAndReapsTheEngine) {
  UciSession uci;
  const std::string pidFile = uci.dir.file("engine.pid");
  uci.start(configFor(session::binaryPath("tests/adapter/fixture-slow_quit") + " " + pidFile));
  uci.send("uci");
  ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "uciok"; }, ReadyTimeoutMs));
  uci.send("isready");
  ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  const pid_t engine = std::atoi(uci.dir.read("engine.pid").c_str());
  ASSERT_GT(engine, 0);
  uci.closeInput();
  ASSERT_TRUE(uci.waitForExit(QuitTimeoutMs)) << "parlex did not end at the end of its input";
  errno = 0;
  EXPECT_EQ(::kill(engine, 0), -1) << "the engine outlived parlex";
  EXPECT_EQ(errno, ESRCH);
  bool quitSent = false;
  for (const LogEntry& entry : sentToEngine(readLog(uci.dir))) quitSent |= entry.text == "quit";
  EXPECT_TRUE(quitSent);
}

// The log reaches a file-size limit (ulimit -f): its writes fail, and
// parlex goes on answering instead of being killed by SIGXFSZ.
TEST(EngineLifetime, LogAtAFileSizeLimitDoesNotEndTheAdapter) {
  UciSession uci;
  constexpr rlim_t LimitBytes = 1024;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = LimitBytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  uci.start("[OPTIONS]\nLogfile=true\n");  // parlex keeps the limit
  setrlimit(RLIMIT_FSIZE, &old);
  uci.send("uci");
  ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "uciok"; }, ReadyTimeoutMs));
  for (int i = 0; i < 100; ++i) uci.send("setoption name Hash value " + std::to_string(i));
  uci.send("uci");
  EXPECT_TRUE(uci.waitFor([](const std::string& l) { return l == "uciok"; }, ReadyTimeoutMs))
      << "parlex ended when its log reached the limit";
  EXPECT_LE(std::filesystem::file_size(uci.dir.file("Parlex.log")), LimitBytes);
  uci.send("quit");
  EXPECT_TRUE(uci.waitForExit(QuitTimeoutMs));
}

}  // namespace
