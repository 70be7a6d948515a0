// Tablebase catalogue, index scheme, registration, block container and cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <cstring>
#include <random>

#include "egtb.h"
#include "egtb_file.h"
#include "egtb_index.h"
#include "egtb_rules.h"
#include "tb_fixture.h"

namespace {

// Exercises endgame tables from index arithmetic up to probing: names give layouts, layouts turn
// positions into indexes, registration finds files in a directory list, and probes read stored
// values through a block cache. The index tests run VInitEnumerations before converting positions.
// File tests write synthetic tables to a temporary directory and register them with IInitializeTb;
// those that probe then hand over cache memory with FTbSetCacheSize. Registration, cache and read
// counter are global, so a new path list replaces what an earlier test registered. Errors that end
// the process are checked in death tests, which run in a child process.
const std::uint32_t KqkEntries = 462 * 64;

// The message of a fatal table error goes to standard output; death tests
// watch standard error.
void registerWithStdoutOnStderr(const std::string& path) {
  // The redirection has to come first, because a fatal error inside IInitializeTb never returns.
  // It lasts for the rest of the process, so this helper belongs inside EXPECT_EXIT, where only
  // the child is affected.
  dup2(2, 1);
  IInitializeTb(path.c_str());
}

// ---- Index scheme ---------------------------------------------------------------

TEST(EgtbIndex, LayoutSizesFollowTheKingPairsAndPieceSets) {
  // A size is the number of king pairs times one factor per group of identical pieces. There are
  // 462 king pairs without pawns and 1806 with them; a single piece has 64 squares and a pawn 48.
  // Identical pieces count as unordered sets: 64 * 63 / 2 = 2016 for two knights, 48 * 47 / 2 =
  // 1128 for two pawns, 64 * 63 * 62 / 6 = 41664 for three queens. The last product, 3814981632,
  // does not fit a signed 32-bit int, hence the ull suffix.
  struct Case {
    const char* name;
    std::uint64_t entries;
  } cases[] = {
      {"kqk", 462 * 64},         {"kpk", 1806 * 48},
      {"knnk", 462 * 2016},      {"kbnk", 462 * 64 * 64},
      {"kpkp", 1806 * 48 * 48},  {"kppkp", 1806ull * 1128 * 48},
      {"kqqqk", 462ull * 41664}, {"krnknn", 462ull * 64 * 64 * 2016},
  };
  for (const Case& c : cases) EXPECT_EQ(tbLayoutOfName(c.name).entries, c.entries) << c.name;
  // A name that gives no layout is reported as zero entries: here a letter that is no piece, then
  // a name that does not begin with a king.
  EXPECT_EQ(tbLayoutOfName("kqx").entries, 0u);
  EXPECT_EQ(tbLayoutOfName("qkk").entries, 0u);
}

TEST(EgtbIndex, EveryUsedIndexDecodesToAPositionThatEncodesBack) {
  VInitEnumerations();
  for (const char* name : {"kqk", "kpk", "knnk", "kbnk", "kpkp", "kppk"}) {
    const TbLayout layout = tbLayoutOfName(name);
    // Limits the work to about 20000 samples per table: kqk has 29568 entries and is read in steps
    // of 2, kbnk has 1892352 and is read in steps of 95.
    const std::uint64_t step = layout.entries / 20000 + 1;
    std::uint64_t used = 0;
    for (std::uint64_t i = 0; i < layout.entries; i += step) {
      int first[TbListSize], second[TbListSize];
      // Not every index stands for a position. The factor of 64 per piece also counts the squares
      // the kings occupy, so a refusal here is normal and only skips the sample.
      if (!tbPositionOf(layout, i, first, second)) continue;
      ++used;
      ASSERT_EQ(tbIndexOf(layout, first, second, 0), i) << name;
    }
    // Without this floor, a decoder that refused every index would pass, since the round trip
    // above would never be checked.
    EXPECT_GT(used, layout.entries / step / 2) << name;
  }
}

// Board symmetries in tablebase numbering.
int mirrorFiles(int sq) { return sq ^ 7; }
// Squares count along the ranks from a1 = 0, so the low three bits are the file and the next three
// the rank. XOR with 56 flips the rank alone: b1 (1) becomes b8 (57).
int mirrorRanks(int sq) { return sq ^ 56; }
// Swaps file and rank, which reflects the board in the a1-h8 diagonal: b1 (1) gives 1 << 3 | 0 =
// 8, which is a2.
int transpose(int sq) { return (sq & 7) << 3 | sq >> 3; }

TEST(EgtbIndex, SymmetricPositionsShareAnIndex) {
  VInitEnumerations();
  // The fixed seed repeats the same positions on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  for (const char* name : {"kbnk", "krkr", "kpkp", "knnk"}) {
    const TbLayout layout = tbLayoutOfName(name);
    for (int trial = 0; trial < 2000; ++trial) {
      int first[TbListSize], second[TbListSize];
      if (!tbPositionOf(layout, random() % layout.entries, first, second)) continue;
      const std::uint32_t index = tbIndexOf(layout, first, second, 0);
      // Applies one symmetry to both piece lists and encodes the result. A slot of -1 is empty and
      // must stay -1; mirrorFiles, for one, would turn it into -8.
      auto image = [&](int (*f)(int)) {
        int a[TbListSize], b[TbListSize];
        for (int i = 0; i < TbListSize; ++i) {
          a[i] = first[i] < 0 ? -1 : f(first[i]);
          b[i] = second[i] < 0 ? -1 : f(second[i]);
        }
        return tbIndexOf(layout, a, b, 0);
      };
      EXPECT_EQ(image(mirrorFiles), index) << name;
      // Pawns move in one direction, so with pawns on the board only the left-right mirror keeps a
      // position equivalent. The other two symmetries hold for pawnless tables alone.
      if (!layout.pawns) {
        EXPECT_EQ(image(mirrorRanks), index) << name;
        EXPECT_EQ(image(transpose), index) << name;
      }
      // The invert flag turns the board: the same position seen from the
      // other colour.
      int a[TbListSize], b[TbListSize];
      // The lists are mirrored by hand and the flag has to undo that, so the original index comes
      // back. Unlike the rank mirror above, this must also hold for tables with pawns.
      for (int i = 0; i < TbListSize; ++i) {
        a[i] = first[i] < 0 ? -1 : mirrorRanks(first[i]);
        b[i] = second[i] < 0 ? -1 : mirrorRanks(second[i]);
      }
      EXPECT_EQ(tbIndexOf(layout, a, b, 1), index) << name;
    }
  }
}

