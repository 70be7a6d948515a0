/*
 * Holds a table of signed position values in memory and moves it between memory and the learn
 * file. Lookup and store derive the same candidate slots from the hash key and compare the
 * remaining key bits, so both must use the same slot and key functions. Loading allocates zeroed
 * arrays first, then fills them from the file, or writes them out as a new file if none exists.
 * Reader and writer share one record order. Both arrays exist after a successful load and neither
 * after a failed one.
 */
#include "book.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "file_replace.h"
#include "output.h"
#include "version.h"

// Both arrays start out null, so until a table is allocated lookups give 0, stores do nothing and
// saving fails.
BookTable bookTable;

namespace {

constexpr const char* LearnFileFormat = "dw-%s.bin";
constexpr int RecordsPerChunk = 4096;  // pairs of records moved per read or write

// Works in int, so the smallest 16-bit value, -32768, becomes 32768 without overflow.
int magnitude(int value) { return value < 0 ? -value : value; }

// The low 16 bits are dropped because the slot number already comes from the low end of the key.
std::uint64_t storedKey(std::uint64_t hashKey) { return hashKey >> 16; }

void encodeEntry(const BookEntry& entry, unsigned char* out) {
  // All 64 bits go out, lowest byte first, so the spare bits above the key survive a save and a
  // load.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(entry.keyAndSpare >> (8 * i));
  const auto value = static_cast<std::uint16_t>(entry.value);
  out[8] = static_cast<unsigned char>(value);
  out[9] = static_cast<unsigned char>(value >> 8);
  out[10] = 0;
  out[11] = 0;
}

BookEntry decodeEntry(const unsigned char* in) {
  BookEntry entry{};
  for (int i = 0; i < 8; ++i) entry.keyAndSpare |= std::uint64_t{in[i]} << (8 * i);
  // The cast through the unsigned type restores the sign: bytes FE FF give 0xFFFE, which becomes
  // -2.
  entry.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[8] | (in[9] << 8)));
  return entry;
}

// Writes the whole table to an open file; false on any short write.
bool writeTable(std::FILE* file) {
  // Static, to keep its 98,304 bytes off the stack.
  static unsigned char chunk[RecordsPerChunk * 2 * BookRecordBytes];
  // BookSlots is a multiple of RecordsPerChunk (128 chunks), so the inner loop cannot run past the
  // arrays. Changing either constant must keep that.
  for (int start = 0; start < BookSlots; start += RecordsPerChunk) {
    unsigned char* out = chunk;
    for (int slot = start; slot < start + RecordsPerChunk; ++slot) {
      // Both sides of a slot are adjacent in the file: record 2 * slot + side. The reader undoes
      // this with i / 2 and i % 2.
      for (int side = 0; side < 2; ++side) {
        encodeEntry(bookTable.side[side][slot], out);
        out += BookRecordBytes;
      }
    }
    const std::size_t bytes = static_cast<std::size_t>(out - chunk);
    if (std::fwrite(chunk, 1, bytes, file) != bytes) return false;
  }
  return true;
}

}  // namespace

// ---- Table ------------------------------------------------------------------

void bookCandidates(std::uint64_t hashKey, std::uint32_t slots[BookCandidates]) {
  const auto home = static_cast<std::uint32_t>(hashKey & BookSlotMask);
  slots[0] = home;
  // Tests home bits 0 to 6. Home 5 (binary 101) gives 5, 1, 0, 4, 0, 0, 0, 0, so candidates may
  // repeat.
  for (int k = 1; k < BookCandidates; ++k) slots[k] = home & (std::uint32_t{1} << (k - 1));
}

int lookupLearnTable(int side, std::uint64_t hashKey) {
  const BookEntry* entries = bookTable.side[side].get();
  if (entries == nullptr) return 0;
  std::uint32_t slots[BookCandidates];
  bookCandidates(hashKey, slots);
  const std::uint64_t key = storedKey(hashKey);
  for (std::uint32_t slot : slots) {
    // An untouched entry has key 0 and value 0, so matching it by accident yields the same 0 as a
    // miss.
    if ((entries[slot].keyAndSpare & BookKeyMask) == key) return entries[slot].value;
  }
  return 0;
}

void addToLearnTable(int side, std::uint64_t hashKey, int delta) {
  BookEntry* entries = bookTable.side[side].get();
  if (entries == nullptr) return;
  std::uint32_t slots[BookCandidates];
  bookCandidates(hashKey, slots);
  const std::uint64_t key = storedKey(hashKey);

  // 1. an entry of this position takes the delta
  for (std::uint32_t slot : slots) {
    BookEntry& entry = entries[slot];
    if ((entry.keyAndSpare & BookKeyMask) == key) {
      // Summed in int so that the clamp sees the true result: 32760 + 100 is 32860 and is stored
      // as 32767.
      int sum = entry.value + delta;
      if (sum > INT16_MAX) sum = INT16_MAX;
      if (sum < INT16_MIN) sum = INT16_MIN;
      entry.value = static_cast<std::int16_t>(sum);
      return;
    }
  }

  // 2. the victim is the candidate of smallest magnitude, the later on ties
  int best = magnitude(delta);
  // Stays null if all candidates have a larger magnitude than delta.
  BookEntry* victim = nullptr;
  for (std::uint32_t slot : slots) {
    const int held = magnitude(entries[slot].value);
    // Because equality also wins, the last of several empty candidates is taken. In an empty table
    // a position with home 5 therefore lands in slot 0, not in slot 5.
    if (held <= best) {
      best = held;
      victim = &entries[slot];
    }
  }
  // 3. every candidate, and the new value, carried book weight
  if (best >= BookRelevantMagnitude) ++bookTable.bookDisplaced;
  // 4. store unless every candidate outweighs the new value
  if (victim == nullptr) return;
  int value = delta;
  if (value > INT16_MAX) value = INT16_MAX;
  if (value < INT16_MIN) value = INT16_MIN;
  // Replaces the low 48 bits and leaves the spare 16 as they were.
  victim->keyAndSpare = (victim->keyAndSpare & ~BookKeyMask) | key;
  victim->value = static_cast<std::int16_t>(value);
}

