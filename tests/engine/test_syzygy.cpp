// The Syzygy tables (the complete 3- and 4-piece set in ../shared/data/syzygy,
// read where it lies): the search's probe agrees with the library and with
// its command-line tool on every table, the probe is made only where the
// tables are valid, table wins are never taken for mates, the root keeps
// only the moves that hold the result, and bad paths and damaged files are
// reported without harm.
#include <gtest/gtest.h>
#include <tbprobe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_child.h"
#include "engine_setup.h"
#include "found_move.h"
#include "game_end.h"
#include "gaviota.h"
#include "moves.h"
#include "notation.h"
#include "probe.h"
#include "search.h"
#include "search_root.h"
#include "syzygy.h"
#include "tb_fixture.h"
#include "transposition.h"

namespace {

// ../shared beside the repository
const std::string SyzygyDir =
    std::filesystem::weakly_canonical(std::string(DW_TEST_DATA_DIR) + "/../../../../shared/data/syzygy")
        .string();
const char* const FathomTool = "/usr/games/fathom";
constexpr int PositionsPerTable = 24;  // half of them with each side to move
constexpr int SearchTimeoutMs = 20000;

std::string startTables(const std::string& path) {
  testing::internal::CaptureStdout();
  setSyzygyPath(path.c_str());
  return testing::internal::GetCapturedStdout();
}

// The FEN of a position made by the engine's set-up: its placement written
// anew from the board, so that the oracles read the position the engine holds.
std::string fenOf(const Position& pos) {
  static const char letters[] = " prnbqk";
  std::string placement;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const Square s = squareOf(file, rank);
      if (pos.board[s] == NoPiece) {
        ++empty;
        continue;
      }
      if (empty != 0) placement += static_cast<char>('0' + empty);
      empty = 0;
      const char c = letters[pos.board[s]];
      placement += (pos.colorBB[White] >> s & 1) ? static_cast<char>(std::toupper(c)) : c;
    }
    if (empty != 0) placement += static_cast<char>('0' + empty);
    if (rank != 0) placement += '/';
  }
  return placement + (pos.sideToMove == White ? " w" : " b") + " - - 0 1";
}

// The library asked directly, with bitboards read from the FEN (rank * 8 + file).
int libraryResult(const std::string& fen) {
  std::uint64_t colour[2] = {0, 0};
  std::map<char, std::uint64_t> kind;
  int rank = 7, file = 0;
  size_t i = 0;
  for (; i < fen.size() && fen[i] != ' '; ++i) {
    const char c = fen[i];
    if (c == '/') {
      --rank;
      file = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      file += c - '0';
    } else {
      const std::uint64_t bit = 1ull << (rank * 8 + file);
      colour[std::isupper(static_cast<unsigned char>(c)) ? 0 : 1] |= bit;
      kind[static_cast<char>(std::tolower(static_cast<unsigned char>(c)))] |= bit;
      ++file;
    }
  }
  const bool whiteToMove = fen[i + 1] == 'w';
  const unsigned result = tb_probe_wdl(colour[0], colour[1], kind['k'], kind['q'], kind['r'], kind['b'],
                                       kind['n'], kind['p'], 0, 0, 0, whiteToMove);
  return result == TB_RESULT_FAILED ? SyzygyUnknown : static_cast<int>(result);
}

// The command-line tool's [WDL "..."] for the side to move.
int toolResult(const std::string& fen) {
  const std::string command = std::string(FathomTool) + " --path=" + SyzygyDir + " '" + fen + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> tool(popen(command.c_str(), "r"), pclose);
  if (!tool) return SyzygyUnknown - 1;
  std::string said;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool.get())) > 0;) said.append(buffer, n);
  const size_t at = said.find("[WDL \"");
  if (at == std::string::npos) return SyzygyUnknown - 1;
  const std::string word = said.substr(at + 6, said.find('"', at + 6) - at - 6);
  const std::map<std::string, int> results = {{"Loss", SyzygyLoss},
                                              {"BlessedLoss", SyzygyBlessedLoss},
                                              {"Draw", SyzygyDraw},
                                              {"CursedWin", SyzygyCursedWin},
                                              {"Win", SyzygyWin}};
  const auto found = results.find(word);
  return found == results.end() ? SyzygyUnknown - 1 : found->second;
}