TEST(EgtbIndex, IdenticalPiecesInEitherOrderGiveOneIndex) {
  VInitEnumerations();
  const TbLayout layout = tbLayoutOfName("knnk");
  int first[TbListSize], second[TbListSize];
  // The arrays start uninitialised, and each unused slot has to read as empty before the pieces
  // are placed.
  std::fill(first, first + TbListSize, -1);
  std::fill(second, second + TbListSize, -1);
  first[TbKingSlot] = 1;  // b1
  second[TbKingSlot] = 60;
  first[3] = 20;
  first[4] = 45;
  const std::uint32_t index = tbIndexOf(layout, first, second, 0);
  // The layout counts the two knights as an unordered pair (2016, not 64 * 64), so the encoder
  // must give the same index whichever slot holds which knight.
  std::swap(first[3], first[4]);
  EXPECT_EQ(tbIndexOf(layout, first, second, 0), index);
}

// ---- Catalogue and material index ------------------------------------------------

TEST(EgtbCatalogue, NamesFlagsAndSizes) {
  // These positions are the table numbers that later tests use as literals, such as 5 for kqk and
  // 15 for krkr, so reordering the catalogue breaks them. Entry 0 is the bare kings; the loop
  // below starts at 1, and the material lookup uses 0 for "no table".
  EXPECT_STREQ(tbTableNames[0], "kk");
  EXPECT_STREQ(tbTableNames[1], "kpk");
  EXPECT_STREQ(tbTableNames[5], "kqk");
  EXPECT_STREQ(tbTableNames[36], "kppkp");
  EXPECT_STREQ(tbTableNames[146], "knnknn");
  EXPECT_STREQ(tbTableNames[178], "kqqkqq");
  int symmetric = 0, wide = 0;
  for (int n = 1; n <= TbTableCount; ++n) {
    symmetric += (tbTableFlags(n) & TbFlagSymmetric) != 0;
    wide += (tbTableFlags(n) & TbFlagWide) != 0;
    EXPECT_GT(tbLayoutOfName(tbTableNames[n]).entries, 0u) << tbTableNames[n];
  }
  EXPECT_EQ(symmetric, 8);
  EXPECT_EQ(wide, 4);
  EXPECT_TRUE(tbTableFlags(15) & TbFlagSymmetric);  // krkr
  EXPECT_TRUE(tbTableFlags(tbTableByName("kqnkrr")) & TbFlagWide);
}