void weedBook() {
  for (auto& entries : bookTable.side) {
    if (entries == nullptr) continue;
    for (int slot = 0; slot < BookSlots; ++slot) {
      int value = entries[slot].value;
      // Division truncates towards zero, so magnitudes below 10 do not shrink: 25 becomes 23, -25
      // becomes -23, 9 stays 9.
      value -= value / 10;
      if (value >= BookValueCap) value = BookValueCap;
      // Small negatives are kept. A cleared entry retains its key and can still be matched, but
      // any new position may displace it.
      if (value >= 0 && value < BookRelevantMagnitude) value = 0;
      entries[slot].value = static_cast<std::int16_t>(value);
    }
  }
}

void discardBookTable() {
  bookTable.side[0].reset();
  bookTable.side[1].reset();
}

bool allocateBookTable() {
  for (auto& entries : bookTable.side) {
    // Freeing the old array first avoids holding two at once; the old contents are lost even if
    // the allocation then fails.
    entries.reset();
    // The trailing parentheses zero the array, and nothrow turns a lack of memory into a null
    // pointer.
    entries.reset(new (std::nothrow) BookEntry[BookSlots]());
    if (entries == nullptr) {
      discardBookTable();
      return false;
    }
  }
  return true;
}

// ---- Learn file -----------------------------------------------------------------

namespace {
bool replaceLearnFile();
}

const char* learnFileName() {
  static char name[32];
  // Formatted on the first call; later calls return the same buffer.
  if (name[0] == '\0') std::snprintf(name, sizeof name, LearnFileFormat, VersionTag);
  return name;
}

bool readLearnTableFromDisk() {
  if (!allocateBookTable()) {
    output("Book: Not enough memory for the learn/book table; the book is off.\n");
    return false;
  }
  output("Created space for %d learn/book table entries. \n", 2 * BookSlots);

  // Only a regular file is a learn file: opening a FIFO would hold the
  // engine until something writes to it.
  struct stat info;
  if (stat(learnFileName(), &info) == 0 && !S_ISREG(info.st_mode)) {
    output("Book: Cannot read learn file %s; the book is off.\n", learnFileName());
    discardBookTable();
    return false;
  }
  std::FILE* file = std::fopen(learnFileName(), "rb");
  // F_OK asks about existence alone, which tells a file that cannot be opened from one that is
  // absent.
  if (file == nullptr && access(learnFileName(), F_OK) == 0) {
    // Present but unreadable: creating a fresh file would destroy it.
    output("Book: Cannot read learn file %s; the book is off.\n", learnFileName());
    discardBookTable();
    return false;
  }
  if (file == nullptr) {
    // The table is still all zero here, so this writes a full-size file of empty records, which
    // the loop below then reads back.
    if (!replaceLearnFile()) {
      output("Book: Cannot create learn file %s; the book is off.\n", learnFileName());
      discardBookTable();
      return false;
    }
    output("Created empty learn file.\n\n");
    file = std::fopen(learnFileName(), "rb");
    if (file == nullptr) {
      output("Book: Cannot read learn file %s; the book is off.\n", learnFileName());
      discardBookTable();
      return false;
    }
  }

  // A short file leaves the remaining entries empty; bytes past the table
  // are never read.
  static unsigned char chunk[RecordsPerChunk * 2 * BookRecordBytes];
  int learned = 0;
  int highest = 0;
  for (int start = 0; start < BookSlots; start += RecordsPerChunk) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    // Rounds down, so a partial record at the end is ignored: 30 bytes give two records, slot 0
    // for both sides.
    const std::size_t records = got / BookRecordBytes;
    for (std::size_t i = 0; i < records; ++i) {
      const int slot = start + static_cast<int>(i / 2);
      const int side = static_cast<int>(i % 2);
      BookEntry& entry = bookTable.side[side][slot];
      entry = decodeEntry(chunk + i * BookRecordBytes);
      if (entry.value != 0) ++learned;
      // Compares magnitudes but keeps the sign, so the printed highest value can be negative.
      if (magnitude(entry.value) > magnitude(highest)) highest = entry.value;
    }
    if (got < sizeof chunk) break;
  }
  // Must be asked before fclose. It separates a read error, which discards the table, from a
  // merely short file, which is accepted.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    output("Book: Cannot read learn file %s; the book is off.\n", learnFileName());
    discardBookTable();
    return false;
  }

  output("Book: Learned positions: %d \n", learned);
  output("Book: Highest value    : %d \n\n", highest);
  // Weeding changes the table in memory; the file keeps the old values until the next save.
  if (highest > BookValueCap) weedBook();
  return true;
}

namespace {

// False on any failure, with the old file untouched.
bool replaceLearnFile() {
  // writeTable uses both arrays without checking them, so this test has to come first.
  if (bookTable.side[0] == nullptr || bookTable.side[1] == nullptr) return false;
  return replaceFile(learnFileName(), writeTable);
}

}  // namespace

bool saveLearnTableToDisk() {
  if (replaceLearnFile()) return true;
  output("Book: Cannot write learn file %s; the old file is kept.\n", learnFileName());
  return false;
}
