// Book table slot scheme, store and victim rules, weeding, and the learn file.
#include "book_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Slots = std::array<std::uint32_t, BookCandidates>;

Slots candidatesOf(std::uint64_t key) {
  Slots slots{};
  bookCandidates(key, slots.data());
  return slots;
}

// Writes a value straight into a slot, under a key of its own.
void plant(int side, std::uint32_t slot, std::uint64_t keyHigh, int value) {
  // keyHigh is the key already shifted down by 16, as the table stores it; the mask leaves the
  // spare bits at zero.
  bookTable.side[side][slot].keyAndSpare = keyHigh & BookKeyMask;
  bookTable.side[side][slot].value = static_cast<std::int16_t>(value);
}

class BookTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(allocateBookTable());
    // The counter is kept apart from the slots, so it is set to zero here and not left to the
    // allocation.
    bookTable.bookDisplaced = 0;
  }
  void TearDown() override { discardBookTable(); }
};

TEST(BookCandidates, FollowTheAndScheme) {
  struct Case {
    std::uint64_t key;
    Slots slots;
  };
  // The first candidate is the low 19 bits of the key, and the other seven are that slot masked
  // with 1, 2, 4 and so on up to 64. For 0xA, binary 1010, this gives 10 and then 0, 2, 0, 8, 0,
  // 0, 0. Candidates may repeat, and higher key bits have no influence.
  const Case cases[] = {
      {0xABCDEF0000000000ull, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0x123456780000000Aull, {10, 0, 2, 0, 8, 0, 0, 0}},
      {0x000000000007FFFFull, {524287, 1, 2, 4, 8, 16, 32, 64}},
      {0xFFFFFFFFFFF8007Full, {127, 1, 2, 4, 8, 16, 32, 64}},
  };
  for (const Case& c : cases) EXPECT_EQ(candidatesOf(c.key), c.slots) << std::hex << c.key;
}

TEST_F(BookTableTest, StoreThenLookupPerSide) {
  const std::uint64_t key = 0x0123456789A5000Aull;
  addToLearnTable(1, key, 7);
  EXPECT_EQ(lookupLearnTable(1, key), 7);
  EXPECT_EQ(lookupLearnTable(0, key), 0) << "the other side's array is separate";
  // A second store under the same key adds to the value: 7 - 10 = -3.
  addToLearnTable(1, key, -10);
  EXPECT_EQ(lookupLearnTable(1, key), -3);
  // A key differing only in the low 16 bits is the same stored key.
  EXPECT_EQ(lookupLearnTable(1, (key & ~0xFFFFull) | 0x000A), -3);
  // Bits 16..63 differ: a miss, even though the candidate slots are the same.
  EXPECT_EQ(lookupLearnTable(1, key ^ (1ull << 40)), 0);
}

TEST_F(BookTableTest, EmptyCandidatesTakeTheLastSlot) {
  // The low 19 bits are 0x7F, so the candidates are 127, 1, 2, 4, 8, 16, 32 and 64.
  const std::uint64_t key = 0x555555555550007Full;
  addToLearnTable(0, key, 1);
  // Ties go to the later candidate: all eight are empty, so s7 (slot 64).
  EXPECT_EQ(bookTable.side[0][64].value, 1);
  EXPECT_EQ(bookTable.side[0][127].value, 0);
  // Filling an empty slot displaces nothing and is not counted.
  EXPECT_EQ(bookTable.bookDisplaced, 0);
}

TEST_F(BookTableTest, VictimIsTheSmallestMagnitudeLaterOnTies) {
  const std::uint64_t key = 0x777777777770007Full;  // candidates 127, 1, 2, 4, ..., 64
  const Slots slots = candidatesOf(key);
  // The smallest magnitude is 5, held by the second and fourth candidates, and the later one must
  // give way. The new value is 5 as well, which shows that equal weight is enough to replace.
  const int held[] = {7, -5, 9, 5, 8, -8, 8, 8};
  // The planted keys differ from the stored part of key, so the store finds no match and has to
  // choose a victim.
  for (int k = 0; k < BookCandidates; ++k) plant(0, slots[k], 0x100 + k, held[k]);
  addToLearnTable(0, key, 5);
  EXPECT_EQ(lookupLearnTable(0, key), 5);
  EXPECT_EQ(bookTable.side[0][slots[3]].value, 5) << "the fourth candidate is replaced";
  EXPECT_EQ(bookTable.side[0][slots[1]].value, -5) << "the earlier tie stays";
  EXPECT_EQ(bookTable.bookDisplaced, 1);
}

