// The engine program with the Debian three-piece Gaviota set on `egtpath`:
// its scores are the probing library's distances to mate, it mates in
// exactly that many moves, it uses our own tables beside them, and bad
// paths leave it searching without tables.
#include <gtb-probe.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "engine_child.h"
#include "found_move.h"
#include "gaviota.h"
#include "probe.h"
#include "tb_fixture.h"

namespace {

// Debian's gaviotatb package: the same five tables in four compression
// schemes, gtb1 (cp1) to gtb4 (cp4).
const std::string GaviotaDir = "/usr/share/gaviotatb/gtb4";
constexpr int SearchTimeoutMs = 20000;
constexpr int MateScore = 30000;  // mate in N moves at the root scores MateScore - N

struct TablePosition {
  const char* placement;
  const char* side;
};

// The library's own answer for a position, asked directly (not through the
// engine): moves to mate, positive when the side to move mates, negative
// when it is mated, 0 for a draw.
int libraryMoves(const TablePosition& p) {
  static const char** paths = tbpaths_add(tbpaths_init(), GaviotaDir.c_str());
  if (!tb_is_initialized()) {
    tb_init(0, tb_CP4, paths);
    tbcache_init(1 << 20, 0);
  }
  unsigned squares[2][17];
  unsigned char pieces[2][17];
  int count[2] = {0, 0};
  int rank = 7, file = 0;
  for (const char* c = p.placement; *c != '\0'; ++c) {
    if (*c == '/') {
      --rank;
      file = 0;
    } else if (std::isdigit(static_cast<unsigned char>(*c))) {
      file += *c - '0';
    } else {
      const int side = std::isupper(static_cast<unsigned char>(*c)) ? 0 : 1;
      const std::string kinds = "pnbrqk";
      squares[side][count[side]] = static_cast<unsigned>(rank * 8 + file);
      pieces[side][count[side]] = static_cast<unsigned char>(
          tb_PAWN + kinds.find(static_cast<char>(std::tolower(static_cast<unsigned char>(*c)))));
      ++count[side];
      ++file;
    }
  }
  for (int side = 0; side < 2; ++side) {
    squares[side][count[side]] = tb_NOSQUARE;
    pieces[side][count[side]] = tb_NOPIECE;
  }
  const unsigned stm = p.side[0] == 'w' ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  unsigned info = tb_UNKNOWN, plies = 0;
  EXPECT_TRUE(tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0], pieces[1],
                            &info, &plies))
      << p.placement;
  if (info == tb_DRAW) return 0;
  const bool whiteMates = info == tb_WMATE;
  const bool moverMates = whiteMates == (stm == tb_WHITE_TO_MOVE);
  // a mate in N moves is 2N - 1 plies away, being mated in N is 2N
  return moverMates ? static_cast<int>(plies + 1) / 2 : -static_cast<int>(plies / 2);
}

// The root score of a mate in N (N > 0) or of being mated in -N moves.
int rootScoreOf(int moves) {
  if (moves == 0) return 0;
  return moves > 0 ? MateScore - moves : -moves - 29999;
}

// Searches the position once and reads the statistics block.
FoundMove search(EngineChild& engine, const TablePosition& p) {
  return searchOnce(engine, std::string(p.placement) + " " + p.side + " - - 0 1", SearchTimeoutMs);
}

std::optional<std::string> setGaviota(EngineChild& engine, const std::string& path) {
  engine.send("egtpath gaviota " + path);
  return engine.waitForPrefix("Gaviota tables: ", ReplyTimeoutMs);
}

const std::string FoundLine = "Gaviota tables: 3-piece (all) found in " + GaviotaDir;

