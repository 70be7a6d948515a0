// Endgame tablebases: the catalogue of 178 tables, registration of the files
// found on the tablebase path, and the block cache the probe reads through.
//
// Every table has one data array per side to move (one byte per position, two
// for the wide tables), stored as a plain file (kqk.nbw, kqk.nbb) or in our
// block container (kqk.nbw.emd, kqk_nbw.emd or kqknbw.emd). Files are found
// and size-checked once, at `tbpath`; they are opened on demand by the cache,
// which keeps 506 blocks of 8 KB from all tables together, found through a
// 32-bucket list per file and evicted least recently used first. A damaged
// file ends the program at registration: a half-checked table would give the
// search wrong mate scores without any sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "egtb_file.h"
#include "egtb_index.h"

// ---- Catalogue -----------------------------------------------------------

constexpr int TbTableCount = 178;
constexpr int TbFlagSymmetric = 1;  // identical material: one file for both sides
constexpr int TbFlagWide = 2;       // two bytes per value
constexpr int TbBucketCount = 32;
constexpr int TbUnknown = 32767;  // "no value could be read"

struct TbSlot;
struct TbThreadCache;

// Index function: (first side's list, second side's list, en-passant square,
// invert) -> index into the side's data. 127 is "no en-passant square".
using TbIndexFunction = std::uint32_t (*)(const int* first, const int* second, int epSquare, int invert);
constexpr int TbNoEpSquare = 127;

struct TbDescriptor {
  int number;
  int flags;
  TbIndexFunction indCalc[2];  // [0] IndCalcW, [1] IndCalcB
  const char* name;
  std::uint32_t expectedSize[2];  // entries per side, 0 = not checked
  // Filled at registration, per side:
  char* path[2];
  std::FILE* file[2];
  TbCompressedFile* compressed[2];
  TbSlot** buckets[2];  // TbBucketCount heads
};

// Entry 0 is the placeholder "kk".
extern TbDescriptor tbCatalogue[TbTableCount + 1];
// Largest piece count (kings included) of a registered table: 0, 3, 4, 5, 6.
extern int tbMaxPieces;

// The table names in table-number order, entry 0 the placeholder. A
// constant so that each table's index function can carry its layout.
inline constexpr const char* tbTableNames[TbTableCount + 1] = {
    "kk",     "kpk",    "knk",    "kbk",    "krk",    "kqk",    "kpkp",   "knkp",   "knkn",   "kbkp",
    "kbkn",   "kbkb",   "krkp",   "krkn",   "krkb",   "krkr",   "kqkp",   "kqkn",   "kqkb",   "kqkr",
    "kqkq",   "kppk",   "knpk",   "knnk",   "kbpk",   "kbnk",   "kbbk",   "krpk",   "krnk",   "krbk",
    "krrk",   "kqpk",   "kqnk",   "kqbk",   "kqrk",   "kqqk",   "kppkp",  "kppkn",  "kppkb",  "kppkr",
    "kppkq",  "knpkp",  "knpkn",  "knpkb",  "knpkr",  "knpkq",  "knnkp",  "knnkn",  "knnkb",  "knnkr",
    "knnkq",  "kbpkp",  "kbpkn",  "kbpkb",  "kbpkr",  "kbpkq",  "kbnkp",  "kbnkn",  "kbnkb",  "kbnkr",
    "kbnkq",  "kbbkp",  "kbbkn",  "kbbkb",  "kbbkr",  "kbbkq",  "krpkp",  "krpkn",  "krpkb",  "krpkr",
    "krpkq",  "krnkp",  "krnkn",  "krnkb",  "krnkr",  "krnkq",  "krbkp",  "krbkn",  "krbkb",  "krbkr",
    "krbkq",  "krrkp",  "krrkn",  "krrkb",  "krrkr",  "krrkq",  "kqpkp",  "kqpkn",  "kqpkb",  "kqpkr",
    "kqpkq",  "kqnkp",  "kqnkn",  "kqnkb",  "kqnkr",  "kqnkq",  "kqbkp",  "kqbkn",  "kqbkb",  "kqbkr",
    "kqbkq",  "kqrkp",  "kqrkn",  "kqrkb",  "kqrkr",  "kqrkq",  "kqqkp",  "kqqkn",  "kqqkb",  "kqqkr",
    "kqqkq",  "kpppk",  "knppk",  "knnpk",  "knnnk",  "kbppk",  "kbnpk",  "kbnnk",  "kbbpk",  "kbbnk",
    "kbbbk",  "krppk",  "krnpk",  "krnnk",  "krbpk",  "krbnk",  "krbbk",  "krrpk",  "krrnk",  "krrbk",
    "krrrk",  "kqppk",  "kqnpk",  "kqnnk",  "kqbpk",  "kqbnk",  "kqbbk",  "kqrpk",  "kqrnk",  "kqrbk",
    "kqrrk",  "kqqpk",  "kqqnk",  "kqqbk",  "kqqrk",  "kqqqk",  "knnknn", "kbnknn", "kbbknn", "kbbkbn",
    "kbbkbb", "krnknn", "krnkbb", "krbknn", "krbkbb", "krrknn", "krrkbn", "krrkbb", "krrkrn", "krrkrr",
    "kqnknn", "kqnkbb", "kqnkrr", "kqbknn", "kqbkbb", "kqbkrr", "kqrknn", "kqrkbb", "kqrkrr", "kqqknn",
    "kqqkbn", "kqqkbb", "kqqkrn", "kqqkrb", "kqqkrr", "kqqkqn", "kqqkqb", "kqqkqr", "kqqkqq",
};