// The result behind a score of the search's probe at ply 1 (draw score 0).
int resultOfScore(int score) {
  const std::map<int, int> results = {{SyzygyWinScore - 1, SyzygyWin},
                                      {SyzygyCursedMargin, SyzygyCursedWin},
                                      {0, SyzygyDraw},
                                      {-SyzygyCursedMargin, SyzygyBlessedLoss},
                                      {1 - SyzygyWinScore, SyzygyLoss}};
  const auto found = results.find(score);
  return found == results.end() ? SyzygyUnknown - 2 : found->second;
}

struct Material {
  std::string white, black;
};

std::vector<Material> tablesOfTheSet() {
  std::vector<Material> tables;
  for (const auto& entry : std::filesystem::directory_iterator(SyzygyDir)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".rtbw") continue;
    const std::string material = name.substr(0, name.size() - 5);
    tables.push_back({material.substr(0, material.find('v')), material.substr(material.find('v') + 1)});
  }
  std::sort(tables.begin(), tables.end(), [](const Material& a, const Material& b) {
    return a.white + "v" + a.black < b.white + "v" + b.black;
  });
  return tables;
}

class SyzygyProbe : public testing::Test {
 protected:
  void SetUp() override {
    prepareEngine();
    // the Syzygy tables alone: neither our tables nor Gaviota's answer first
    tbMaxPieces = 0;
    if (gaviotaMaxPieces != 0) closeGaviota();
    const std::string said = startTables(SyzygyDir);
    ASSERT_EQ(
        said.rfind("Syzygy tables: up to 4 pieces found in " + SyzygyDir + " (45 WDL, 45 DTZ files)", 0), 0u)
        << said;
  }
  void TearDown() override { startTables(""); }
};

// For every 3- and 4-piece table, random legal positions with either side
// to move: the search's probe (through the same call the search makes),
// the library and the command-line tool give the same result.
TEST_F(SyzygyProbe, EveryTableAgreesWithTheLibraryAndTheTool) {
  const std::vector<Material> tables = tablesOfTheSet();
  ASSERT_EQ(tables.size(), 45u);
  auto pos = std::make_unique<Position>();
  unsigned seed = 2027;
  std::map<int, int> seen;
  for (const Material& table : tables) {
    const std::string name = table.white + "v" + table.black;
    for (int i = 0; i < PositionsPerTable; ++i) {
      const Color side = i % 2 == 0 ? White : Black;
      ASSERT_TRUE(randomTablePosition(table.white, table.black, side, seed, *pos)) << name;
      const std::string fen = fenOf(*pos);
      tbProbes = tbHits = 0;
      int score = 12345;
      ASSERT_EQ(probeTablebases(*pos, &score, 1, 4 * OnePly, nullptr, 0), 1) << fen;
      EXPECT_EQ(tbProbes, 1) << fen;
      EXPECT_EQ(tbHits, 1) << fen;
      const int engine = resultOfScore(score);
      const int library = libraryResult(fen);
      const int tool = toolResult(fen);
      EXPECT_EQ(engine, library) << fen << " score " << score;
      EXPECT_EQ(engine, tool) << fen;
      ++seen[engine];
    }
  }
  // the sample holds wins and losses as well as draws
  EXPECT_GT(seen[SyzygyWin], 100);
  EXPECT_GT(seen[SyzygyLoss], 100);
  EXPECT_GT(seen[SyzygyDraw], 100);
}