TEST(GaviotaEngine, FoundMoveScoresAreTheLibrarysDistances) {
  EngineChild engine;
  engine.send("xboard");
  engine.send("protover 2");
  ASSERT_TRUE(engine.waitForPrefix("feature done=1", ReplyTimeoutMs));
  // announced with the other features, before done
  bool announced = false;
  for (const std::string& line : engine.transcript()) announced |= line == "feature egt=\"gaviota,syzygy\"";
  EXPECT_TRUE(announced);
  const auto said = setGaviota(engine, GaviotaDir);
  ASSERT_TRUE(said);
  EXPECT_EQ(said->rfind(FoundLine, 0), 0u) << *said;
  engine.send("sd 6");

  const TablePosition cases[] = {
      {"8/8/8/3k4/8/8/8/4K1Q1", "w"},  // kqk
      {"8/8/8/3k4/8/8/8/4K1Q1", "b"},  // kqk, the lone king to move
      {"8/8/3k4/8/8/8/8/R3K3", "w"},   // krk
      {"8/8/8/8/3k4/8/8/R3K3", "b"},   // krk, the lone king to move
      {"7k/8/8/8/8/8/8/KR6", "w"},     // krk, a long one
      {"8/8/8/8/8/4k3/4p3/2K5", "b"},  // kpk, black promotes
      {"4k3/8/4K3/4P3/8/8/8/8", "w"},  // kpk
      {"4k3/8/4K3/4P3/8/8/8/8", "b"},  // kpk, the lone king to move
      {"8/8/8/8/8/8/2k1p3/4K3", "w"},  // kpk, drawn: the pawn falls
      {"4k3/8/8/4P3/8/8/8/4K3", "b"},  // kpk, drawn
      {"8/8/8/8/8/5k2/p7/K7", "b"},    // kpk, drawn: the rook pawn
  };
  int drawn = 0, lost = 0;
  // the helper threads of a parallel search probe the tables too
  for (const std::string cores : {"1", "4"}) {
    engine.send("cores " + cores);
    for (const TablePosition& p : cases) {
      const int moves = libraryMoves(p);
      drawn += moves == 0;
      lost += moves < 0;
      const FoundMove found = search(engine, p);
      ASSERT_FALSE(found.move.empty()) << p.placement;
      EXPECT_EQ(found.score, rootScoreOf(moves))
          << p.placement << " " << p.side << ": " << moves << " moves, cores " << cores;
      EXPECT_GT(found.hits, 0) << p.placement;
      EXPECT_LE(found.hits, found.probes) << p.placement;
    }
  }
  EXPECT_EQ(drawn, 6) << "the three drawn cases, at 1 and 4 cores";
  EXPECT_GE(lost, 2) << "too few lost cases";
}

// Both sides played by the engine: the winner takes the shortest way and
// the loser the longest, so the game lasts exactly the table's distance.
TEST(GaviotaEngine, GamesAgainstItselfLastTheTableDistance) {
  EngineChild engine;
  engine.send("xboard");
  ASSERT_TRUE(setGaviota(engine, GaviotaDir));
  engine.send("sd 6");
  const TablePosition cases[] = {
      {"7k/8/8/8/8/8/8/KR6", "w"}, {"8/8/8/3k4/8/8/8/4K1Q1", "w"}, {"8/8/8/8/8/4k3/4p3/2K5", "b"}};
  for (const TablePosition& p : cases) {
    const int moves = libraryMoves(p);
    ASSERT_GT(moves, 0) << p.placement;
    // the last game with helper threads
    if (&p == &cases[2]) engine.send("cores 4");
    engine.send(std::string("setboard ") + p.placement + " " + p.side + " - - 0 1");
    int winnerMoves = 0;
    bool mated = false;
    for (int ply = 0; ply < 2 * moves + 2 && !mated; ++ply) {
      const size_t mark = engine.transcript().size();
      engine.send("go");
      ASSERT_TRUE(engine.waitForPrefix("move ", SearchTimeoutMs)) << p.placement << " ply " << ply;
      if (ply % 2 == 0) ++winnerMoves;
      engine.send("ping " + std::to_string(ply + 1));
      ASSERT_TRUE(engine.waitForPrefix("pong", ReplyTimeoutMs));
      for (const std::string& line : engine.linesSince(mark))
        mated |= line.find("Mates}") != std::string::npos;
    }
    EXPECT_TRUE(mated) << p.placement;
    EXPECT_EQ(winnerMoves, moves) << p.placement;
    engine.send("force");
  }
}

