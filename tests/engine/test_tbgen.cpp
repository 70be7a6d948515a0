// The table generator: published maximal mate distances, the independent
// verifier, the byte encoding, and its rules model against the engine's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "bitboard.h"
#include "board.h"
#include "egtb.h"
#include "egtb_generate.h"
#include "egtb_rules.h"
#include "tb_fixture.h"

namespace {

// The distances are in moves, not plies, as report.longestWin gives them; 0 stands for a table
// without any mate.
struct PublishedLongest {
  const char* name;
  int moves;  // longest mate, either side to move
};

// Reads the named table back from disk and verifies that copy in place of the one in the store.
// The store is taken by value on purpose: its entry is pointed at the local `written`, which dies
// on return, so the caller's store must keep its own pointer. A failed load is recorded but does
// not stop the function, because ASSERT cannot be used where a value is returned.
TbVerifyReport verifyFromFiles(const std::string& dir, const char* name, TbValueStore store) {
  const int table = tbTableByName(name);
  TbTableValues written;
  std::string error;
  EXPECT_TRUE(tbLoadTable(table, dir, written, error)) << error;
  store.tables[table] = &written;
  return tbVerify(table, store, tbTestThreads());
}

TEST(TbGenerate, ThreePieceTablesHaveThePublishedLongestMates) {
  // Generated once per build for all table tests, checked here as written.
  const std::string dir = tbCachedThreePieceTables() + "/plain";
  TbValueStore store;
  // Owns the tables, while the store only holds plain pointers to them. The unique_ptr keeps each
  // table at its address when the vector grows.
  std::vector<std::unique_ptr<TbTableValues>> loaded;
  for (const char* name : {"knk", "kbk", "krk", "kqk", "kpk"}) {
    loaded.push_back(std::make_unique<TbTableValues>());
    std::string error;
    ASSERT_TRUE(tbLoadTable(tbTableByName(name), dir, *loaded.back(), error)) << error;
    // All five are loaded before the first check, since verifying kpk looks up the tables its
    // promotions lead to.
    store.tables[tbTableByName(name)] = loaded.back().get();
  }
  const PublishedLongest cases[] = {{"knk", 0}, {"kbk", 0}, {"krk", 16}, {"kqk", 10}, {"kpk", 28}};
  for (const PublishedLongest& c : cases) {
    const TbVerifyReport report = verifyFromFiles(dir, c.name, store);
    EXPECT_EQ(report.mismatches, 0u) << report.firstMismatch;
    EXPECT_EQ(report.longestWin, c.moves) << c.name;
    EXPECT_GT(report.positions, 0u);
    if (c.moves == 0) {
      EXPECT_EQ(report.draws, report.positions) << c.name;
    }
  }
}

TEST(TbGenerate, FourPieceTableOfTwoBishops) {
#ifdef DW_SANITIZE
  GTEST_SKIP() << "too slow under the sanitizers; the three-piece tables run the same code";
#endif
  TbTempDir dir;
  // kbk is needed as well: capturing one of the bishops leads into it.
  TbGeneratedTables tables(dir.path(), {"kbk", "kbbk"});
  const TbVerifyReport report = verifyFromFiles(dir.path(), "kbbk", tables.store);
  EXPECT_EQ(report.mismatches, 0u) << report.firstMismatch;
  EXPECT_EQ(report.longestWin, 19);
}

TEST(TbGenerate, VerifierCatchesAWrongValue) {
  TbTempDir dir;
  TbGeneratedTables tables(dir.path(), {"kqk"});
  TbTableValues* kqk = tables.store.tables[5];
  // Make one won position a move slower, and one a draw.
  int changed = 0;
  // Odd plies are wins for the side to move, so adding 2 keeps the win and lengthens it by one
  // move: 5 plies, mate in 3, becomes 7, mate in 4. The test v > 3 leaves mates in one and two
  // alone, and the bound keeps special values out.
  for (std::uint16_t& v : kqk->plies[0]) {
    if (v < TbPlyLongLoss && (v & 1) && v > 3 && changed < 2) {
      v = changed == 0 ? static_cast<std::uint16_t>(v + 2) : TbPlyDraw;
      ++changed;
    }
  }
  const TbVerifyReport report = tbVerify(5, tables.store, tbTestThreads());
  // At least two, not exactly two, because positions whose value follows from a changed one may
  // disagree as well.
  EXPECT_GE(report.mismatches, 2u);
  EXPECT_NE(report.firstMismatch.find("kqk white to move"), std::string::npos);
}

TEST(TbGenerate, DependenciesFollowCapturesAndPromotions) {
  auto names = [](const char* table) {
    std::vector<std::string> result;
    for (int n : tbDependencies(tbTableByName(table))) result.push_back(tbTableNames[n]);
    return result;
  };
  // Capturing the queen leaves bare kings, which need no table.
  EXPECT_EQ(names("kqk"), std::vector<std::string>{});
  // One table for each promotion piece; losing the pawn again leaves bare kings.
  EXPECT_EQ(names("kpk"), (std::vector<std::string>{"knk", "kbk", "krk", "kqk"}));
  // If the rook takes the queen, the rest is krk with the colours exchanged.
  EXPECT_EQ(names("kqkr"), (std::vector<std::string>{"krk", "kqk"}));
  const std::vector<std::string> kpkp = names("kpkp");
  for (const char* needed : {"kpk", "kqkp", "knkp"})
    EXPECT_NE(std::find(kpkp.begin(), kpkp.end(), needed), kpkp.end()) << needed;
}

TEST(TbGenerate, MissingDependencyIsReported) {
  TbValueStore empty;
  TbTableValues out;
  std::string error;
  EXPECT_FALSE(tbGenerate(tbTableByName("kpk"), empty, TbGenerateOptions{}, out, error));
  EXPECT_NE(error.find("kpk"), std::string::npos);
}

TEST(TbGenerate, OddTableFilesAreRefusedWithoutReadingThem) {
  TbTempDir dir;
  const std::string kqk = dir.file("kqk.nbw");
  auto load = [&] {
    TbTableValues values;
    std::string error;
    EXPECT_FALSE(tbLoadTable(tbTableByName("kqk"), dir.path(), values, error));
    return error;
  };
  // A sparse file far larger than the table (and than memory).
  const int fd = open(kqk.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 1 TiB without data blocks. The shift is done in off_t because 1 << 40 overflows an int.
  ASSERT_EQ(ftruncate(fd, off_t{1} << 40), 0);
  close(fd);
  EXPECT_EQ(load(), kqk + " has the wrong size");
  std::filesystem::remove(kqk);
  // A directory gets the same answer as an absent file, and so does the FIFO below.
  std::filesystem::create_directory(kqk);
  EXPECT_EQ(load(), kqk + " not found");
  std::filesystem::remove(kqk);
  ASSERT_EQ(mkfifo(kqk.c_str(), 0644), 0);
  // Should the FIFO be opened, this writer lets the read go on instead of
  // blocking the test.
  std::thread writer([&] {
    const int fifo = open(kqk.c_str(), O_WRONLY);
    if (fifo >= 0) close(fifo);
  });
  EXPECT_EQ(load(), kqk + " not found");
  // If the load left the FIFO alone, the writer is still blocked in open() until a reader appears.
  // O_NONBLOCK lets this open return even without a writer, and the descriptor stays open until
  // after the join, in case the thread has not reached its own open yet.
  const int reader = open(kqk.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) close(reader);
}

// ---- Encoding ------------------------------------------------------------------

TEST(TbEncoding, BytesAndWideValuesRoundTrip) {
  // Wins count down from 127 by moves: 3 plies are 2 moves, giving 125, and 251 plies give 1.
  // Losses count up from -125: 248 plies give -125 + 124 = -1. The next of each, 253 and 250,
  // would land on 0, the draw, so -128 and -127 mark them as too long for a byte.
  struct Case {
    std::uint16_t plies;
    int byte;
  } cases[] = {{1, 126},  {3, 125},  {251, 1},    {253, -128},    {0, -125},
               {2, -124}, {248, -1}, {250, -127}, {TbPlyDraw, 0}, {TbPlyBroken, 127}};
  for (const Case& c : cases) EXPECT_EQ(tbByteOfPlies(c.plies), c.byte) << c.plies;
  for (std::uint16_t plies = 0; plies < 249; ++plies) {
    EXPECT_EQ(tbPliesOfByte(tbByteOfPlies(plies)), plies);
    EXPECT_EQ(tbPliesOfWide(tbWideOfPlies(plies)), plies);
  }
  // The two marks keep only win or loss; the distance itself needs the wide form, as 1001 shows
  // below.
  EXPECT_EQ(tbPliesOfByte(-128), TbPlyLongWin);
  EXPECT_EQ(tbPliesOfByte(-127), TbPlyLongLoss);
  EXPECT_EQ(tbPliesOfWide(tbWideOfPlies(1001)), 1001);
}

// ---- Rules model against the engine's ------------------------------------------------

std::string fenOf(const TbPosition& pos) {
  // Tablebase square rank * 8 + file; FEN runs from a8.
  static const char letters[2][7] = {"PNBRQK", "pnbrqk"};
  std::string placement;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      // The board holds an index into pieces, negative on an empty square.
      const int i = pos.board[rank * 8 + file];
      if (i < 0) {
        ++empty;
        continue;
      }
      if (empty) placement += static_cast<char>('0' + empty);
      empty = 0;
      placement += letters[pos.pieces[i].color][pos.pieces[i].kind];
    }
    if (empty) placement += static_cast<char>('0' + empty);
    if (rank) placement += '/';
  }
  return placement;
}