TEST(EgtbCatalogue, NamesGiveMaterialCounts) {
  int counters[10];
  VSetCounters(counters, "kqrkbp");
  // The first side's five counts come first, then the second side's. In kqrkbp, the rook and queen
  // of kqr set entries 3 and 4, and kbp sets entries 5 and 7.
  const int expected[10] = {0, 0, 0, 1, 1, 1, 0, 1, 0, 0};
  EXPECT_EQ(std::vector<int>(counters, counters + 10), std::vector<int>(expected, expected + 10));
  EXPECT_EXIT(VSetCounters(counters, "kxk"), testing::ExitedWithCode(33), "assertion at line [0-9]+ failed");
}

TEST(EgtbCatalogue, MaterialIndexFindsRegisteredTablesInBothColourings) {
  TbTempDir dir;
  dir.writeFile("kqk.nbw", KqkEntries);
  dir.writeFile("krk.nbb", KqkEntries);
  // The result is the piece count of the largest table found, kings included, not the number of
  // files: two three-piece files still give 3.
  ASSERT_EQ(IInitializeTb(dir.path().c_str()), 3);
  const int kqk[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  const int kkq[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const int krk[10] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  const int kqkr[10] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  const int fourQueens[10] = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(IDescFindFromCounters(kqk), 5);
  // A negative number means the table exists with the colours exchanged. The queen sits in entry
  // 9, the second side's half, so kqk is found as -5.
  EXPECT_EQ(IDescFindFromCounters(kkq), -5);
  EXPECT_EQ(IDescFindFromCounters(krk), 4);
  EXPECT_EQ(IDescFindFromCounters(kqkr), 0);  // not registered
  EXPECT_EQ(IDescFindFromCounters(fourQueens), 0);
  // Side 0 is white to move (.nbw) and side 1 black to move (.nbb). The two are registered
  // separately, so kqk has only side 0 here and krk only side 1.
  EXPECT_TRUE(FRegisteredFun(5, 0));
  EXPECT_FALSE(FRegisteredFun(5, 1));
  EXPECT_FALSE(FRegisteredFun(4, 0));
  EXPECT_TRUE(FRegisteredFun(4, 1));
}

// ---- Registration ------------------------------------------------------------------

TEST(EgtbRegistration, OnlyKqkWhiteToMoveGivesThreePieces) {
  TbTempDir dir;
  dir.writeFile("kqk.nbw", KqkEntries);
  EXPECT_EQ(IInitializeTb(dir.path().c_str()), 3);
  EXPECT_TRUE(FRegisteredFun(5, 0));
  EXPECT_FALSE(FRegisteredFun(5, 1));
  EXPECT_STREQ(tbCatalogue[5].path[0], dir.file("kqk.nbw").c_str());
}

TEST(EgtbRegistration, EmptyPathIsTheCurrentDirectory) {
  TbTempDir dir;
  dir.writeFile("kqk.nbw", KqkEntries);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const int pieces = IInitializeTb("");
  // The working directory belongs to the whole process, so it is put back before the checks. The
  // recorded path has no directory part and therefore depends on the directory in force when it is
  // used.
  std::filesystem::current_path(before);
  EXPECT_EQ(pieces, 3);
  EXPECT_STREQ(tbCatalogue[5].path[0], "kqk.nbw");
}

TEST(EgtbRegistration, PathListsAndLargestTableDecideThePieceCount) {
  TbTempDir a, b;
  a.writeFile("kqk.nbw", KqkEntries);
  b.writeFile("kbnk.nbb", 462 * 64 * 64);
  // Both ';' and ',' separate directories. The largest table decides the result, so the four-piece
  // kbnk in the second directory wins over kqk. The list with a trailing comma below is accepted
  // as well.
  EXPECT_EQ(IInitializeTb((a.path() + ";" + b.path()).c_str()), 4);
  EXPECT_TRUE(FRegisteredFun(5, 0));
  EXPECT_TRUE(FRegisteredFun(25, 1));
  EXPECT_EQ(IInitializeTb((b.path() + ",").c_str()), 4);
  // A new path list starts over.
  EXPECT_FALSE(FRegisteredFun(5, 0));
  EXPECT_EQ(IInitializeTb(a.path().c_str()), 3);
  EXPECT_FALSE(FRegisteredFun(25, 1));
  TbTempDir empty;
  EXPECT_EQ(IInitializeTb(empty.path().c_str()), 0);
}

TEST(EgtbRegistration, SymmetricTableLooksOnlyForTheWhiteFile) {
  TbTempDir dir;
  dir.writeFile("krkr.nbb", 462 * 64 * 64);
  // For a symmetric table the black file is not looked for, so krkr.nbb on its own registers
  // nothing.
  EXPECT_EQ(IInitializeTb(dir.path().c_str()), 0);
  dir.writeFile("krkr.nbw", 462 * 64 * 64);
  EXPECT_EQ(IInitializeTb(dir.path().c_str()), 4);
  EXPECT_TRUE(FRegisteredFun(15, 0));
  // The white file serves both sides to move, yet path[1] stays null. A true result from
  // FRegisteredFun therefore does not imply that path[side] is set.
  EXPECT_TRUE(FRegisteredFun(15, 1));
  EXPECT_EQ(tbCatalogue[15].path[1], nullptr);
}

TEST(EgtbRegistration, CompressedNameFormsAreTriedInOrder) {
  const std::vector<std::uint8_t> data(KqkEntries, 0);
  for (const char* name : {"kqk.nbw.emd", "kqk_nbw.emd", "kqknbw.emd"}) {
    TbTempDir dir;
    ASSERT_TRUE(tbWriteCompressed(dir.file(name).c_str(), data.data(), data.size()));
    EXPECT_EQ(IInitializeTb(dir.path().c_str()), 3) << name;
    ASSERT_NE(tbCatalogue[5].path[0], nullptr);
    EXPECT_STREQ(tbCatalogue[5].path[0], dir.file(name).c_str());
    EXPECT_NE(tbCatalogue[5].compressed[0], nullptr);
  }
  TbTempDir both;
  // The less preferred name is written first, so the expected result follows from the order in
  // which names are tried and not from the order of creation.
  ASSERT_TRUE(tbWriteCompressed(both.file("kqk_nbw.emd").c_str(), data.data(), data.size()));
  ASSERT_TRUE(tbWriteCompressed(both.file("kqk.nbw.emd").c_str(), data.data(), data.size()));
  IInitializeTb(both.path().c_str());
  EXPECT_STREQ(tbCatalogue[5].path[0], both.file("kqk.nbw.emd").c_str());
}

TEST(EgtbRegistration, OnlyRegularFilesAreTableFiles) {
  TbTempDir dir;
  ASSERT_EQ(mkfifo(dir.file("kqk.nbw").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.file("krk.nbw"));
  // Should registration open the FIFO, this writer lets it go on (and the
  // empty file then fails the size check) instead of blocking the test.
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until some process opens it for reading, so this thread
    // waits here while registration runs.
    const int fd = open(dir.file("kqk.nbw").c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
  });
  EXPECT_EQ(IInitializeTb(dir.path().c_str()), 0);
  // Release the writer.
  const int reader = open(dir.file("kqk.nbw").c_str(), O_RDONLY | O_NONBLOCK);
  // The reader has to stay open until the join: it is what lets the writer's open return.
  // O_NONBLOCK keeps the reader's own open from waiting if the writer has not arrived yet.
  writer.join();
  if (reader >= 0) close(reader);
}

TEST(EgtbRegistrationDeath, WrongSizeEndsWithCorrupted) {
  TbTempDir dir;
  // One byte too many is enough, because a plain file of this table must match the expected size
  // exactly.
  dir.writeFile("kqk.nbw", KqkEntries + 1);
  EXPECT_EXIT(registerWithStdoutOnStderr(dir.path()), testing::ExitedWithCode(1),
              "\\*\\*\\* .*/kqk.nbw corrupted");
}

TEST(EgtbRegistrationDeath, DamagedCompressedFilesEndTheProgram) {
  std::vector<std::uint8_t> data(KqkEntries, 3);
  {
    TbTempDir dir;
    dir.writeFile("kqk.nbw.emd", 100, 'x');
    EXPECT_EXIT(registerWithStdoutOnStderr(dir.path()), testing::ExitedWithCode(1),
                "\\*\\*\\* Unable to read .*kqk.nbw.emd - file broken");
  }
  {
    TbTempDir dir;
    // The container itself is well formed here, but it unpacks to one byte less than kqk needs.
    // That gives the "corrupted" message rather than "file broken".
    ASSERT_TRUE(tbWriteCompressed(dir.file("kqk.nbw.emd").c_str(), data.data(), data.size() - 1));
    EXPECT_EXIT(registerWithStdoutOnStderr(dir.path()), testing::ExitedWithCode(1), "kqk.nbw.emd corrupted");
  }
  {
    TbTempDir dir;
    ASSERT_TRUE(tbWriteCompressed(dir.file("kqk.nbw.emd").c_str(), data.data(), data.size()));
    // Block size field (offset 8) 16384.
    std::FILE* file = std::fopen(dir.file("kqk.nbw.emd").c_str(), "r+b");
    // The field is stored low byte first: 0x40 * 256 = 16384. The file is patched in place, so the
    // rest of the header stays valid and only the block size can be refused.
    const std::uint8_t size[4] = {0x00, 0x40, 0, 0};
    std::fseek(file, 8, SEEK_SET);
    std::fwrite(size, 1, 4, file);
    std::fclose(file);
    EXPECT_EXIT(registerWithStdoutOnStderr(dir.path()), testing::ExitedWithCode(1),
                "kqk.nbw.emd: Unsupported block size 16384");
  }
}

TEST(EgtbMemoryDeath, FailedAllocationEndsTheProgram) {
  // 2^62 bytes is more than a process can address, so the request must fail. The cast comes before
  // the shift because shifting a plain int by 62 is undefined.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        PvMalloc(static_cast<std::size_t>(1) << 62);
      },
      testing::ExitedWithCode(1), "\\*\\*\\* Cannot allocate");
}