// Our tables on tbpath (krk, and kbnk where the build makes it) and
// Gaviota's on egtpath (kqk, kpk, kbk, knk but no krk): each material is
// answered, exactly, by the one set that has it.
TEST(GaviotaEngine, OurTablesAndGaviotaTablesTogether) {
  const std::string ours = tbCachedThreePieceTables();
  TbTempDir dirs;
  namespace fs = std::filesystem;
  fs::create_directories(dirs.file("ours"));
  fs::create_directories(dirs.file("gaviota"));
  for (const char* name : {"krk.nbw", "krk.nbb"})
    fs::create_symlink(ours + "/plain/" + name, dirs.file("ours") + "/" + name);
  for (const char* name : {"kqk", "kpk", "kbk", "knk"})
    fs::create_symlink(GaviotaDir + "/" + name + ".gtb.cp4", dirs.file("gaviota") + "/" + name + ".gtb.cp4");
  std::string tbpath = dirs.file("ours");
  if (TbCachedKbnk) tbpath += ";" + ours + "/kbnk";

  // our tables' distances, in-process
  testing::internal::CaptureStdout();
  InitialiseTB(tbpath.c_str());
  testing::internal::GetCapturedStdout();
  auto ourMoves = [](const TablePosition& p) {
    Position position;
    EXPECT_TRUE(editBoard(position, p.placement, p.side, "-", "-"));
    int score = 0;
    EXPECT_EQ(ProbeEGTB(position, &score, 0), 1) << p.placement;
    return score > 0 ? 29999 - score : -(score + 29999);
  };

  EngineChild engine;
  engine.send("xboard");
  engine.send("tbpath " + tbpath);
  ASSERT_TRUE(engine.waitForPrefix("Including", ReplyTimeoutMs));
  const auto said = setGaviota(engine, dirs.file("gaviota"));
  ASSERT_TRUE(said);
  EXPECT_EQ(said->rfind("Gaviota tables: 3-piece (", 0), 0u) << *said;
  engine.send("sd 6");

  struct Case {
    TablePosition position;
    bool ours;
  };
  std::vector<Case> cases = {{{"8/8/3k4/8/8/8/8/R3K3", "w"}, true},
                             {{"8/8/8/8/3k4/8/8/R3K3", "b"}, true},
                             {{"8/8/8/3k4/8/8/8/4K1Q1", "w"}, false},
                             {{"8/8/8/8/8/4k3/4p3/2K5", "b"}, false}};
  if (TbCachedKbnk) cases.push_back({{"8/8/8/4k3/8/8/8/4KBN1", "w"}, true});
  for (const Case& c : cases) {
    const int moves = c.ours ? ourMoves(c.position) : libraryMoves(c.position);
    ASSERT_NE(moves, 0) << c.position.placement;
    const FoundMove found = search(engine, c.position);
    EXPECT_EQ(found.score, rootScoreOf(moves)) << c.position.placement << " " << c.position.side;
  }
}

