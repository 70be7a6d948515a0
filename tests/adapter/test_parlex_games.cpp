// End to end: a UCI driver plays whole games through parlex against a
// random mover of its own, at a fast clock, with pondering and an analysis;
// the driver keeps both clocks itself and checks every bestmove on its own
// board. Behind parlex runs duskwing, or the random-mover fixture engine.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

#include "board/board_model.h"
#include "uci_session.h"

namespace {

using session::UciSession;
using Clock = std::chrono::steady_clock;

#ifdef DW_SANITIZE
constexpr int GameCount = 1;
#else
constexpr int GameCount = 3;
#endif
// Games end at mate, stalemate, the fifty-move rule or this many plies.
constexpr int MaxPlies = 80;
// Five seconds a game: duskwing then thinks about 70 ms a move.
constexpr int StartClockMs = 5000;
constexpr int IncrementMs = 100;
// The driver reads the clock in wall time, which also counts the moments a
// loaded test machine leaves the engine unscheduled; like a tournament
// manager it lets a clock run this far below zero before it calls the flag.
constexpr int TimeMarginMs = 2000;
// An answer to go never takes longer than the engine's whole clock; this
// also bounds the wait for a bestmove that never comes.
constexpr int BestmoveTimeoutMs = StartClockMs + 10000;
constexpr int ReadyTimeoutMs = 10000;
constexpr int QuitTimeoutMs = 10000;
constexpr unsigned RandomSeed = 20261222;
constexpr int AnalysisMs = 500;
// How long the driver "thinks" while the engine ponders.
constexpr int PonderThinkMs = 20;

std::string enginePath() { return session::binaryPath("engine/duskwing"); }
std::string randomMoverPath() { return session::binaryPath("tests/adapter/fixture-random_mover"); }

// The engine is copied into the scratch directory: its settings and learn
// files stay there, and its process is told apart from other tests' ones.
std::string copyEngine(const session::ScratchDirectory& dir, const std::string& program = enginePath()) {
  std::string copy = dir.file(std::filesystem::path(program).filename().string());
  std::filesystem::copy_file(program, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  return copy;
}

// Whether duskwing plays a move under a clock when asked directly.
bool processRuns(const std::string& exe) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    std::string link = std::string("/proc/") + entry->d_name + "/exe";
    char target[4096];
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (exe == target) found = true;
  }
  ::closedir(proc);
  return found;
}