// The probe is made only where the tables hold the position as it stands.
TEST_F(SyzygyProbe, OnlyWhereTheTablesAreValid) {
  struct Case {
    const char* what;
    const char* placement;
    const char* side;
    const char* castling;
    const char* ep;
    std::vector<const char*> moves;  // played before the probe
    bool probed;
    const char* halfmoveClock = "0";  // of the set-up
  };
  const Case cases[] = {
      {"KQvKR after set-up", "8/8/8/3k4/8/8/1r6/4K1Q1", "w", "-", "-", {}, true},
      {"a castling right", "4k3/8/8/8/8/8/8/R3K3", "w", "Q", "-", {}, false},
      {"five pieces", "4k3/8/8/8/8/8/P7/RQ2K3", "w", "-", "-", {}, false},
      {"after a quiet move", "8/8/8/3k4/8/8/1r6/4K1Q1", "w", "-", "-", {"g1g2"}, false},
      {"after a capture", "8/8/8/3k4/8/8/1r6/4K1Q1", "w", "-", "-", {"g1g2", "b2g2"}, true},
      {"set up with plies of the fifty-move count used",
       "8/8/8/3k4/8/8/1r6/4K1Q1",
       "w",
       "-",
       "-",
       {},
       false,
       "10"},
      {"and a capture after it", "8/8/8/3k4/8/8/1r6/4K1Q1", "w", "-", "-", {"g1g2", "b2g2"}, true, "10"},
      {"after a pawn move", "8/4k3/8/8/8/8/4P3/4K3", "w", "-", "-", {"e2e4"}, true},
      // the library would stop the program on it
      {"the side not to move in check", "4k3/8/8/8/8/8/4Q3/4K3", "w", "-", "-", {}, false},
      {"an en-passant capture pending", "8/8/8/8/3p4/8/4P3/K6k", "w", "-", "-", {"e2e4"}, true},
  };
  for (const Case& c : cases) {
    Position pos;
    ASSERT_TRUE(editBoard(pos, c.placement, c.side, c.castling, c.ep, c.halfmoveClock)) << c.what;
    for (const char* m : c.moves) ASSERT_TRUE(playLine(pos, {m})) << c.what << " " << m;
    tbProbes = 0;
    int score = 0;
    EXPECT_EQ(probeTablebases(pos, &score, 1, 4 * OnePly, nullptr, 0), c.probed ? 1 : 0) << c.what;
    EXPECT_EQ(tbProbes, c.probed ? 1 : 0) << c.what;
    if (!c.probed) continue;
    // the tool sees the en-passant square of the last double step
    std::string fen = fenOf(pos);
    if (std::string(c.what).find("en-passant") != std::string::npos)
      fen.replace(fen.find(" - - "), 5, " - e3 ");
    EXPECT_EQ(resultOfScore(score), toolResult(fen)) << c.what << ": " << fen;
  }
}

// Table results as scores: wins in a band of their own below the mates,
// cursed wins and blessed losses beside the draw, with the sign kept.
TEST_F(SyzygyProbe, ScoresOfTheResults) {
  constexpr int Draw = 7;
  struct Case {
    int result;
    int ply;
    int score;
  };
  const Case cases[] = {{SyzygyWin, 1, SyzygyWinScore - 1},  {SyzygyWin, 30, SyzygyWinScore - 30},
                        {SyzygyLoss, 2, 2 - SyzygyWinScore}, {SyzygyCursedWin, 5, Draw + 1},
                        {SyzygyBlessedLoss, 5, Draw - 1},    {SyzygyDraw, 9, Draw}};
  for (const Case& c : cases) EXPECT_EQ(syzygyScore(c.result, c.ply, Draw), c.score) << c.result;
  // nowhere a mate: below the mate scores at every ply, shown as they are,
  // and stored and read back at another ply unchanged
  for (int ply = 0; ply < MaxSearchPly; ++ply) {
    const int win = syzygyScore(SyzygyWin, ply, 0);
    EXPECT_LT(win, MateScoreThreshold);
    EXPECT_EQ(shownScore(win), win);
    EXPECT_EQ(shownScore(-win), -win);
  }
  Position pos;
  ASSERT_TRUE(editBoard(pos, "8/8/8/3k4/8/8/1r6/4K1Q1", "w", "-", "-"));
  for (const int score : {SyzygyWinScore - 3, 3 - SyzygyWinScore}) {
    store(pos, 8, NoMoveMark, score, -SearchWindow, SearchWindow, 3);
    TranspositionHit hit{};
    ASSERT_TRUE(probeTransposition(pos, 9, hit));
    EXPECT_EQ(hit.score, score);
  }
}

// What the command-line tool says of a position: its result and distance
// to zeroing, and its moves by result (SAN).
struct ToolView {
  int dtz = -1;
  std::vector<std::string> winning, drawing, losing;
};

ToolView toolView(const std::string& fen) {
  const std::string command = std::string(FathomTool) + " --path=" + SyzygyDir + " '" + fen + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> tool(popen(command.c_str(), "r"), pclose);
  ToolView view;
  if (!tool) return view;
  std::string said;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool.get())) > 0;) said.append(buffer, n);
  auto tag = [&](const std::string& name) {
    const size_t at = said.find("[" + name + " \"");
    if (at == std::string::npos) return std::string();
    const size_t start = at + name.size() + 3;
    return said.substr(start, said.find('"', start) - start);
  };
  auto list = [&](const std::string& name) {
    std::vector<std::string> moves;
    std::string text = tag(name) + ",";
    for (size_t at; (at = text.find(',')) != std::string::npos; text.erase(0, at + 1)) {
      std::string move = text.substr(0, at);
      move.erase(0, move.find_first_not_of(' '));
      if (!move.empty()) moves.push_back(move);
    }
    return moves;
  };
  const std::string dtz = tag("DTZ");
  if (!dtz.empty()) view.dtz = std::abs(std::stoi(dtz));
  view.winning = list("WinningMoves");
  view.drawing = list("DrawingMoves");
  view.losing = list("LosingMoves");
  return view;
}

