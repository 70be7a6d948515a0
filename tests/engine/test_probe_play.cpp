// The engine program with `tbpath` set to generated tables: its mate scores
// agree with the tables' distances, it counts probes and hits, and it mates
// from table positions playing both sides.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "board.h"
#include "egtb.h"
#include "engine_child.h"
#include "found_move.h"
#include "probe.h"
#include "tb_fixture.h"

namespace {

constexpr int SearchTimeoutMs = 20000;
constexpr int MateScore = 30000;  // a root score of MateScore - N mates in N moves
constexpr const char* SearchDepth = "sd 6";

struct TablePosition {
  const char* fen;  // placement and side
  const char* side;
};

// Tables the engine reads: the shared test set (kbnk in plain builds).
class TbEngine : public testing::Test {
 protected:
  void SetUp() override {
    const std::string tables = tbCachedThreePieceTables();
    withKbnk = TbCachedKbnk;
    kbnk = withKbnk ? ";" + tables + "/kbnk" : "";
    paths = tables + "/plain" + kbnk;
    compressedDir = tables + "/compressed";
    // The same tables in-process, to know their distances.
    testing::internal::CaptureStdout();
    InitialiseTB(paths.c_str());
    testing::internal::GetCapturedStdout();
    position = std::make_unique<Position>();
  }

  // Moves to mate by the table: positive when the side to move mates,
  // negative when it is mated.
  int tableMoves(const TablePosition& p) {
    EXPECT_TRUE(editBoard(*position, p.fen, p.side, "-", "-")) << p.fen;
    int score = 0;
    EXPECT_EQ(ProbeEGTB(*position, &score, 0), 1) << p.fen;
    // At ply 0: a win in N scores 29999 - N, a loss in N scores N - 29999.
    return score > 0 ? 29999 - score : -(score + 29999);
  }

  void startEngine(EngineChild& engine) {
    engine.send("xboard");
    engine.send("tbpath " + paths);
    ASSERT_TRUE(engine.waitForPrefix(withKbnk ? "Including 4-man" : "Including 3-man", ReplyTimeoutMs));
    engine.send(SearchDepth);
  }

  // The same tables compressed (kbnk stays plain).
  std::string compressedPaths() const { return compressedDir + kbnk; }

  std::string paths;
  std::string kbnk;
  std::string compressedDir;
  bool withKbnk = false;
  std::unique_ptr<Position> position;
};

// Searches the position once and reads the statistics block.
FoundMove search(EngineChild& engine, const TablePosition& p) {
  return searchOnce(engine, std::string(p.fen) + " " + p.side + " - - 0 1", SearchTimeoutMs);
}

const TablePosition ThreePiecePositions[] = {
    {"8/8/8/3k4/8/8/8/4K1Q1", "w"},  // kqk
    {"7k/8/8/8/8/8/8/KR6", "w"},     // krk, a mate in 10, far beyond the depth
    {"8/8/3k4/8/8/8/8/R3K3", "w"},   // krk
    {"8/8/8/8/3k4/8/8/R3K3", "b"},   // krk, the lone king to move
    {"8/8/8/8/8/4k3/4p3/2K5", "b"},  // kpk, black promotes
    {"4k3/8/4K3/4P3/8/8/8/8", "w"},  // kpk
};

TEST_F(TbEngine, FoundMoveScoresAreTheTablesDistances) {
  EngineChild engine;
  startEngine(engine);
  std::vector<TablePosition> cases(std::begin(ThreePiecePositions), std::end(ThreePiecePositions));
  if (withKbnk) cases.push_back({"8/8/8/4k3/8/8/8/4KBN1", "w"});
  // The helper threads of a parallel search probe the tables too, plain
  // and compressed: kept off them, they fill the shared transposition table
  // with plain evaluations that cut the main thread off before its own
  // probe. A new tbpath while helpers have read the old tables.
  const std::string compressed = compressedPaths();
  for (const std::string& set : {paths, compressed, paths}) {
    engine.send("tbpath " + set);
    for (const std::string cores : {"1", "4"}) {
      engine.send("cores " + cores);
      for (const TablePosition& p : cases) {
        const int moves = tableMoves(p);
        ASSERT_NE(moves, 0) << p.fen << ": a won or lost position";
        const FoundMove found = search(engine, p);
        ASSERT_FALSE(found.move.empty()) << p.fen;
        // Mate in N moves at the root scores 30000 - N; mated in N, N - 29999.
        const int expected = moves > 0 ? MateScore - moves : -moves - 29999;
        EXPECT_EQ(found.score, expected) << p.fen << " " << p.side << ", " << set << ", cores " << cores;
        EXPECT_GT(found.probes, 0) << p.fen;
        EXPECT_GT(found.hits, 0) << p.fen;
        EXPECT_LE(found.hits, found.probes) << p.fen;
      }
    }
  }
}

TEST_F(TbEngine, MatesFromTablePositionsPlayingBothSides) {
  EngineChild engine;
  startEngine(engine);
  // The three-piece games last exactly the table's distance: the winner
  // takes the shortest way and the loser the longest. In kbnk a tempo may
  // be lost now and then (see the search test of the same name).
  struct Game {
    TablePosition start;
    const char* cores;
    bool exact;
  };
  std::vector<Game> cases = {{{"8/8/8/3k4/8/8/8/4K1Q1", "w"}, "1", true},
                             {{"8/8/3k4/8/8/8/8/R3K3", "w"}, "1", true},
                             {{"7k/8/8/8/8/8/8/KR6", "w"}, "1", true},
                             {{"7k/8/8/8/8/8/8/KR6", "w"}, "4", true}};
  if (withKbnk) cases.push_back({{"8/8/8/8/8/2k5/8/KBN5", "w"}, "1", false});
  for (const auto& [p, cores, exact] : cases) {
    const int moves = tableMoves(p);
    ASSERT_GT(moves, 0) << p.fen;
    const int allowed = exact ? moves : moves + moves / 8 + 1;
    engine.send(std::string("cores ") + cores);
    engine.send(std::string("setboard ") + p.fen + " " + p.side + " - - 0 1");
    int winnerMoves = 0;
    bool mated = false;
    for (int ply = 0; ply < 2 * allowed + 2 && !mated; ++ply) {
      const size_t mark = engine.transcript().size();
      engine.send("go");
      ASSERT_TRUE(engine.waitForPrefix("move ", SearchTimeoutMs)) << p.fen << " ply " << ply;
      if (ply % 2 == 0) ++winnerMoves;
      engine.send("ping " + std::to_string(ply + 1));
      ASSERT_TRUE(engine.waitForPrefix("pong", ReplyTimeoutMs));
      for (const std::string& line : engine.linesSince(mark))
        mated |= line.find("Mates}") != std::string::npos;
    }
    EXPECT_TRUE(mated) << p.fen << ", cores " << cores;
    EXPECT_LE(winnerMoves, allowed) << p.fen << ", cores " << cores;
    EXPECT_GE(winnerMoves, moves) << p.fen << ", cores " << cores;
    engine.send("force");
  }
}

}  // namespace