class ParlexGames : public ::testing::Test {
 protected:
  // parlex with the engine copied to its scratch directory; the options are
  // lines of the configuration's [OPTIONS] section.
  void startWith(const std::string& program, const std::string& arguments, const std::string& options) {
    engineCopy = copyEngine(uci.dir, program);
    uci.start("[ENGINE]\nName=Games\n[OPTIONS]\nProgram=" + engineCopy + arguments + "\nInitTime=0\n" +
              options);
    uci.send("uci");
    uci.collectUntil("uciok");
    uci.send("isready");
    ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, ReadyTimeoutMs));
  }

  void TearDown() override {
    if (engineCopy.empty()) return;
    uci.send("quit");
    EXPECT_TRUE(uci.waitForExit(QuitTimeoutMs)) << "parlex did not end after quit";
    auto deadline = Clock::now() + std::chrono::milliseconds(QuitTimeoutMs);
    while (processRuns(engineCopy) && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(PonderThinkMs));
    EXPECT_FALSE(processRuns(engineCopy)) << "duskwing still runs after quit";
  }

  std::string positionLine() const {
    std::string line = "position startpos";
    if (!moves.empty()) line += " moves";
    for (const std::string& move : moves) line += " " + move;
    return line;
  }

  std::string goLine(const char* extra = "") const {
    return std::string("go") + extra + " wtime " + std::to_string(clockMs[0]) + " btime " +
           std::to_string(clockMs[1]) + " winc " + std::to_string(IncrementMs) + " binc " +
           std::to_string(IncrementMs);
  }

  // The bestmove line, checked for legality; nothing on timeout.
  std::optional<std::pair<std::string, std::string>> readBestmove() {
    std::optional<std::string> line = uci.waitForPrefix("bestmove ", BestmoveTimeoutMs);
    if (!line) return std::nullopt;
    std::vector<std::string> words;
    std::stringstream in(*line);
    for (std::string w; in >> w;) words.push_back(w);
    EXPECT_GE(words.size(), 2u);
    if (words.size() < 2) return std::nullopt;
    std::string ponder = words.size() >= 4 && words[2] == "ponder" ? words[3] : "";
    return std::make_pair(words[1], ponder);
  }

  bool isLegal(const std::string& move) const {
    BoardMove parsed = board.parseMove(move);
    return parsed.status == MoveValid && !parsed.isEmpty() && formatCoord(parsed) == move;
  }

  void play(const std::string& move) {
    BoardMove parsed = board.parseMove(move);
    ASSERT_TRUE(board.playIfLegal(parsed)) << move;
    moves.push_back(move);
    ++seen[board.toFen()];
  }

  // Mate, stalemate, the fifty-move rule, a threefold repetition (which the
  // engine claims as a draw) or the length limit.
  bool gameOver() {
    MoveList legal;
    MoveGenerator generator;
    generator.genLegal(board, legal);
    return legal.count == 0 || board.halfmoveClock >= 100 || seen[board.toFen()] >= 3 ||
           static_cast<int>(moves.size()) >= MaxPlies;
  }

  std::string randomMove() {
    MoveList legal;
    MoveGenerator generator;
    generator.genLegal(board, legal);
    return formatCoord(legal.moves[random() % legal.count]);
  }

  // The engine's move, timed against its clock.
  void engineMove(int engineSide, bool ponder) {
    uci.send(positionLine());
    auto started = Clock::now();
    uci.send(goLine());
    auto best = readBestmove();
    ASSERT_TRUE(best) << "no bestmove at ply " << moves.size();
    chargeClock(engineSide, started);
    ASSERT_TRUE(isLegal(best->first)) << "illegal bestmove " << best->first << " after " << positionLine();
    play(best->first);
    if (ponder && !best->second.empty() && !gameOver()) ponderOn(engineSide, best->second);
  }

  // The GUI lets the engine ponder on its announced move; the driver then
  // plays that move (ponderhit) or another one (stop and a new go).
  void ponderOn(int engineSide, const std::string& ponderMove) {
    ASSERT_TRUE(isLegal(ponderMove)) << "illegal ponder move " << ponderMove;
    moves.push_back(ponderMove);
    uci.send(positionLine());
    uci.send(goLine(" ponder"));
    moves.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(PonderThinkMs));
    if (random() % 2 == 0) {
      auto started = Clock::now();
      play(ponderMove);
      uci.send("ponderhit");
      ++ponderhits;
      auto best = readBestmove();
      ASSERT_TRUE(best) << "no bestmove after ponderhit";
      chargeClock(engineSide, started);
      ASSERT_TRUE(isLegal(best->first)) << "illegal bestmove " << best->first << " after ponderhit";
      play(best->first);
      if (!best->second.empty() && !gameOver()) ponderOn(engineSide, best->second);
    } else {
      uci.send("stop");
      ASSERT_TRUE(readBestmove()) << "no bestmove after stopping a ponder";
      play(randomMove());
      if (!gameOver()) engineMove(engineSide, true);
    }
  }

  void chargeClock(int side, Clock::time_point started) {
    long long used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    clockMs[side] -= used;
    EXPECT_GT(clockMs[side], -TimeMarginMs) << "the engine lost on time at ply " << moves.size();
    // within the margin the game goes on from an empty clock
    clockMs[side] = std::max(clockMs[side], 0LL) + IncrementMs;
  }

  void playGame(int engineSide, bool ponder) {
    uci.send("ucinewgame");
    board.setStartPosition();
    moves.clear();
    seen.clear();
    clockMs[0] = clockMs[1] = StartClockMs;
    while (!gameOver() && !HasFatalFailure()) {
      if (board.sideToMove == engineSide) engineMove(engineSide, ponder);
      else play(randomMove());
    }
  }

  void playGamesAndAnalyse(int games) {
    for (int game = 0; game < games && !HasFatalFailure(); ++game) {
      SCOPED_TRACE("game " + std::to_string(game + 1));
      playGame(game % 2, game == games - 1);
    }
    analyse();
  }

  // analysis: stop answers with a legal move of the analysed position
  void analyse() {
    board.setStartPosition();
    moves.clear();
    play("e2e4");
    uci.send(positionLine());
    uci.send("go infinite");
    uci.waitForPrefix("info depth ");
    std::this_thread::sleep_for(std::chrono::milliseconds(AnalysisMs));
    uci.send("stop");
    auto best = readBestmove();
    ASSERT_TRUE(best);
    EXPECT_TRUE(isLegal(best->first)) << best->first;
  }

  UciSession uci;
  std::string engineCopy;
  BoardModel board;
  std::vector<std::string> moves;
  std::map<std::string, int> seen;
  long long clockMs[2] = {StartClockMs, StartClockMs};
  std::mt19937 random{RandomSeed};
  int ponderhits = 0;
};

TEST_F(ParlexGames, WithARandomMoverBehindIt) {
  startWith(randomMoverPath(), " 7", "");
  playGamesAndAnalyse(GameCount);
  EXPECT_GT(ponderhits, 0);
}

TEST_F(ParlexGames, WithDuskwingBehindIt) {
  ASSERT_TRUE(std::filesystem::exists(enginePath())) << enginePath() << " is not built";
  startWith(enginePath(), "", "HashCommand=hash %i\nHash=16\nPonder=true\nLogfile=true\n");
  playGamesAndAnalyse(GameCount);
}

TEST_F(ParlexGames, DuskwingAnswersTheFirstGoAfterASetUpOrAnAnalysis) {
  ASSERT_TRUE(std::filesystem::exists(enginePath())) << enginePath() << " is not built";
  startWith(enginePath(), "", "HashCommand=hash %i\nHash=16\nPonder=false\n");
  // each case leaves the engine in force mode with one move still to answer
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string position;
  } cases[] = {
      {"a game from a set-up position, the engine second",
       {},
       "position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 moves f1c4"},
      {"a move after an analysis",
       {"position startpos moves e2e4", "go infinite", "stop"},
       "position startpos moves e2e4 e7e5"},
      {"a move after a depth search",
       {"position startpos moves e2e4", "go depth 3"},
       "position startpos moves e2e4 e7e5 g1f3"},
      {"a set-up position where only the en-passant capture answers a check",
       {},
       "position fen 5r1k/3p4/1nn5/4P3/4K3/r7/8/R7 w - - 0 1 moves a1a2 d7d5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uci.send("ucinewgame");
    for (const std::string& line : c.before) uci.send(line);
    if (!c.before.empty()) {
      ASSERT_TRUE(readBestmove());
    }
    uci.send(c.position);
    uci.send("go wtime 5000 btime 5000");
    EXPECT_TRUE(readBestmove()) << "no answer to " << c.position;
  }
}

}  // namespace