// ---- Block container ------------------------------------------------------------

TEST(EgtbContainer, BlocksDecodeToTheWrittenBytes) {
  TbTempDir dir;
  // Three blocks: compressible, random (kept raw), and a short last one.
  std::vector<std::uint8_t> data(2 * TbBlockSize + 1000);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = i < TbBlockSize ? static_cast<std::uint8_t>(i / 100) : static_cast<std::uint8_t>(random());
  const std::string path = dir.file("t.emd");
  ASSERT_TRUE(tbWriteCompressed(path.c_str(), data.data(), data.size()));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  TbCompressedFile* record = nullptr;
  // Zero means success, and the record then belongs to the caller. The test releases the decoder
  // and the record itself and closes the file, which tbDecodeBlock needs for each block.
  ASSERT_EQ(tbOpenCompressed(file, &record), 0);
  EXPECT_EQ(record->blockSize, static_cast<std::uint32_t>(TbBlockSize));
  EXPECT_EQ(record->blockCount, 3u);
  EXPECT_EQ(record->lastBlockSize, 1000u);
  TbDecodeBlock* decoder = nullptr;
  ASSERT_EQ(tbAllocateDecodeBlock(&decoder), 0);
  std::vector<std::uint8_t> out(TbBlockSize);
  for (std::uint32_t b = 0; b < 3; ++b) {
    const int length = tbDecodeBlock(decoder, file, *record, b, out.data());
    ASSERT_EQ(length, b == 2 ? 1000 : TbBlockSize);
    EXPECT_EQ(0, std::memcmp(out.data(), data.data() + b * TbBlockSize, static_cast<std::size_t>(length)));
  }
  // Valid block numbers are 0 to 2. A number equal to the block count returns -1 instead of a
  // length.
  EXPECT_EQ(tbDecodeBlock(decoder, file, *record, 3, out.data()), -1);
  tbFreeDecodeBlock(decoder);
  tbFreeCompressed(record);
  std::fclose(file);
}

