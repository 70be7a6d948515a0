/*
 * Exercises the global transposition table: its sizing, two-slot replacement, score and bound
 * conversion, and behaviour under concurrent stores. The fixture makes a fresh table before each
 * of its tests and releases it afterwards, while the sizing tests make their own. Data normally
 * goes in through storeTranspositionKey and comes back through probeTranspositionKey. Where a hit
 * or miss would not reveal the layout, tests read or overwrite the raw slots and decode them with
 * the entry functions.
 */
#include <gtest/gtest.h>

#include <string>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "bitboard.h"
#include "transposition.h"

namespace {

constexpr int White_ = 0;
// Both ages are nonzero because an empty slot reads as age 0, which must count as neither current
// nor recent.
constexpr int Age = 3;
constexpr int OldAge = 2;
// The smallest size accepted: 1048576 entries of 16 bytes, half of them for each side to move.
constexpr std::uint64_t SixteenMb = 16777216;

// Two keys in the same bucket with different stored keys.
constexpr HashKey KeyA = 0x1111000000000010ULL;
// All three keys end in 0x10, so they share slots 16 and 17, and only their top bits tell them
// apart.
constexpr HashKey KeyB = 0x2222000000000010ULL;
constexpr HashKey KeyC = 0x3333000000000010ULL;

constexpr Move MoveA = 0x10808;  // b1 -> b1 shape does not matter here
constexpr Move MoveB = 0x20909;
constexpr Move MoveC = 0x30A0A;

class TranspositionTest : public ::testing::Test {
 protected:
  // Making a table prints its entry count, so stdout is captured and dropped here to keep it out
  // of the test log.
  void SetUp() override {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(makeTranspositionTable(SixteenMb), 0);
    ::testing::internal::GetCapturedStdout();
  }
  void TearDown() override { releaseTranspositionTable(); }