// TbFlagSymmetric and TbFlagWide of a table, whether registered or not.
int tbTableFlags(int table);

// ---- Registration ----------------------------------------------------------

// Registers every table file found on the list (directories separated by
// "," or ";"; an empty list is the current directory). Answers tbMaxPieces.
int IInitializeTb(const char* pathList);
int FCheckExistance(const char* directory, int table, int side);
bool FRegisterTb(TbDescriptor* descriptor);
// Name to piece counts: pawns, knights, bishops, rooks, queens of white
// (counters[0..4]) and black (counters[5..9]). A malformed name is fatal.
void VSetCounters(int* counters, const char* name);
const char* PchSetHalfCounters(int* counters, const char* name);
bool FRegisterHalf(int table, const int* counters);

// ---- Material index ----------------------------------------------------------

void VCreateEmptyTbTable();
// Signed table number for ten material counts: +n for table n as named,
// -n for it with the colours exchanged, 0 for none.
int IDescFindFromCounters(const int* counters);

// ---- Cache ---------------------------------------------------------------------

constexpr std::size_t TbCacheBytes = 4 * 1024 * 1024;
constexpr std::size_t TbSlotBufferBytes = 8228;  // one block plus decoder room
constexpr int TbSlotCount = 506;

void FTbSetCacheSize(void* buffer, std::size_t size);
void VTbClearCache();
void VTbCloseFiles();
// Number of slots the last FTbSetCacheSize laid out (0: no cache).
int tbCacheSlots();
// Blocks read from table files (not found in the cache) since start-up.
extern std::uint64_t tbBlockReads;

// ---- Probing -----------------------------------------------------------------------

bool FRegisteredFun(int table, int side);
TbIndexFunction PfnIndCalcFun(int table, int side);
// Stored value at an index (0 draw, > 0 the side to move wins, < 0 it loses,
// larger magnitude sooner) or TbUnknown; through a helper's own cache when
// one is given.
int L_TbtProbeTable(int table, int side, std::uint32_t index, TbThreadCache* cache = nullptr);
// Signed byte at an offset of a block of the file, through the cache, or
// TbUnknown.
int TbtProbeTable(int table, int side, std::uint32_t block, int offset);

// ---- Caches of helper threads ---------------------------------------------------------

// The cache above belongs to the main thread. A helper thread of the
// search reads through a small cache of its own: blocks read with pread on
// its own descriptors, so that no probe path shares anything but the
// registration, which `tbpath` changes only while no helper runs.
// Null when the memory cannot be had.
TbThreadCache* tbNewThreadCache();
void tbDeleteThreadCache(TbThreadCache* cache);
struct TbThreadCacheDeleter {
  void operator()(TbThreadCache* cache) const { tbDeleteThreadCache(cache); }
};

// ---- Memory and fatal checks -------------------------------------------------

// Allocation that ends the program (exit code 1) when it fails.
void* PvMalloc(std::size_t size);
// "assertion at line %u failed" on stderr and exit code 33.
[[noreturn]] void tbAssertionFailed(unsigned line);