TEST(EgtbContainer, DamagedHeadersAreRefused) {
  TbTempDir dir;
  std::vector<std::uint8_t> data(3 * TbBlockSize, 9);
  const std::string good = dir.file("good.emd");
  ASSERT_TRUE(tbWriteCompressed(good.c_str(), data.data(), data.size()));
  std::vector<char> bytes(static_cast<std::size_t>(std::filesystem::file_size(good)));
  std::ifstream(good, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  struct Case {
    const char* what;
    std::size_t offset;  // byte changed, or truncation length when value < 0
    int value;
  } cases[] = {
      {"signature", 0, 'X'},
      {"block count zero", 12, 0},
      {"offsets out of order", 24 + 8, 0xFF},
      {"header cut short", 20, -1},
      {"data cut short", bytes.size() - 3, -1},
  };
  for (const Case& c : cases) {
    std::vector<char> changed = bytes;
    if (c.value < 0) {
      changed.resize(c.offset);
    } else {
      changed[c.offset] = static_cast<char>(c.value);
      // The block count takes four bytes, so the other three are cleared too and the whole field
      // becomes zero.
      if (c.offset == 12) changed[13] = changed[14] = changed[15] = 0;
    }
    const std::string path = dir.file("bad.emd");
    std::ofstream(path, std::ios::binary).write(changed.data(), static_cast<std::streamsize>(changed.size()));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    TbCompressedFile* record = nullptr;
    EXPECT_EQ(tbOpenCompressed(file, &record), TbFileBroken) << c.what;
    // A refused file leaves the record null, so there is nothing to free, but the caller still has
    // to close the file.
    EXPECT_EQ(record, nullptr);
    std::fclose(file);
  }
}

// ---- Stored values and the cache -----------------------------------------------------

// A kqk white-to-move file whose bytes are known.
class EgtbProbeTable : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<char> data(KqkEntries, 0);
    const std::pair<std::uint32_t, int> bytes[] = {
        {10, 1}, {11, -1}, {12, -127}, {13, 127}, {14, -128}, {8192 + 5, 126}, {KqkEntries - 1, -125}};
    for (const auto& [index, value] : bytes) data[index] = static_cast<char>(value);
    std::ofstream(dir.file("kqk.nbw"), std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_EQ(IInitializeTb(dir.path().c_str()), 3);
    // The memory comes from a fixture member, which keeps it valid for as long as the test probes.
    FTbSetCacheSize(cache.data(), cache.size());
  }
  TbTempDir dir;
  std::vector<std::uint8_t> cache = std::vector<std::uint8_t>(TbCacheBytes);
};