// The root keeps the moves of the best result, as the tool lists them; of
// winning moves only those that reach the next capture or pawn move
// soonest (every kept quiet move leaves the opponent one ply nearer to
// zeroing), of drawing moves all of them.
TEST_F(SyzygyProbe, TheRootKeepsTheMovesThatHoldTheResult) {
  struct Case {
    const char* placement;
    const char* side;
    int result;  // of the root for its side to move
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/1r6/4K1Q1", "w", SyzygyWin},   // KQvKR
      {"4k3/8/8/8/8/8/8/3QK3", "w", SyzygyWin},      // KQvK
      {"4k3/8/4K3/4P3/8/8/8/8", "w", SyzygyWin},     // KPvK
      {"8/8/8/3k4/8/8/1r6/4K1Q1", "b", SyzygyDraw},  // the rook skewers the queen
      {"8/8/4k3/8/8/8/4P3/4K3", "b", SyzygyDraw},    // KPvK, the lone king in front
      {"4k3/8/8/8/8/8/3K4/3Q4", "b", SyzygyLoss},    // KQvK, the lone king to move
      {"8/8/8/4k3/8/2b5/8/1K3R2", "w", SyzygyDraw},  // KRvKB
  };
  for (const Case& c : cases) {
    auto pos = std::make_unique<Position>();
    ASSERT_TRUE(editBoard(*pos, c.placement, c.side, "-", "-")) << c.placement;
    const ToolView view = toolView(fenOf(*pos));
    const std::vector<std::string>& best = c.result == SyzygyWin    ? view.winning
                                           : c.result == SyzygyDraw ? view.drawing
                                                                    : view.losing;
    ASSERT_FALSE(best.empty()) << c.placement;
    std::vector<Move> bestMoves;
    for (const std::string& san : best) bestMoves.push_back(algebraicMoveToDBMove(*pos, san.c_str()));
    Move all[RootListRoom];
    const int count = generatedMoves(*pos, all);
    Move kept[RootListRoom];
    std::copy(all, all + count, kept);
    const int n = filterSyzygyRootMoves(*pos, 0, kept, count, 0);
    ASSERT_TRUE(syzygyRoot.filtered) << c.placement;
    ASSERT_GT(n, 0) << c.placement;
    EXPECT_EQ(keepSyzygyRootMoves(*pos, all, count), n) << "a helper thread keeps the same moves";
    EXPECT_TRUE(std::equal(all, all + n, kept)) << c.placement;
    for (int i = 0; i < n; ++i)
      EXPECT_NE(std::find(bestMoves.begin(), bestMoves.end(), kept[i]), bestMoves.end())
          << c.placement << " " << c.side << ": " << kept[i];
    if (c.result == SyzygyDraw) {
      EXPECT_EQ(n, static_cast<int>(best.size())) << c.placement << " " << c.side;
    }
    if (c.result != SyzygyWin) continue;
    int quiet = 0;
    for (int i = 0; i < n; ++i) {
      if (pos->board[moveTo(kept[i])] != NoPiece || movePieceType(kept[i]) == Pawn) continue;
      ++quiet;
      changeBoard(*pos, kept[i]);
      EXPECT_EQ(toolView(fenOf(*pos)).dtz, view.dtz - 1) << c.placement;
      unchangeBoard(*pos);
    }
    if (std::string(c.placement) == "4k3/8/8/8/8/8/8/3QK3") {
      EXPECT_GT(quiet, 0);
      EXPECT_LT(n, static_cast<int>(best.size())) << "the slower wins are left out";
    }
  }
}