TEST_F(BookTableTest, AllCandidatesOfMagnitudeFive) {
  const std::uint64_t key = 0x111111111100007Full;
  const Slots slots = candidatesOf(key);
  ASSERT_EQ(slots[0], 127u);
  // Alternating signs show that magnitude decides: compared as signed numbers, 3 would outweigh
  // the -5 entries.
  for (int k = 0; k < BookCandidates; ++k) plant(1, slots[k], 0x200 + k, k % 2 ? 5 : -5);
  // Every candidate outweighs 3: nothing is stored.  The new value is below
  // 4, so this is not counted as a displacement of book knowledge.
  addToLearnTable(1, key, 3);
  EXPECT_EQ(lookupLearnTable(1, key), 0);
  for (int k = 0; k < BookCandidates; ++k) EXPECT_EQ(std::abs(bookTable.side[1][slots[k]].value), 5);
  EXPECT_EQ(bookTable.bookDisplaced, 0);
  // An equal magnitude still replaces, the last candidate on the tie.
  addToLearnTable(1, key, -5);
  EXPECT_EQ(lookupLearnTable(1, key), -5);
  // The stored key is the full key without its low 16 bits, and the spare bits are zero here.
  EXPECT_EQ(bookTable.side[1][slots[7]].keyAndSpare, key >> 16);
  EXPECT_EQ(bookTable.bookDisplaced, 1);
  // Outweighed by every candidate with a magnitude of 4 or more: counted, not stored.
  addToLearnTable(1, key ^ (1ull << 30), 4);
  EXPECT_EQ(lookupLearnTable(1, key ^ (1ull << 30)), 0);
  EXPECT_EQ(bookTable.bookDisplaced, 2);
}

TEST_F(BookTableTest, OverwriteKeepsSpareBits) {
  const std::uint64_t key = 0xCAFEBABE12300000ull;  // every candidate is slot 0
  // The top 16 bits are spare and must survive, while the 48 bits below hold another position's
  // key and are replaced.
  bookTable.side[0][0].keyAndSpare = 0xBEEF000000000099ull;
  bookTable.side[0][0].value = 2;
  // The keys differ, so the old 2 is replaced and not added to; a sum would give 4.
  addToLearnTable(0, key, 2);
  EXPECT_EQ(bookTable.side[0][0].keyAndSpare, 0xBEEF000000000000ull | (key >> 16));
  EXPECT_EQ(bookTable.side[0][0].value, 2);
}

TEST_F(BookTableTest, SumsSaturateAtTheSixteenBitRange) {
  const std::uint64_t up = 0x0000000100000003ull;
  const std::uint64_t down = 0x0000000200000003ull;
  addToLearnTable(0, up, 32000);
  // 32000 + 1000 does not fit into 16 bits; wrapping round would turn a strong positive value into
  // a negative one. The other side checks the same at the lower end.
  addToLearnTable(0, up, 1000);
  EXPECT_EQ(lookupLearnTable(0, up), 32767);
  addToLearnTable(1, down, -32000);
  addToLearnTable(1, down, -1000);
  EXPECT_EQ(lookupLearnTable(1, down), -32768);
}

TEST_F(BookTableTest, WeedingDecaysCapsAndClearsSmallPositives) {
  // Each value loses a tenth, truncated towards zero: 15 becomes 14 and 9 stays. The cap comes
  // after that, so 25000 goes to 22500 and then to 20000. Positive values below 4 are cleared, but
  // -3 is kept.
  const int before[] = {150, 15, 9, 3, 0, -3, -15, -10000, 25000, 32767, 4, -9};
  const int after[] = {135, 14, 9, 0, 0, -3, -14, -9000, 20000, 20000, 4, -9};
  for (int i = 0; i < 12; ++i) {
    // Each side gets its own slots and keys, so weeding must go over both arrays to pass.
    plant(0, 1000 + i, 0x300 + i, before[i]);
    plant(1, 2000 + i, 0x400 + i, before[i]);
  }
  weedBook();
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(bookTable.side[0][1000 + i].value, after[i]) << before[i];
    EXPECT_EQ(bookTable.side[1][2000 + i].value, after[i]) << before[i];
    EXPECT_EQ(bookTable.side[0][1000 + i].keyAndSpare, std::uint64_t(0x300 + i)) << "keys stay";
  }
}

using LearnFileTest = BookDirTest;

TEST_F(LearnFileTest, AbsentFileIsCreatedEmpty) {
  // Capturing has to begin before the call, since the exact messages are part of the check.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(readLearnTableFromDisk());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "Created space for 1048576 learn/book table entries. \n"
            "Created empty learn file.\n\n"
            "Book: Learned positions: 0 \n"
            "Book: Highest value    : 0 \n\n");
  // 1048576 entries of 12 bytes each; the count covers both sides.
  EXPECT_EQ(std::filesystem::file_size("dw-C10_x64_QX.bin"), 12582912u);
  const std::string bytes = readFile("dw-C10_x64_QX.bin");
  EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
  // The file is written under this second name first, and nothing may be left of it after a
  // successful creation.
  EXPECT_FALSE(std::filesystem::exists("dw-C10_x64_QX.bin.new"));
}

