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
#include <optional>

#include "board.h"

// ---- Records --------------------------------------------------------------

// One position.  keyAndSpare holds bits 16..63 of the hash key in its low 48
// bits and 16 bits of no meaning (kept when the entry is overwritten) above.
// Packed to the twelve bytes of a file record, so the table takes the same
// 12,582,912 bytes in memory as on disk; the file is still written field by
// field, not copied from memory.
struct __attribute__((packed)) BookEntry {
  std::uint64_t keyAndSpare;
  std::int16_t value;
  std::uint16_t reserved;
};
static_assert(sizeof(BookEntry) == 12);

inline constexpr int BookSlots = 1 << 19;  // per side to move
inline constexpr std::uint32_t BookSlotMask = BookSlots - 1;
inline constexpr int BookCandidates = 8;
inline constexpr int BookRecordBytes = 12;  // one record in the file
inline constexpr long LearnFileBytes = 2L * BookSlots * BookRecordBytes;
inline constexpr int BookValueCap = 20000;       // weeding brings values back to this
inline constexpr int BookRelevantMagnitude = 4;  // smaller values carry no book weight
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

// ---- Book use in play ------------------------------------------------------------

inline constexpr int BookWeightDivisor = 4;  // a move's weight is its value / 4
inline constexpr int BookMinimumTotal = 20;  // weight totals up to this play no book move
inline constexpr int BookDrawRange = 32767;  // the random draw lies in 0 .. this
inline constexpr int StoreTillScore = 200;   // root scores beyond +-this mark the horizon

// The value stored for the position, 0 when the book is off or it is absent.
int checkLearnTable(const Position& pos);

// The book step of the root search on mainSearch.position: weighs the root moves
// by the values of the positions they lead to (printing every nonzero
// weight), leaves the weights in weights[0..count) for the search's learning
// bias, and draws a move in proportion to its weight when the total exceeds
// 20 (never in analysis).  A move that leaves its own king attacked weighs
// 0.  Returns a word with the no-move mark when no book move is chosen.
Move chooseBookMove(const Move* moves, int count, int* weights);

// The weighted draw: t = draw * total / 32767, then the first move whose
// weight takes t below 0.  When the walk ends without that (draw 32767), the
// last move of positive weight is played.
Move pickBookMove(const Move* moves, const int* weights, int count, int total, int draw);

// After a root search: remembers the first ply at which the engine stood
// clearly better (the ply) or worse (minus the ply).
void markStoreTill(int rootScore);

// ---- Learning ------------------------------------------------------------------

// The game weight factor of a result for the side the engine plays; none
// for a result text that teaches nothing.
std::optional<int> gameWeightFactor(const char* result, int engineSide, int ratingDiff);

// The result command's learning step (learn mode only).
void learnFromResult(const char* result);

// Walks gamePosition back to its first position, adding a decaying share of
// the factor to the positions the engine's own moves produced, up to the
// horizon.
void saveLearnTable(int factor);