// The plies already played since the last capture or pawn move count: a
// win that the fifty-move rule would then take away is a cursed win, a draw
// plus one for the root, and its moves are still those that zero soonest.
TEST_F(SyzygyProbe, TheFiftyMoveCountAtTheRootCursesALongWin) {
  auto pos = std::make_unique<Position>();
  ASSERT_TRUE(editBoard(*pos, "8/8/3k4/8/8/1r6/8/4K2Q", "w", "-", "-"));  // KQvKR, 45 plies to zeroing
  Move all[RootListRoom];
  const int count = generatedMoves(*pos, all);
  struct Case {
    int rule50;
    int score;  // of the root, draw score 5
  };
  const Case cases[] = {{0, SyzygyWinScore - 45}, {50, SyzygyWinScore - 45}, {60, 5 + SyzygyCursedMargin}};
  std::vector<Move> fastest;
  for (const Case& c : cases) {
    Move kept[RootListRoom];
    std::copy(all, all + count, kept);
    const int n = filterSyzygyRootMoves(*pos, c.rule50, kept, count, 5);
    ASSERT_TRUE(syzygyRoot.filtered) << c.rule50;
    EXPECT_EQ(syzygyRoot.score, c.score) << c.rule50;
    if (fastest.empty()) fastest.assign(kept, kept + n);
    EXPECT_EQ(std::vector<Move>(kept, kept + n), fastest) << c.rule50;
  }
}

// ---- Over the protocol ----------------------------------------------------------

std::optional<std::string> setPath(EngineChild& engine, const std::string& path) {
  engine.send("egtpath syzygy " + path);
  return engine.waitForPrefix("Syzygy tables: ", ReplyTimeoutMs);
}

const std::string FoundLine = "Syzygy tables: up to 4 pieces found in ";

TEST(SyzygyEngine, AnnouncedAndConfiguredWithOneLine) {
  EngineChild engine;
  engine.send("xboard");
  engine.send("protover 2");
  ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs));
  const auto& lines = engine.transcript();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "feature egt=\"gaviota,syzygy\""), lines.end());

  TbTempDir empty, damaged, truncated;
  // a table's header over random bytes: the library reads outside its
  // buffers on it; a truncated copy: the library says so on the output
  {
    std::ifstream real(SyzygyDir + "/KQvKR.rtbw", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(real)), std::istreambuf_iterator<char>());
    ASSERT_GT(data.size(), 2048u);
    unsigned x = 99;
    for (size_t i = 64; i < data.size(); ++i)
      data[i] = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    std::ofstream(damaged.file("KQvKR.rtbw"), std::ios::binary) << data;
    std::ifstream again(SyzygyDir + "/KRvK.rtbw", std::ios::binary);
    std::string head((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    std::ofstream(truncated.file("KRvK.rtbw"), std::ios::binary) << head.substr(0, head.size() / 2);
  }
  for (const char* name : {"KQvK.rtbw", "KRvK.rtbw"})
    std::filesystem::create_symlink(SyzygyDir + "/" + name, damaged.file(name));
  // five pieces, not in the tables; its captures lead into them
  const std::string kqrkr = "4k3/8/8/8/8/8/6r1/R3K1Q1 w - - 0 1";

  struct PathCase {
    std::string path;
    std::string said;  // the reply begins so
    bool tablesOn;
  };
  const PathCase cases[] = {
      {SyzygyDir, FoundLine + SyzygyDir + " (45 WDL, 45 DTZ files)", true},
      {"/nonexistent/syzygy", "Syzygy tables: none found in /nonexistent/syzygy", false},
      {SyzygyDir, FoundLine, true},
      {"", "Syzygy tables: off, no path given", false},
      {" ; : ", "Syzygy tables: off, no path given", false},
      {empty.path() + ";" + SyzygyDir, FoundLine + empty.path() + ";" + SyzygyDir, true},
      {empty.path(), "Syzygy tables: none found in " + empty.path(), false},
      {damaged.path(),
       "Syzygy tables: " + damaged.file("KQvKR.rtbw") + " is damaged (the library fails on it), tables off",
       false},
      {"/nonexistent:" + SyzygyDir, FoundLine + "/nonexistent:" + SyzygyDir, true},
      {truncated.path(),
       "Syzygy tables: " + truncated.file("KRvK.rtbw") + " is damaged (the library fails on it), tables off",
       false},
  };
  engine.send("sd 6");
  for (const PathCase& c : cases) {
    const size_t mark = engine.transcript().size();
    const auto said = setPath(engine, c.path);
    ASSERT_TRUE(said) << c.path;
    EXPECT_EQ(said->rfind(c.said, 0), 0u) << *said;
    engine.send("ping 1");
    ASSERT_TRUE(engine.waitForPrefix("pong 1", ReplyTimeoutMs));
    // one line, nothing of the library's own
    const std::vector<std::string> lines = engine.linesSince(mark);
    EXPECT_EQ(lines.size(), 2u) << c.path << ": " << lines.front() << " / " << lines.back();
    const FoundMove found = searchOnce(engine, kqrkr, SearchTimeoutMs);
    ASSERT_FALSE(found.move.empty()) << c.path;
    EXPECT_EQ(found.probes > 0, c.tablesOn) << c.path;
  }
  engine.send("egtpath nalimov /tmp");
  EXPECT_TRUE(engine.waitForPrefix(
      "Error (only gaviota and syzygy tables are supported): egtpath nalimov /tmp", ReplyTimeoutMs));
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

// While the root is in the tables the analysis shows their verdict: a win
// as 19000 less the plies to zeroing (KQvK, 15), where without the tables
// it shows the evaluation.
TEST(SyzygyEngine, AnalysisLinesShowTheTablesVerdict) {
  for (const bool tables : {false, true}) {
    EngineChild engine;
    engine.send("xboard");
    if (tables) {
      ASSERT_TRUE(setPath(engine, SyzygyDir));
    }
    engine.send("post");
    engine.send("setboard 4k3/8/8/8/8/8/8/3QK3 w - - 0 1");
    engine.send("analyze");
    // the first thinking line, at depth 8
    const auto line =
        engine.waitFor([](const std::string& l) { return l.rfind("  8 ", 0) == 0; }, SearchTimeoutMs);
    ASSERT_TRUE(line) << tables;
    int depth = 0, score = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "%d %d", &depth, &score), 2) << *line;
    if (tables) {
      EXPECT_EQ(score, SyzygyWinScore - 15) << *line;
    } else {
      EXPECT_LT(score, SyzygyWinScore - 1000) << *line;
    }
    engine.send("exit");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
  }
}

