// Opening book and learning: the book table, its learn file, book moves in
// play and learning from the engine's own results.
//
// The book and the learned knowledge are one fixed-size hash table of
// positions with a signed value each, one array per side to move.  Building
// from PGN counts occurrences into it, learning adds a decaying share of the
// game result to the positions the engine's own moves produced, and the root
// search weighs its moves by the values of the positions they lead to.
//
// The slot scheme (one home slot plus seven candidates formed by AND-ing the
// home slot with single bits, so most candidates are slot 0 or a small power
// of two) is odd but fixed: learn files written by earlier builds depend on
// it, so it must not be "improved".
//
// The learn file is the table as 524,288 pairs of twelve-byte little-endian
// records; it is read and written field by field so the format does not
// depend on the host's byte order or on the in-memory layout.
#pragma once

#include <cstdint>
#include <memory>

// ---- Records --------------------------------------------------------------

// One position.  keyAndSpare holds bits 16..63 of the hash key in its low 48
// bits and 16 bits of no meaning (kept when the entry is overwritten) above.
struct BookEntry {
    std::uint64_t keyAndSpare;
    std::int16_t value;
    std::uint16_t reserved;
};

inline constexpr int BookSlots = 1 << 19;              // per side to move
inline constexpr std::uint32_t BookSlotMask = BookSlots - 1;
inline constexpr int BookCandidates = 8;
inline constexpr int BookRecordBytes = 12;             // one record in the file
inline constexpr long LearnFileBytes = 2L * BookSlots * BookRecordBytes;
inline constexpr int BookValueCap = 20000;             // weeding brings values back to this
inline constexpr int BookRelevantMagnitude = 4;        // smaller values carry no book weight
inline constexpr std::uint64_t BookKeyMask = (std::uint64_t{1} << 48) - 1;

// The program-wide book table: written by the book and learn commands, the
// batch modes, book building and learning; read by the root search.  Whether
// it is used at all is the book mode in the game flags.
struct BookTable {
    std::unique_ptr<BookEntry[]> side[2];  // [0] white to move, [1] black to move
    int bookDisplaced = 0;  // stores in which every candidate and the new value had magnitude >= 4
};

extern BookTable bookTable;

// ---- Table ------------------------------------------------------------------

// The eight candidate slots of a key, in the order they are examined.
void bookCandidates(std::uint64_t hashKey, std::uint32_t slots[BookCandidates]);

// Value stored for the key in the array of that side, 0 when absent or when
// no table is loaded.  Does not look at the book mode.
int lookupLearnTable(int side, std::uint64_t hashKey);

// Adds delta to the position's value or enters it, displacing the candidate
// of smallest magnitude (ties go to the later candidate).  The sum saturates
// at the 16-bit range.  No-op when no table is loaded.
void addToLearnTable(int side, std::uint64_t hashKey, int delta);

// Decays every value by a tenth, caps at 20000 and clears small positives.
void weedBook();

// Allocates an empty table (key and value 0 everywhere); false when the
// memory cannot be had.
bool allocateBookTable();
void discardBookTable();

// ---- Learn file -----------------------------------------------------------------

// Name of the learn file in the current directory.
const char* learnFileName();

// Replaces the table with the learn file's contents, creating an empty file
// when none exists, prints the statistics and weeds when a value exceeds
// 20000.  Returns false (and leaves no table) when the file can neither be
// read nor created or the memory cannot be had; the caller turns the book off.
bool readLearnTableFromDisk();

// Writes the table beside the learn file and renames it over the old one
// only when every byte reached the disk, so a failed save keeps the old file.
// Returns false after printing a "Book: " line when the save failed.
bool saveLearnTableToDisk();