TEST_F(LearnFileTest, RoundTripIsIdenticalAndLittleEndian) {
  ASSERT_TRUE(allocateBookTable());
  addToLearnTable(0, 0x0102030405080000ull, -2);  // every candidate is slot 0
  addToLearnTable(1, 0x1112131415180000ull, 300);
  // The low 19 bits are all set, and with eight empty candidates the entry lands in the last one,
  // slot 64.
  addToLearnTable(1, 0xFFEEDDCCBBAF0000ull | 0xFFFF, 17);
  bookTable.side[0][0].keyAndSpare |= 0xABCDull << 48;  // spare bits travel along
  testing::internal::CaptureStdout();
  ASSERT_TRUE(saveLearnTableToDisk());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const std::string bytes = readFile("dw-C10_x64_QX.bin");
  ASSERT_EQ(bytes.size(), 12582912u);
  // Pair 0: white-to-move record, then black-to-move record.
  const unsigned char white[12] = {0x08, 0x05, 0x04, 0x03, 0x02, 0x01, 0xCD, 0xAB, 0xFE, 0xFF, 0, 0};
  // 300 is 0x012C, stored as 2C 01. This record follows directly, since the two sides of a slot
  // lie side by side in the file.
  const unsigned char black[12] = {0x18, 0x15, 0x14, 0x13, 0x12, 0x11, 0, 0, 0x2C, 0x01, 0, 0};
  EXPECT_EQ(bytes.substr(0, 12), std::string(reinterpret_cast<const char*>(white), 12));
  EXPECT_EQ(bytes.substr(12, 12), std::string(reinterpret_cast<const char*>(black), 12));

  std::vector<BookEntry> saved[2];
  // Copied because discardBookTable comes next; without the discard, a load that did nothing would
  // still compare equal.
  for (int side = 0; side < 2; ++side)
    saved[side].assign(&bookTable.side[side][0], &bookTable.side[side][0] + BookSlots);
  discardBookTable();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(readLearnTableFromDisk());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Book: Learned positions: 3 \n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Book: Highest value    : 300 \n"), std::string::npos) << printed;
  for (int side = 0; side < 2; ++side) {
    for (int slot = 0; slot < BookSlots; ++slot) {
      const BookEntry& a = saved[side][slot];
      const BookEntry& b = bookTable.side[side][slot];
      ASSERT_TRUE(a.keyAndSpare == b.keyAndSpare && a.value == b.value) << side << " " << slot;
    }
  }
}

// A learn file built by hand: the record of one slot and side.
std::string learnFileWith(int slot, int side, std::uint64_t key48, int value) {
  std::string bytes(12582912, '\0');
  // A slot takes 24 bytes, with the white-to-move record first: slot 9 for side 1 starts at 9 * 24
  // + 12 = 228.
  const std::size_t at = static_cast<std::size_t>(slot) * 24 + side * 12;
  for (int i = 0; i < 6; ++i) bytes[at + i] = static_cast<char>(key48 >> (8 * i));
  // The low byte comes first, and negative values go in as two's complement: -20001 is 0xB1DF,
  // written as DF B1. The key's spare bytes stay zero.
  bytes[at + 8] = static_cast<char>(value & 0xFF);
  bytes[at + 9] = static_cast<char>((value >> 8) & 0xFF);
  return bytes;
}

TEST_F(LearnFileTest, LoadWeedsOnlyWhenThePositiveHighExceedsTheCap) {
  struct Case {
    int stored;
    int afterLoad;
  };
  // 20001 is over the cap, so loading weeds it to 20001 - 2000 = 18001. Exactly 20000 is not over
  // it, and a negative value does not start weeding whatever its size.
  const Case cases[] = {{20001, 18001}, {-20001, -20001}, {20000, 20000}};
  for (const Case& c : cases) {
    writeFile("dw-C10_x64_QX.bin", learnFileWith(9, 1, 0x0000ABCDEF012340ull, c.stored));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(readLearnTableFromDisk());
    const std::string printed = testing::internal::GetCapturedStdout();
    // The figure printed is the one before weeding, and for -20001 it shows the entry of largest
    // magnitude with its sign.
    EXPECT_NE(printed.find("Highest value    : " + std::to_string(c.stored) + " \n"), std::string::npos);
    // The low bits of this key give slot 9, and its upper 48 bits are the key written into the
    // file.
    EXPECT_EQ(lookupLearnTable(1, 0xABCDEF0123400009ull), c.afterLoad) << c.stored;
  }
}

