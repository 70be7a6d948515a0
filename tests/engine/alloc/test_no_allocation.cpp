// The hot paths allocate nothing: make and unmake, the generators and the
// legal list, the evaluation, a fixed-depth search and the PGN tokenizer's
// work per token run under a global allocator that counts its calls.
//
// The C++ allocation functions are replaced here; in the plain build the C
// allocator is replaced too (the sanitizer runtime owns it there, and
// stdio or the library could allocate behind operator new's back).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "aimoves.h"
#include "board.h"
#include "book.h"
#include "capture_moves.h"
#include "check_moves.h"
#include "evaluate.h"
#include "game_flags.h"
#include "moves.h"
#include "order_moves.h"
#include "perft.h"
#include "position_fixture.h"
#include "search.h"
#include "search_root.h"
#include "tests.h"
#include "transposition.h"
#include "validate.h"

#if !defined(DW_SANITIZE) && defined(__GLIBC__)
#define DW_COUNT_C_ALLOCATOR 1
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void note() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

// The C allocator underneath, not counted a second time.
void* rawAllocate(std::size_t size) {
#ifdef DW_COUNT_C_ALLOCATOR
  return __libc_malloc(size ? size : 1);
#else
  return std::malloc(size ? size : 1);
#endif
}

void* rawAllocateAligned(std::size_t alignment, std::size_t size) {
#ifdef DW_COUNT_C_ALLOCATOR
  return __libc_memalign(alignment, size);
#else
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

void* allocate(std::size_t size) {
  note();
  if (void* p = rawAllocate(size)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  note();
  if (void* p = rawAllocateAligned(static_cast<std::size_t>(alignment), size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return rawAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  note();
  return rawAllocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#ifdef DW_COUNT_C_ALLOCATOR
extern "C" {
void* malloc(std::size_t size) {
  note();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  note();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  note();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  note();
  return __libc_memalign(alignment, size);
}
}
#endif

namespace {

// Counts the allocations made while it lives.
class AllocationCount {
 public:
  AllocationCount() {
    allocations = 0;
    counting = true;
  }
  ~AllocationCount() { counting = false; }
  long value() const { return allocations.load(); }
};

// Middle games, and small positions for en passant, castling, promotions,
// checks and pins.
const char* const Positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - -",
};

TEST(NoAllocation, MakeUnmakeGeneratorsAndEvaluation) {
  for (const char* fen : Positions) {
    auto pos = fenPosition(fen);
    std::uint64_t leaves = 0;
    long made = 0;
    {
      AllocationCount count;
      // Every make and unmake of a two-ply tree, with the generators, the
      // legal lists, the evaluation and a null move at every node.
      Move list[MoveListCapacity];
      const int n = moves(*pos, list);
      for (int i = 0; i < n; ++i) {
        changeBoard(*pos, list[i]);
        Move below[MoveListCapacity];
        const Color mover = pos->sideToMove;
        const bool inCheck = isInCheck(*pos, mover);
        int generated = inCheck ? checkEvasionCaptures(*pos, below) : captureMoves(*pos, below);
        generated += inCheck ? checkEvasionOthers(*pos, below + generated) : aiMoves(*pos, below + generated);
        if (!inCheck) mateTries(*pos, below + generated);
        for (int j = 0; j < generated; ++j) {
          changeBoard(*pos, below[j]);
          leaves += static_cast<std::uint64_t>(eval(*pos) != 32767);
          unchangeBoard(*pos);
          ++made;
        }
        Move legal[MoveListCapacity];
        leaves += static_cast<std::uint64_t>(legalMovesUnmade(*pos, legal));
        makeNullMove(*pos);
        leaves += static_cast<std::uint64_t>(eval(*pos) != 32767);
        unmakeNullMove(*pos);
        unchangeBoard(*pos);
      }
      leaves += perft(*pos, 2) + perftBulk(*pos, 3);
      EXPECT_EQ(count.value(), 0) << fen;
    }
    EXPECT_GT(made, 0) << fen;
    EXPECT_GT(leaves, 0u) << fen;
  }
}

TEST(NoAllocation, FixedDepthSearch) {
  ASSERT_TRUE(transpositionTableReady() || makeTranspositionTable(MinTranspositionBytes) == 0);
  for (const char* fen : Positions) {
    zapHashValues();
    initializeHistory(mainSearch.order);
    auto root = fenPosition(fen);
    copy(mainSearch.position, *root);
    gameFlags.stopSearch = 0;
    Move list[MoveListCapacity];
    const int n = moves(mainSearch.position, list);
    ASSERT_GT(n, 0) << fen;
    mainSearch.nodeCount = 0;
    {
      AllocationCount count;
      // Five iterations reach full nodes: table, null move, the whole picker.
      for (mainSearch.iterationDepth = 1; mainSearch.iterationDepth <= 5; ++mainSearch.iterationDepth) {
        for (int i = 0; i < n; ++i) {
          changeBoard(mainSearch.position, list[i]);
          search(-SearchWindow, SearchWindow, OnePly * (mainSearch.iterationDepth - 1), 1);
          unchangeBoard(mainSearch.position);
        }
      }
      EXPECT_EQ(count.value(), 0) << fen;
    }
    EXPECT_GT(mainSearch.nodeCount, 50) << fen;
  }
}

TEST(NoAllocation, PgnTokens) {
  std::FILE* pgn = std::fopen(DW_TEST_DATA_DIR "/peer-games.pgn", "r");
  ASSERT_NE(pgn, nullptr);
  char token[TokenBufferSize];
  // The first read gives the stream its buffer.
  ASSERT_EQ(nextMoveOrResult(pgn, token), 0);
  int tokens = 0;
  {
    AllocationCount count;
    while (nextMoveOrResult(pgn, token) == 0) ++tokens;
    EXPECT_EQ(count.value(), 0);
  }
  std::fclose(pgn);
  EXPECT_GT(tokens, 1000);
}

// The book builder over real games: every token, the reading and playing
// of every move (readLegalMove), the batch and its flush into the table.
TEST(NoAllocation, BookBuilding) {
  ASSERT_TRUE(allocateBookTable());
  gameFlags.bookMode = BookLearn;
  std::FILE* pgn = std::fopen(DW_TEST_DATA_DIR "/peer-games.pgn", "r");
  ASSERT_NE(pgn, nullptr);
  std::ungetc(std::fgetc(pgn), pgn);  // the first read gives the stream its buffer
  BookBuildStats stats;
  {
    AllocationCount count;
    stats = buildBookFromPgn(pgn);
    EXPECT_EQ(count.value(), 0);
  }
  std::fclose(pgn);
  EXPECT_EQ(stats.games, 40);
  EXPECT_EQ(stats.illegal, 0);
  EXPECT_GT(stats.relevant, 0) << "the batch was flushed into the table";
  gameFlags.bookMode = BookOff;
  discardBookTable();
  resetBoard(gamePosition);
}

// The counter itself sees an allocation: the tests above cannot pass by
// counting nothing.
TEST(NoAllocation, CounterSeesAllocations) {
  long seen = 0;
  {
    AllocationCount count;
    auto* text = new std::string(100, 'x');
    delete text;
    void* raw = std::malloc(64);
    std::free(raw);
    seen = count.value();
  }
#ifdef DW_COUNT_C_ALLOCATOR
  EXPECT_EQ(seen, 3);  // the record, its text, the C block
#else
  EXPECT_GE(seen, 2);
#endif
}

}  // namespace