// Legal moves by the engine: pseudo-legal destinations tried with make and
// the attack counts.
int engineLegalMoveCount(Position& pos) {
  int legal = 0;
  const Color us = pos.sideToMove;
  for (Square from = 0; from < 64; ++from) {
    const PieceType piece = pos.board[from];
    if (piece == NoPiece || !(pos.colorBB[us] >> from & 1)) continue;
    for (Square to = 0; to < 64; ++to) {
      if (pos.colorBB[us] >> to & 1) continue;
      const bool pawn = piece == Pawn;
      const int forward = us == White ? 1 : -1;
      bool reachable;
      if (pawn) {
        // from + forward is the square in front only if the engine numbers squares along the
        // files, unlike the rank * 8 + file of TbPosition.
        const bool push = fileOf(to) == fileOf(from) && pos.board[to] == NoPiece &&
                          (rankOf(to) - rankOf(from) == forward ||
                           (rankOf(to) - rankOf(from) == 2 * forward &&
                            rankOf(from) == (us == White ? 1 : 6) && pos.board[from + forward] == NoPiece));
        // En passant is left out, which fits positions set up without an en-passant square.
        const bool capture = std::abs(fileOf(to) - fileOf(from)) == 1 &&
                             rankOf(to) - rankOf(from) == forward && pos.board[to] != NoPiece;
        reachable = push || capture;
      } else {
        reachable = attacksFrom(pos, piece, from) >> to & 1;
      }
      if (!reachable) continue;
      const bool promotes = pawn && (rankOf(to) == 0 || rankOf(to) == 7);
      // A promotion counts as four moves; any other move goes through once, with NoPiece, and
      // leaves at the break.
      for (PieceType promotion : {Queen, Rook, Bishop, Knight}) {
        changeBoard(pos, makeMove(from, to, piece, promotes ? promotion : NoPiece));
        // After changeBoard the side to move is the opponent, and kingSquare is read anew so that
        // a king move is judged on its target square.
        if (pos.attackCount[pos.sideToMove][pos.kingSquare[us]] == 0) ++legal;
        unchangeBoard(pos);
        if (!promotes) break;
      }
    }
  }
  return legal;
}