TEST_F(EgtbProbeTable, StoredBytesMapToValues) {
  EXPECT_EQ(tbCacheSlots(), TbSlotCount);
  // Read as a signed byte b, values 1 to 126 give 32640 + b and values -125 to -1 give -32640 + b:
  // 126 becomes 32766 and -125 becomes -32765. Three bytes are special: -128 gives 32640, -127
  // gives -32640 and 127 means unknown. The last case asks for an index just past the table and
  // also gets unknown.
  struct Case {
    std::uint32_t index;
    int value;
  } cases[] = {{0, 0},
               {10, 32641},
               {11, -32641},
               {12, -32640},
               {13, TbUnknown},
               {14, 32640},
               {8192 + 5, 32766},
               {KqkEntries - 1, -32765},
               {KqkEntries, TbUnknown}};
  for (const Case& c : cases) EXPECT_EQ(L_TbtProbeTable(5, 0, c.index), c.value) << c.index;
  EXPECT_EQ(L_TbtProbeTable(5, 1, 10), TbUnknown);  // no black-to-move file
  // The last catalogue number is 178, so 179 is a caller's error that stops the program, unlike a
  // missing file, which only gives TbUnknown.
  EXPECT_EXIT(L_TbtProbeTable(179, 0, 0), testing::ExitedWithCode(33), "assertion at line [0-9]+ failed");
}