// Bad commands and paths say so in one line, crash nothing, and the search
// goes on, with the tables or without them.
TEST(GaviotaEngine, BadPathsAndTypesAreReportedAndChangeNothing) {
  TbTempDir empty;
  EngineChild engine;
  engine.send("xboard");
  engine.send("sd 6");
  const TablePosition kqk = {"8/8/8/3k4/8/8/8/4K1Q1", "w"};
  const int mate = rootScoreOf(libraryMoves(kqk));
  engine.send("ping 9");
  ASSERT_TRUE(engine.waitForPrefix("pong 9", ReplyTimeoutMs));

  // another type: refused, the tables stay off
  size_t mark = engine.transcript().size();
  engine.send("egtpath nalimov " + GaviotaDir);
  engine.send("ping 1");
  ASSERT_TRUE(engine.waitForPrefix("pong 1", ReplyTimeoutMs));
  EXPECT_EQ(
      engine.linesSince(mark),
      (std::vector<std::string>{
          "Error (only gaviota and syzygy tables are supported): egtpath nalimov " + GaviotaDir, "pong 1"}));
  FoundMove found = search(engine, kqk);
  EXPECT_EQ(found.hits, 0);
  EXPECT_NE(found.score, mate);

  // on, then another type again: still on
  ASSERT_TRUE(setGaviota(engine, GaviotaDir));
  mark = engine.transcript().size();
  engine.send("egtpath");
  engine.send("ping 2");
  ASSERT_TRUE(engine.waitForPrefix("pong 2", ReplyTimeoutMs));
  EXPECT_EQ(
      engine.linesSince(mark),
      (std::vector<std::string>{"Error (only gaviota and syzygy tables are supported): egtpath", "pong 2"}));
  EXPECT_EQ(search(engine, kqk).score, mate);

  // unusable paths turn the tables off
  struct BadPath {
    std::string path;
    std::string said;
  };
  const BadPath bad[] = {
      {"/nonexistent/gtb", "Gaviota tables: none found in /nonexistent/gtb"},
      {empty.path() + ";" + empty.path() + "/missing",
       "Gaviota tables: none found in " + empty.path() + ";" + empty.path() + "/missing"},
      {"/usr/share/gaviotatb", "Gaviota tables: none found in /usr/share/gaviotatb"},  // the parent only
      {"", "Gaviota tables: off, no path given"},
      {" ; : ", "Gaviota tables: off, no path given"},
  };
  for (const BadPath& b : bad) {
    ASSERT_TRUE(setGaviota(engine, GaviotaDir));
    const auto line = setGaviota(engine, b.path);
    ASSERT_TRUE(line) << b.path;
    EXPECT_EQ(*line, b.said);
    found = search(engine, kqk);
    EXPECT_FALSE(found.move.empty()) << b.path;
    EXPECT_EQ(found.probes, 0) << b.path;
  }

  // a damaged file (as a truncated download or a disk error leaves it)
  // would make the library read far outside its buffers on a probe
  TbTempDir damaged;
  std::filesystem::create_symlink(GaviotaDir + "/krk.gtb.cp4", damaged.file("krk.gtb.cp4"));
  {
    std::ofstream garbage(damaged.file("kqk.gtb.cp4"), std::ios::binary);
    unsigned x = 12345;
    for (int i = 0; i < 9443; ++i) {
      x = x * 1103515245u + 12345u;
      garbage.put(static_cast<char>(x >> 16 & 255));
    }
  }
  ASSERT_TRUE(setGaviota(engine, GaviotaDir));
  const auto refused = setGaviota(engine, damaged.path());
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, "Gaviota tables: " + damaged.file("kqk.gtb.cp4") +
                          " is damaged (the library fails on it), tables off");
  found = search(engine, kqk);
  EXPECT_FALSE(found.move.empty());
  EXPECT_EQ(found.probes, 0);

  // a list: the first directory is unusable, the second has the set, in
  // another compression scheme
  const auto line = setGaviota(engine, "/nonexistent:/usr/share/gaviotatb/gtb2");
  ASSERT_TRUE(line);
  EXPECT_EQ(
      line->rfind("Gaviota tables: 3-piece (all) found in /nonexistent:/usr/share/gaviotatb/gtb2 (scheme cp2",
                  0),
      0u)
      << *line;
  EXPECT_EQ(search(engine, kqk).score, mate);
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(ReplyTimeoutMs), 0);
}