  // The default score 0 lies inside the -100..100 window, so such entries are exact, and ply 0
  // leaves scores unadjusted.
  static void put(HashKey key, int age, int depth, Move move, int score = 0) {
    storeTranspositionKey(White_, key, age, depth, move, score, -100, 100, 0);
  }
  // Returns a live reference into White's table, so a test can also plant entries that no store
  // would produce. The mask gives the bucket's first slot; `which` must be 0 or 1.
  static TranspositionEntry& slot(HashKey key, int which) {
    return transpositionTable.slots[White_][(key & transpositionTable.ttIndexMask) + which];
  }
};

TEST(TranspositionSize, EntryCountsAndMessages) {
  struct Case {
    std::uint64_t bytes;
    std::uint64_t perTable;
    const char* message;
  };
  // The count is rounded down to a power of two. 104857600 bytes would hold 3276800 entries per
  // side, which becomes 2097152, and 1000 bytes beyond 16 MB add nothing.
  const Case cases[] = {
      {16777216, 524288, "Created space for 1048576 transposition table entries. \n"},
      {104857600, 2097152, "Created space for 4194304 transposition table entries. \n"},
      {16777216 + 1000, 524288, "Created space for 1048576 transposition table entries. \n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(makeTranspositionTable(c.bytes), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(transpositionTable.count, c.perTable);
    // Subtracting 2 from a power of two also clears bit 0, so an index is even and its neighbour
    // completes the bucket: 524288 gives 0x7FFFE.
    EXPECT_EQ(transpositionTable.ttIndexMask, c.perTable - 2);
    EXPECT_TRUE(transpositionTableReady());
  }
  releaseTranspositionTable();
}

TEST(TranspositionSize, TooSmallLeavesTablesAbsent) {
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(makeTranspositionTable(SixteenMb), 0);
  // A refused size also drops the table made just before, so callers must not count on the old one
  // surviving.
  EXPECT_EQ(makeTranspositionTable(SixteenMb - 1), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Created space for 1048576 transposition table entries. \n"
            "The transposition table size must be > 16777216 bytes\n");
  EXPECT_FALSE(transpositionTableReady());
  // Probing and storing without tables does nothing and finds nothing.
  storeTranspositionKey(0, KeyA, Age, 8, MoveA, 5, -100, 100, 0);
  TranspositionHit hit{};
  EXPECT_FALSE(probeTranspositionKey(0, KeyA, Age, 0, hit));
  zapHashValues();
}

TEST(TranspositionSize, MoreThanTheMachineHoldsFails) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(makeTranspositionTable(std::uint64_t{1} << 62), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Not enough memory to make the transposition tables.\n");
  EXPECT_FALSE(transpositionTableReady());
  EXPECT_EQ(transpositionTable.ttIndexMask, 0u);
}

TEST_F(TranspositionTest, BoundFollowsTheWindow) {
  struct Case {
    int score;
    int bound;
  };
  // Both window edges count as outside: 100 reaches beta and is a lower bound, 99 is exact, and
  // -100 is already an upper bound.
  const Case cases[] = {{100, LowerBound}, {150, LowerBound},  {99, ExactBound},
                        {-99, ExactBound}, {-100, UpperBound}, {-300, UpperBound}};
  for (const Case& c : cases) {
    storeTranspositionKey(White_, KeyA, Age, 12, MoveA, c.score, -100, 100, 0);
    TranspositionHit hit{};
    ASSERT_TRUE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
    EXPECT_EQ(hit.bound, c.bound) << c.score;
    EXPECT_EQ(hit.score, c.score);
    EXPECT_EQ(hit.depth, 12);
    EXPECT_EQ(hit.move, MoveA);
  }
}

// Bit 0 is neither in the index nor in the stored key, so KeyA ^ 1 finds KeyA's entry. KeyB
// reaches the same bucket but differs in its stored key.
TEST_F(TranspositionTest, KeysDifferingInBitZeroShareOneEntry) {
  put(KeyA, Age, 8, MoveA);
  TranspositionHit hit{};
  ASSERT_TRUE(probeTranspositionKey(White_, KeyA ^ 1, Age, 0, hit));
  EXPECT_EQ(hit.move, MoveA);
  EXPECT_FALSE(probeTranspositionKey(White_, KeyB, Age, 0, hit));
  // The other side to move has its own table.
  EXPECT_FALSE(probeTranspositionKey(1, KeyA, Age, 0, hit));
}

// A new position takes slot 0. The entry it displaces moves to slot 1 only if it is of the current
// age and slot 1 is older or no deeper; otherwise it is lost and slot 1 stays. Depth 8 therefore
// replaces depth 8 but not depth 9.
TEST_F(TranspositionTest, TwoSlotReplacement) {
  struct Case {
    const char* name;
    int firstAge, firstDepth;    // slot 0 before the store (KeyA)
    int secondAge, secondDepth;  // slot 1 before the store (KeyB)
    bool firstMovesDown;         // KeyA ends in slot 1
  };
  const Case cases[] = {
      {"current first, older second", Age, 8, OldAge, 40, true},
      {"current first, shallower current second", Age, 8, Age, 4, true},
      {"current first, equally deep current second", Age, 8, Age, 8, true},
      {"current first, deeper current second", Age, 8, Age, 9, false},
      {"older first is overwritten", OldAge, 40, OldAge, 4, false},
  };
  for (const Case& c : cases) {
    zapHashValues();
    put(KeyB, c.secondAge, c.secondDepth, MoveB);
    slot(KeyA, 1) = slot(KeyB, 0);  // KeyB now in slot 1
    // With slot 0 empty again, its age 0 is not current, so storing KeyA pushes nothing down onto
    // the KeyB copy in slot 1.
    slot(KeyA, 0) = TranspositionEntry{};
    put(KeyA, c.firstAge, c.firstDepth, MoveA);
    ASSERT_EQ(entryKey(slot(KeyA, 0)), transpositionKeyOf(KeyA));
    ASSERT_EQ(entryKey(slot(KeyA, 1)), transpositionKeyOf(KeyB));

    // Depth 2 is shallower than every entry already there, which shows that the newcomer's depth
    // does not matter.
    put(KeyC, Age, 2, MoveC);
    EXPECT_EQ(entryKey(slot(KeyC, 0)), transpositionKeyOf(KeyC)) << c.name;
    EXPECT_EQ(entryMove(slot(KeyC, 0)), MoveC) << c.name;
    const std::uint64_t expectedSecond = transpositionKeyOf(c.firstMovesDown ? KeyA : KeyB);
    EXPECT_EQ(entryKey(slot(KeyC, 1)), expectedSecond) << c.name;
    TranspositionHit hit{};
    EXPECT_EQ(probeTranspositionKey(White_, KeyA, Age, 0, hit), c.firstMovesDown) << c.name;
  }
}

TEST_F(TranspositionTest, SamePositionIsOverwrittenEvenWhenDeeper) {
  put(KeyB, Age, 30, MoveB);
  put(KeyA, Age, 30, MoveA);  // KeyB moves down
  // If this store treated KeyA's depth-30 entry as a stranger, that entry would move down and push
  // out KeyB, which is equally deep. Finding KeyB afterwards shows the slot was overwritten in
  // place.
  put(KeyA, Age, 3, MoveC, 7);
  TranspositionHit hit{};
  ASSERT_TRUE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
  EXPECT_EQ(hit.depth, 3);
  EXPECT_EQ(hit.move, MoveC);
  EXPECT_EQ(hit.score, 7);
  ASSERT_TRUE(probeTranspositionKey(White_, KeyB, Age, 0, hit));
  EXPECT_EQ(hit.move, MoveB);
}

TEST_F(TranspositionTest, ProbeRefreshesTheAge) {
  put(KeyA, OldAge, 8, MoveA);
  TranspositionHit hit{};
  ASSERT_TRUE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
  EXPECT_EQ(entryAge(slot(KeyA, 0)), Age);
  EXPECT_EQ(entryBound(slot(KeyA, 0)), ExactBound);
  // Now current, it is kept when another position arrives.
  put(KeyB, Age, 2, MoveB);
  // Without the refresh KeyA would still carry age 2 and be overwritten, as in the "older first"
  // case above.
  EXPECT_TRUE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
}

TEST_F(TranspositionTest, MateScoresAreRelativeToTheNode) {
  struct Case {
    int score, storePly, stored, readPly, read;
  };
  // From 20000 up, the ply is added on storing and subtracted on reading; negative mate scores
  // mirror this. So 29990 stored at ply 5 becomes 29995 and reads as 29988 at ply 7, while 19999
  // passes through unchanged.
  const Case cases[] = {
      {29990, 5, 29995, 7, 29988},                                  // a mate for the side to move
      {-29990, 5, -29995, 7, -29988},                               // being mated
      {20000, 3, 20003, 3, 20000},    {19999, 5, 19999, 9, 19999},  // not a mate score
      {-19999, 5, -19999, 9, -19999}, {31990, 40, 32030, 40, 31990},
  };
  for (const Case& c : cases) {
    storeTranspositionKey(White_, KeyA, Age, 8, MoveA, c.score, -32000, 32000, c.storePly);
    EXPECT_EQ(entryScore(slot(KeyA, 0)), c.stored) << c.score;
    TranspositionHit hit{};
    ASSERT_TRUE(probeTranspositionKey(White_, KeyA, Age, c.readPly, hit));
    EXPECT_EQ(hit.score, c.read) << c.score;
  }
}

// Depths are clamped, not truncated: keeping only the low byte would turn 400 into 144 and -8 into
// 248.
TEST_F(TranspositionTest, StoredDepthIsKeptInItsByte) {
  put(KeyA, Age, 400, MoveA);
  EXPECT_EQ(entryDepth(slot(KeyA, 0)), 255);
  put(KeyA, Age, -8, MoveA);
  EXPECT_EQ(entryDepth(slot(KeyA, 0)), 0);
}

TEST_F(TranspositionTest, ZapForgetsEverything) {
  put(KeyA, Age, 8, MoveA);
  storeTranspositionKey(1, KeyB, Age, 8, MoveB, 0, -1, 1, 0);
  zapHashValues();
  TranspositionHit hit{};
  EXPECT_FALSE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
  EXPECT_FALSE(probeTranspositionKey(1, KeyB, Age, 0, hit));
  EXPECT_EQ(entryAge(slot(KeyA, 0)), 0);
}

// The tables are not cleared when they are made: memory comes zeroed from
// the kernel, and a zero slot must read as empty (no key, age 0, no move),
// exactly what clearing leaves. Every slot of a new table, and every slot
// after a zap, reads so.
TEST_F(TranspositionTest, ZeroSlotIsEmptyInNewAndZappedTables) {
  const TranspositionEntry zero{0, 0};
  EXPECT_EQ(entryKey(zero), 0u);
  EXPECT_EQ(entryAge(zero), 0);
  EXPECT_EQ(entryDepth(zero), 0);
  EXPECT_TRUE(isNoMove(entryMove(zero)));
  for (int round = 0; round < 2; ++round) {
    if (round == 0) {
      ::testing::internal::CaptureStdout();
      // Twice the fixture's size, so these are newly made tables and not the ones from SetUp.
      ASSERT_EQ(makeTranspositionTable(2 * SixteenMb), 0);
      ::testing::internal::GetCapturedStdout();
    } else {
      for (std::uint64_t i = 0; i < transpositionTable.count; i += 4099) {
        storeTranspositionKey(White_, i, Age, 8, MoveA, 5, -1, 1, 0);
        storeTranspositionKey(1, i, Age, 8, MoveB, 5, -1, 1, 0);
      }
      zapHashValues();
    }
    // A sample of each table; the odd step alternates between first and second slots of buckets.
    for (const TranspositionEntry* side : transpositionTable.slots)
      for (std::uint64_t i = 0; i < transpositionTable.count; i += 997) {
        EXPECT_EQ(entryKey(side[i]), 0u) << round << " " << i;
        ASSERT_TRUE(isNoMove(entryMove(side[i]))) << round << " " << i;
        ASSERT_EQ(entryAge(side[i]), 0) << round << " " << i;
      }
  }
}

TEST_F(TranspositionTest, PositionsUseTheirSideToMoveAndAge) {
  initBitboards();
  auto pos = std::make_unique<Position>();
  resetBoard(*pos);
  store(*pos, 8, MoveA, 30, -100, 100, 0);
  TranspositionHit hit{};
  ASSERT_TRUE(probeTransposition(*pos, 0, hit));
  EXPECT_EQ(hit.move, MoveA);
  // slot() looks in White's table, so this also shows that the store chose the table by side to
  // move.
  EXPECT_EQ(entryAge(slot(pos->hashKey, 0)), pos->ttAge);
  setColorOnMove(*pos, Black);
  EXPECT_FALSE(probeTransposition(*pos, 0, hit));
}

}  // namespace

namespace {

// A slot whose two words come from two stores, as when two threads store
// into it at once, answers no probe; each store alone is found whole.
TEST_F(TranspositionTest, ATornSlotIsAMiss) {
  put(KeyA, Age, 8, MoveA, 5);
  const TranspositionEntry first = slot(KeyA, 0);
  put(KeyA, Age, 9, MoveB, 7);
  const TranspositionEntry second = slot(KeyA, 0);
  TranspositionHit hit{};
  // Each mix pairs the check word of one store with the data word of the other. The check depends
  // on the data, so neither pair verifies although both stores were for KeyA.
  for (const TranspositionEntry& torn :
       {TranspositionEntry{first.check, second.data}, TranspositionEntry{second.check, first.data}}) {
    slot(KeyA, 0) = torn;
    EXPECT_FALSE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
  }
  slot(KeyA, 0) = first;
  ASSERT_TRUE(probeTranspositionKey(White_, KeyA, Age, 0, hit));
  EXPECT_EQ(hit.move, MoveA);
  EXPECT_EQ(hit.score, 5);
}

// Threads storing and probing the same buckets at once: every hit is one
// whole store of its own key (under ThreadSanitizer also: no data race).
TEST_F(TranspositionTest, ThreadsSharingBucketsSeeWholeEntries) {
  constexpr int Threads = 4;
  constexpr int Keys = 6;
  constexpr int Rounds = 20000;
  auto keyOf = [](int k) { return (HashKey(k + 1) << 40) | 0x10; };  // one bucket
  // Move, score and depth all encode key and thread. Key 2 stored by thread 3 gives move 0x30003,
  // score 203 and depth 11, so a mix of two stores cannot agree with itself.
  auto moveOf = [](int k, int t) { return Move(0x10000 * (k + 1) + t); };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Rounds; ++i) {
        const int k = (i + t) % Keys;
        storeTranspositionKey(White_, keyOf(k), Age, 4 * k + t, moveOf(k, t), 100 * k + t, -32000, 32000, 0);
        TranspositionHit hit{};
        const int probed = (i * 7 + t) % Keys;
        // A miss is no error: six keys compete for two slots, so an entry may be gone already.
        if (!probeTranspositionKey(White_, keyOf(probed), Age, 0, hit)) continue;
        const int by = hit.score - 100 * probed;
        // The score names the storing thread; the other fields must then match what that thread
        // wrote.
        if (by < 0 || by >= Threads || hit.move != moveOf(probed, by) || hit.depth != 4 * probed + by ||
            hit.bound != ExactBound)
          ++wrong;
      }
    });
  }
  // Joining comes before the count is read and before TearDown releases the table the threads use.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