TEST_F(EgtbProbeTable, RepeatedReadsComeFromTheCache) {
  // The counter is never reset between tests, so only differences from this value are meaningful.
  // Indexes 10 and 11 share block 0, while 8192 + 5 lies in block 1, which makes two reads in all.
  const std::uint64_t before = tbBlockReads;
  EXPECT_EQ(L_TbtProbeTable(5, 0, 10), 32641);
  EXPECT_EQ(tbBlockReads, before + 1);
  EXPECT_EQ(L_TbtProbeTable(5, 0, 11), -32641);  // same block
  EXPECT_EQ(L_TbtProbeTable(5, 0, 8192 + 5), 32766);
  EXPECT_EQ(tbBlockReads, before + 2);
  // Files may vanish once blocks are cached.
  std::filesystem::remove(dir.file("kqk.nbw"));
  EXPECT_EQ(L_TbtProbeTable(5, 0, 10), 32641);
  EXPECT_EQ(tbBlockReads, before + 2);
  VTbClearCache();
  // With the cache emptied the probe needs the file again. It is gone, and that yields TbUnknown
  // rather than a fatal error.
  EXPECT_EQ(L_TbtProbeTable(5, 0, 10), TbUnknown);
}

TEST_F(EgtbProbeTable, AFileReplacedByAFifoIsNotOpened) {
  // Registration has already accepted a regular file under this name, so its check cannot help
  // here. The probe has to test the file type again when it opens the path.
  std::filesystem::remove(dir.file("kqk.nbw"));
  ASSERT_EQ(mkfifo(dir.file("kqk.nbw").c_str(), 0644), 0);
  // Should the probe open the FIFO, this writer lets it go on instead of
  // blocking the test.
  std::thread writer([&] {
    const int fd = open(dir.file("kqk.nbw").c_str(), O_WRONLY);
    if (fd >= 0) close(fd);
  });
  EXPECT_EQ(L_TbtProbeTable(5, 0, 10), TbUnknown);
  EXPECT_EQ(tbCatalogue[5].file[0], nullptr);
  const int reader = open(dir.file("kqk.nbw").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) close(reader);
}