// egtpath from the settings file and as a dash argument, before any GUI input.
TEST(GaviotaEngine, PathFromSettingsFileAndCommandLine) {
  {
    TbTempDir dir;
    std::ofstream(dir.file("dw-C10_x64_QX.ini")) << "egtpath gaviota " << GaviotaDir << "\r\n";
    EngineChild engine({}, dir.path());
    const auto line = engine.waitForPrefix("Gaviota tables: ", ReplyTimeoutMs);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind(FoundLine + " (", 0), 0u) << *line;
  }
  EngineChild engine({"-egtpath", "gaviota", GaviotaDir, "-sd", "6"});
  const auto line = engine.waitForPrefix("Gaviota tables: ", ReplyTimeoutMs);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind(FoundLine + " (", 0), 0u) << *line;
  const TablePosition krk = {"8/8/3k4/8/8/8/8/R3K3", "w"};
  EXPECT_EQ(search(engine, krk).score, rootScoreOf(libraryMoves(krk)));
}

// In-process: the cache follows the memory command's share, probes and hits
// are counted, and positions the tables cannot hold are not asked.
TEST(GaviotaProbe, CacheShareCountsAndConditions) {
  initBitboards();
  EXPECT_EQ(gaviotaCacheBytes(), DefaultGaviotaCacheBytes);
  EXPECT_EQ(setGaviotaMemory(128), 16u << 20);
  testing::internal::CaptureStdout();
  setGaviotaPath(GaviotaDir.c_str());
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("cache 16 MB)"), std::string::npos) << said;
  EXPECT_EQ(gaviotaMaxPieces, 3);
  // a later memory resizes the cache of the tables in use
  EXPECT_EQ(setGaviotaMemory(4), 1u << 20);

  struct Case {
    const char* placement;
    const char* side;
    const char* castling;
    bool asked;
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/8/4K1Q1", "w", "-", true}, {"4k3/8/4K3/4P3/8/8/8/8", "b", "-", true},
      {"4k3/8/8/8/8/8/8/R3K3", "w", "Q", false},  // a castling right
      {"4k3/8/8/8/8/8/8/R3K3", "w", "-", true},  {"4k3/8/8/8/8/8/P7/R3K3", "w", "-", false},  // four pieces
      {"8/8/8/8/8/5k2/p7/K7", "b", "-", true},                                                // drawn
  };
  constexpr int Draw = 7;  // the draw score the caller gives
  for (const Case& c : cases) {
    Position pos;
    ASSERT_TRUE(editBoard(pos, c.placement, c.side, c.castling, "-")) << c.placement;
    tbProbes = tbHits = 0;
    int score = 12345;
    const int answered = probeGaviota(pos, &score, 3, true, Draw);
    EXPECT_EQ(answered, c.asked ? 1 : 0) << c.placement;
    EXPECT_EQ(tbProbes, c.asked ? 1 : 0) << c.placement;
    EXPECT_EQ(tbHits, answered) << c.placement;
    if (!c.asked) continue;
    // at ply 3 a mate in N moves for the side to move is 2N - 1 plies off
    const int moves = libraryMoves({c.placement, c.side});
    const int matedPly = 3 + (moves > 0 ? 2 * moves - 1 : -2 * moves);
    EXPECT_EQ(score, moves == 0  ? Draw
                     : moves > 0 ? 29999 - matedPly / 2
                                 : matedPly / 2 - 29999)
        << c.placement;
  }
  testing::internal::CaptureStdout();
  setGaviotaPath("");
  said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Gaviota tables: off, no path given\n");
  EXPECT_EQ(gaviotaMaxPieces, 0);
  Position pos;
  ASSERT_TRUE(editBoard(pos, "8/8/8/3k4/8/8/8/4K1Q1", "w", "-", "-"));
  int score = 0;
  EXPECT_EQ(probeGaviota(pos, &score, 1, true, Draw), 0);
  setGaviotaMemory(256);
  EXPECT_EQ(gaviotaCacheBytes(), 32u << 20);
}

}  // namespace