TEST(TbRules, LegalMoveCountsMatchTheEngine) {
  VInitEnumerations();
  auto pos = std::make_unique<Position>();
  // The fixed seed and the plain modulo give the same positions on every run.
  std::mt19937 random(11);
  int compared = 0;
  for (const char* name : {"kqkr", "kbnk", "kpkp", "krpkb"}) {
    const TbLayout layout = tbLayoutOfName(name);
    for (int trial = 0; trial < 400; ++trial) {
      int first[TbListSize], second[TbListSize];
      if (!tbPositionOf(layout, random() % layout.entries, first, second)) continue;
      TbPosition model;
      ASSERT_TRUE(tbSetUp(model, first, second, trial % 2));
      if (!tbLegal(model)) continue;
      ASSERT_TRUE(editBoard(*pos, fenOf(model), trial % 2 ? "b" : "w", "-", "-"));
      TbMove moves[TbMaxMoves];
      ASSERT_EQ(tbLegalMoves(model, moves), engineLegalMoveCount(*pos)) << fenOf(model);
      ++compared;
    }
  }
  // Indices without a position and illegal positions are skipped, so this makes sure that over a
  // quarter of the 1600 trials were really compared.
  EXPECT_GT(compared, 400);
}

TEST(TbRules, EnPassantAndUnmoves) {
  // White pawn e2, black pawn d4: the double step allows en passant.
  int first[TbListSize], second[TbListSize];
  // -1 marks an unused slot of the piece list.
  std::fill(first, first + TbListSize, -1);
  std::fill(second, second + TbListSize, -1);
  first[TbKingSlot] = 0;    // a1
  first[0] = 12;            // e2
  second[TbKingSlot] = 63;  // h8
  second[0] = 27;           // d4
  TbPosition pos;
  ASSERT_TRUE(tbSetUp(pos, first, second, 0));
  TbMove moves[TbMaxMoves];
  const int n = tbLegalMoves(pos, moves);
  const TbMove* step = nullptr;
  for (int i = 0; i < n; ++i)
    if (moves[i].doubleStep) step = &moves[i];
  ASSERT_NE(step, nullptr);
  // Must come before the next tbLegalMoves call, which overwrites the array that step points into.
  const TbPosition after = tbMakeMove(pos, *step);
  EXPECT_EQ(after.epSquare, 20);  // e3
  EXPECT_TRUE(tbEnPassantPossible(after, 28));
  const int replies = tbLegalMoves(after, moves);
  int enPassant = 0;
  // e3 is empty, so a capture landing there can only be en passant.
  for (int i = 0; i < replies; ++i) enPassant += moves[i].capture && moves[i].to == 20;
  EXPECT_EQ(enPassant, 1);
  // Un-moves of the position after the step include the step itself.
  TbPosition before[TbMaxMoves];
  const int m = tbUnmoves(after, before);
  int found = 0;
  // The step's own predecessor has the pawn back on e2 (12) and e4 (28) empty.
  for (int i = 0; i < m; ++i) found += before[i].board[12] >= 0 && before[i].board[28] < 0;
  EXPECT_EQ(found, 1);
}

}  // namespace