TEST(EgtbWide, TwoBytesPerValueLowByteFirst) {
  TbTempDir dir;
  // A plain wide file is taken at its expected size: two blocks are enough
  // to probe its first 8192 values.
  std::vector<char> data(2 * TbBlockSize, 0);
  const std::pair<std::uint32_t, int> values[] = {
      {0, 32766}, {1, -32765}, {2, 1000}, {4096, -2}, {8191, 32767}};
  for (const auto& [index, value] : values) {
    // Value 1000 is 0x03E8, so index 2 stores 0xE8 at byte 4 and 0x03 at byte 5. Index 4096 starts
    // at byte 8192, the first byte of the second block. Wide values come back as stored, without
    // the mapping used for single bytes.
    data[2 * index] = static_cast<char>(value & 0xFF);
    data[2 * index + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
  std::ofstream(dir.file("krnknn.nbw"), std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(data.size()));
  ASSERT_EQ(IInitializeTb(dir.path().c_str()), 6);
  const int table = tbTableByName("krnknn");
  ASSERT_TRUE(tbTableFlags(table) & TbFlagWide);
  std::vector<std::uint8_t> cache(TbCacheBytes);
  FTbSetCacheSize(cache.data(), cache.size());
  for (const auto& [index, value] : values) EXPECT_EQ(L_TbtProbeTable(table, 0, index), value) << index;
  EXPECT_EQ(L_TbtProbeTable(table, 0, 3), 0);
  EXPECT_EQ(L_TbtProbeTable(table, 0, 8192), TbUnknown);  // past the end of the file
  EXPECT_EQ(L_TbtProbeTable(table, 1, 0), TbUnknown);
}

TEST(EgtbCache, LeastRecentlyUsedBlockIsEvicted) {
  TbTempDir dir;
  // kpkp white to move: 508 blocks, each filled with its number.
  const std::uint32_t entries = 1806 * 48 * 48;
  std::vector<char> data(entries);
  // The fill stays between 1 and 100, inside the range that maps to 32640 + b, so a probe's value
  // shows which block it came from, modulo 100.
  for (std::uint32_t i = 0; i < entries; ++i) data[i] = static_cast<char>((i / TbBlockSize) % 100 + 1);
  std::ofstream(dir.file("kpkp.nbw"), std::ios::binary).write(data.data(), entries);
  ASSERT_EQ(IInitializeTb(dir.path().c_str()), 4);
  std::vector<std::uint8_t> cache(TbCacheBytes);
  FTbSetCacheSize(cache.data(), cache.size());
  const std::uint32_t blocks = (entries + TbBlockSize - 1) / TbBlockSize;
  // Eviction can only be seen if the file has more blocks than the cache has slots: 4161024
  // entries make 508 blocks.
  ASSERT_GT(blocks, static_cast<std::uint32_t>(TbSlotCount));
  const std::uint64_t start = tbBlockReads;
  // Fills each slot once, in rising order, so block 0 is the oldest until the extra probe below
  // renews it without a read.
  for (std::uint32_t b = 0; b < TbSlotCount; ++b)
    ASSERT_EQ(L_TbtProbeTable(6, 0, b * TbBlockSize), 32640 + int(b % 100 + 1));
  EXPECT_EQ(L_TbtProbeTable(6, 0, 0), 32641);  // block 0 is now the most recent
  EXPECT_EQ(tbBlockReads, start + TbSlotCount);
  // Two more blocks push out blocks 1 and 2, not block 0.
  L_TbtProbeTable(6, 0, TbSlotCount * TbBlockSize);
  L_TbtProbeTable(6, 0, (TbSlotCount + 1) * TbBlockSize);
  const std::uint64_t reads = tbBlockReads;
  // Block 0 is checked before block 1, because the miss on block 1 brings in a block and evicts
  // another. The unchanged counter proves a cache hit; the value alone would also be right after a
  // fresh read.
  EXPECT_EQ(L_TbtProbeTable(6, 0, 0), 32641);
  EXPECT_EQ(tbBlockReads, reads);
  EXPECT_EQ(L_TbtProbeTable(6, 0, TbBlockSize), 32642);
  EXPECT_EQ(tbBlockReads, reads + 1);
}

}  // namespace