TEST(SyzygyEngine, PathFromSettingsFileAndCommandLine) {
  {
    TbTempDir dir;
    std::ofstream(dir.file("dw-C10_x64_QX.ini")) << "egtpath syzygy " << SyzygyDir << "\r\n";
    EngineChild engine({}, dir.path());
    const auto line = engine.waitForPrefix("Syzygy tables: ", ReplyTimeoutMs);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(FoundLine + SyzygyDir, 0), 0u) << *line;
  }
  EngineChild engine({"-egtpath", "syzygy", SyzygyDir});
  const auto line = engine.waitForPrefix("Syzygy tables: ", ReplyTimeoutMs);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind(FoundLine + SyzygyDir, 0), 0u) << *line;
}

// The engine plays both sides from won positions: the winner mates, and
// no fifty-move or repetition draw (which the engine would announce after
// its move) comes first; also with helper threads.
TEST(SyzygyEngine, WonPositionsAreConvertedAgainstItself) {
  EngineChild engine({"-egtpath", "syzygy", SyzygyDir});
  ASSERT_TRUE(engine.waitForPrefix(FoundLine, ReplyTimeoutMs));
  engine.send("xboard");
  engine.send("sd 5");
  const char* const wins[] = {"8/8/8/3k4/8/8/1r6/4K1Q1 w - - 0 1", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1"};
  for (const char* fen : wins) {
    if (fen == wins[1]) engine.send("cores 3");
    engine.send(std::string("setboard ") + fen);
    bool over = false, mated = false;
    int longest = 0;
    for (int ply = 0; ply < 200 && !over; ++ply) {
      const size_t mark = engine.transcript().size();
      engine.send("go");
      const auto move = engine.waitForPrefix("move ", SearchTimeoutMs);
      ASSERT_TRUE(move) << fen << " ply " << ply;
      engine.send("ping " + std::to_string(ply + 1));
      ASSERT_TRUE(engine.waitForPrefix("pong", ReplyTimeoutMs));
      for (const std::string& line : engine.linesSince(mark)) {
        mated |= line.find("Mates}") != std::string::npos;
        over |= line.find("1-0") == 0 || line.find("0-1") == 0 || line.find("1/2-1/2") == 0;
      }
      longest = ply;
    }
    EXPECT_TRUE(mated) << fen << " after " << longest << " plies";
    engine.send("force");
  }
}

}  // namespace