TEST_F(LearnFileTest, ShortFileLeavesTheRestEmptyLongFileIsCut) {
  std::string bytes = learnFileWith(3, 0, 0x40, 77);
  // 89 bytes: slot 3's first record is complete, and five bytes of the second follow. The complete
  // record must load although the file breaks off behind it.
  writeFile("dw-C10_x64_QX.bin", bytes.substr(0, 3 * 24 + 12 + 5));  // ends inside a record
  testing::internal::CaptureStdout();
  ASSERT_TRUE(readLearnTableFromDisk());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(lookupLearnTable(0, (0x40ull << 16) | 3), 77);

  // Bytes beyond the full size must not be read as entries, or the count below would exceed 1.
  writeFile("dw-C10_x64_QX.bin", bytes + std::string(100, '\x7F'));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(readLearnTableFromDisk());
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Learned positions: 1 \n"), std::string::npos);
}

TEST_F(LearnFileTest, FailedSaveKeepsTheOldFile) {
  const std::string old = learnFileWith(1, 0, 0x99, 40);
  writeFile("dw-C10_x64_QX.bin", old);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(readLearnTableFromDisk());
  testing::internal::GetCapturedStdout();
  // Changes the table in memory, so a save that did go through would leave a file different from
  // the old one.
  addToLearnTable(0, 0x5000000001ull << 16, 12);
  // Something in the way of the file written beside the learn file.
  std::filesystem::create_directory("dw-C10_x64_QX.bin.new");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(saveLearnTableToDisk());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book: Cannot write learn file dw-C10_x64_QX.bin; the old file is kept.\n");
  // Compared inside EXPECT_TRUE, so a failure does not print two strings of 12 MB each.
  EXPECT_TRUE(readFile("dw-C10_x64_QX.bin") == old);
}

TEST_F(LearnFileTest, UnreadableFileTurnsTheBookOffAndIsNotReplaced) {
  std::filesystem::create_directory("dw-C10_x64_QX.bin");
  // Makes the directory non-empty, so a plain remove could not clear it out of the way.
  std::filesystem::create_directory("dw-C10_x64_QX.bin/inside");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readLearnTableFromDisk());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Created space for 1048576 learn/book table entries. \n"
            "Book: Cannot read learn file dw-C10_x64_QX.bin; the book is off.\n");
  // The table was allocated before the read failed, as the first message shows, and must be given
  // up again; a null array is what marks the book as off.
  EXPECT_EQ(bookTable.side[0], nullptr);
  EXPECT_TRUE(std::filesystem::is_directory("dw-C10_x64_QX.bin/inside"));

  // A FIFO would hold the engine in its open until something writes to it.
  std::filesystem::remove_all("dw-C10_x64_QX.bin");
  ASSERT_EQ(mkfifo("dw-C10_x64_QX.bin", 0644), 0);
  // Should the load open the FIFO, this writer lets it go on (reading an
  // empty table) instead of blocking the test.
  std::thread writer([] {
    // Opening a FIFO for writing blocks until a reader opens it, so this needs a thread of its
    // own.
    const int fd = open("dw-C10_x64_QX.bin", O_WRONLY);
    if (fd >= 0) close(fd);
  });
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readLearnTableFromDisk());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Created space for 1048576 learn/book table entries. \n"
            "Book: Cannot read learn file dw-C10_x64_QX.bin; the book is off.\n");
  // A non-blocking open for reading returns at once, with or without a writer. It has to come
  // before the join, which would otherwise wait for a thread stuck in its own open.
  const int reader = open("dw-C10_x64_QX.bin", O_RDONLY | O_NONBLOCK);  // releases the writer
  writer.join();
  // Closed only after the join, so the read end stays open until the writer has got through its
  // open.
  if (reader >= 0) close(reader);
  EXPECT_EQ(bookTable.side[0], nullptr);
  EXPECT_TRUE(std::filesystem::is_fifo("dw-C10_x64_QX.bin"));
}

TEST_F(LearnFileTest, UncreatableFileTurnsTheBookOff) {
  // No learn file exists, so the load tries to create one, and the directory blocks the name it is
  // first written under.
  std::filesystem::create_directory("dw-C10_x64_QX.bin.new");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(readLearnTableFromDisk());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Book: Cannot create learn file dw-C10_x64_QX.bin; the book is off.\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(bookTable.side[0], nullptr);
  // A failed creation must not leave a partial learn file, which the next start would read as a
  // valid one.
  EXPECT_FALSE(std::filesystem::exists("dw-C10_x64_QX.bin"));
}

}  // namespace
