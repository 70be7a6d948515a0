/*
 * Finds endgame table files on disk and turns a table number, side and position index into a
 * score. IInitializeTb scans the directories, fills tbCatalogue and builds a tree that maps piece
 * counts to table numbers; FTbSetCacheSize must follow it, because probes return TbUnknown while
 * there are no slots. L_TbtProbeTable then splits the index into block and offset and decodes the
 * bytes it gets back. Without a thread cache, blocks come from one shared least-recently-used
 * cache with stdio files. A helper thread passes its own TbThreadCache, with its own descriptors
 * and decoder, and only reads the catalogue.
 */
#include "egtb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "output.h"

// Indexed directly by table number. Entry 0 is a placeholder, so that 0 can mean "no table" in the
// material index and a negative number can mean "colours exchanged".
TbDescriptor tbCatalogue[TbTableCount + 1];
int tbMaxPieces = 0;
std::uint64_t tbBlockReads = 0;

namespace {

// Counts registrations, so that a helper's cache drops what it read from
// the tables of an earlier one.
std::uint64_t registrations = 0;

// One file serves both sides to move for these names, so their side is forced to 0 wherever a path
// or a block is looked up.
constexpr const char* SymmetricTables[] = {"knkn",   "kbkb",   "krkr",   "kqkq",
                                           "knnknn", "kbbkbb", "krrkrr", "kqqkqq"};
// Entries of these tables take two bytes instead of one, which halves the number of values per
// block.
constexpr const char* WideTables[] = {"krnknn", "krnkbb", "krbknn", "kqnkrr"};

// Highest table number of each size class (3, 4, 5 pieces; above: 6).
constexpr int LastThreePiece = 5;
// These limits rely on tbTableNames being ordered by piece count: IInitializeTb compares nothing
// but the highest number found.
constexpr int LastFourPiece = 35;
constexpr int LastFivePiece = 145;

// Identification numbers of the fatal checks.
constexpr unsigned CheckTableName = 1;
constexpr unsigned CheckTableNumber = 2;
constexpr unsigned CheckNoSlot = 3;

// ---- Index functions ---------------------------------------------------------

constexpr bool isSymmetricName(const char* name) {
  for (const char* symmetric : SymmetricTables) {
    // A string comparison that can run at compile time. The loop stops at the first difference or
    // at the end of the name, so equal characters at that point mean that both strings ended
    // together.
    int i = 0;
    while (name[i] != '\0' && name[i] == symmetric[i]) ++i;
    if (name[i] == symmetric[i]) return true;
  }
  return false;
}

// A symmetric table keeps only white-to-move data: black to move is looked
// up as the same position with the colours exchanged and the board turned.
template <int Table, int Side>
std::uint32_t indCalc(const int* first, const int* second, int /*epSquare*/, int invert) {
  static constexpr TbLayout layout = tbLayoutOfName(tbTableNames[Table]);
  // Also instantiated for table 0, so the placeholder name needs a layout with entries too. The
  // upper bound keeps each index and entry count within 32 bits.
  static_assert(layout.entries > 0 && layout.entries <= 0xFFFFFFFFull, "table layout");
  if (Side == 1 && isSymmetricName(tbTableNames[Table])) return tbIndexOf(layout, second, first, !invert);
  return tbIndexOf(layout, first, second, invert);
}

struct IndexPair {
  TbIndexFunction white;
  TbIndexFunction black;
};

// Expands the numbers 0 to TbTableCount into one indCalc instance per table and side, which gives
// a constant array that needs no set-up at run time.
template <std::size_t... I>
constexpr std::array<IndexPair, sizeof...(I)> makeIndexFunctions(std::index_sequence<I...>) {
  return {IndexPair{&indCalc<I, 0>, &indCalc<I, 1>}...};
}

constexpr std::array<IndexPair, TbTableCount + 1> IndexFunctions =
    makeIndexFunctions(std::make_index_sequence<TbTableCount + 1>{});

// ---- Output ----------------------------------------------------------------------

// A damaged table ends the program: its message, then exit code 1.
[[noreturn]] __attribute__((format(printf, 1, 2))) void tbFatal(const char* format, ...) {
  // Longer messages, for instance with a very long path, are cut to fit by vsnprintf.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  output("%s", text);
  std::exit(1);
}

// Only regular files are table files: opening a FIFO or a device of that
// name could block the engine for good.
std::FILE* openTableForReading(const std::string& path) {
  // With an error code the test does not throw; a missing or unreadable path simply counts as no
  // table.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}

bool nameIn(const char* name, const char* const* list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(name, list[i]) == 0) return true;
  return false;
}

// ---- Material index ---------------------------------------------------------------

// Ten levels, one per material count, pruned to at most this many pieces
// besides the kings.
constexpr int MaterialLevels = 10;
// A level is indexed by the count itself, so counts 0 to TbMaxGroup need one place more than the
// largest count.
constexpr int MaxCountPerLevel = TbMaxGroup + 1;
constexpr int MaxPiecesBesideKings = 4;

// Node of the material tree. Levels 0 to 4 count the pawns, knights, bishops, rooks and queens of
// the first side, levels 5 to 9 those of the second. Inner levels use child and the last one uses
// table: 0 for none, a positive number for the colours as named, a negative one for the colours
// exchanged.
struct MaterialNode {
  int size;
  MaterialNode* child[MaxCountPerLevel];
  int table[MaxCountPerLevel];
};

MaterialNode* materialRoot = nullptr;
int levelSize[MaterialLevels];

// The budget is the number of pieces still to be placed, and the child for count c gets what c
// leaves over. With three of the four pieces used, a node has at most two places, for counts 0 and
// 1.
MaterialNode* PutbrCreateSubtable(int level, int budget) {
  auto* node = static_cast<MaterialNode*>(PvMalloc(sizeof(MaterialNode)));
  // Zeroing makes every unused child null, which freeMaterialNode relies on, and every leaf "no
  // table".
  std::memset(node, 0, sizeof *node);
  node->size = std::min(levelSize[level], budget + 1);
  if (level + 1 < MaterialLevels) {
    for (int c = 0; c < node->size; ++c) node->child[c] = PutbrCreateSubtable(level + 1, budget - c);
  }
  return node;
}

void freeMaterialNode(MaterialNode* node) {
  if (node == nullptr) return;
  for (MaterialNode* child : node->child) freeMaterialNode(child);
  std::free(node);
}

// Follows one count per level down to the leaf. Null means that the material lies outside the
// tree, through too many of one kind or too many pieces in total, or that no tree has been built
// yet.
int* materialLeaf(const int* counters) {
  MaterialNode* node = materialRoot;
  for (int level = 0; node != nullptr; ++level) {
    const int c = counters[level];
    if (c < 0 || c >= node->size) return nullptr;
    if (level + 1 == MaterialLevels) return &node->table[c];
    node = node->child[c];
  }
  return nullptr;
}

// ---- Cache ----------------------------------------------------------------------

}  // namespace

// Header of one cached block; its bytes lie in a separate buffer found by slotData. A slot in use
// is linked into two lists at once, the usage order and the chain of its bucket. A free slot is in
// neither and uses mruNext for the free list.
struct TbSlot {
  std::int32_t table;
  std::int32_t side;
  std::uint32_t block;
  std::int32_t length;  // bytes of the block that came from the file
  TbSlot* mruPrev;
  TbSlot* mruNext;
  TbSlot* bucketPrev;
  TbSlot* bucketNext;
};

namespace {

static_assert(TbCacheBytes / (sizeof(TbSlot) + TbSlotBufferBytes) == TbSlotCount,
              "the 4 MB cache holds 506 slots");

// Slots and buffers lie in the memory handed to FTbSetCacheSize. The caller owns it, so these
// pointers are dropped without being freed.
TbSlot* slots = nullptr;
std::uint8_t* slotBuffers = nullptr;
int slotCount = 0;
TbSlot* freeSlots = nullptr;  // linked through mruNext
TbSlot* mruHead = nullptr;
TbSlot* mruTail = nullptr;
TbDecodeBlock* decodeBlock = nullptr;
int compressedFiles = 0;

// The position of the slot in the array is also the number of its buffer, so the slot must be an
// element of slots.
std::uint8_t* slotData(const TbSlot* slot) {
  return slotBuffers + static_cast<std::size_t>(slot - slots) * TbSlotBufferBytes;
}

// Each table and side has its own bucket array, so a chain can mix different blocks but not
// different tables or sides.
TbSlot** bucketOf(int table, int side, std::uint32_t block) {
  return &tbCatalogue[table].buckets[side][block % TbBucketCount];
}

// A null neighbour means that the slot is at that end of the list, and then mruHead or mruTail
// moves instead. The slot must be linked when this is called.
void unlinkMru(TbSlot* slot) {
  (slot->mruPrev ? slot->mruPrev->mruNext : mruHead) = slot->mruNext;
  (slot->mruNext ? slot->mruNext->mruPrev : mruTail) = slot->mruPrev;
  slot->mruPrev = slot->mruNext = nullptr;
}

void pushMru(TbSlot* slot) {
  slot->mruPrev = nullptr;
  slot->mruNext = mruHead;
  (mruHead ? mruHead->mruPrev : mruTail) = slot;
  mruHead = slot;
}

// The head must be that of the chain the slot is in now, since it is rewritten when the slot comes
// first.
void unlinkBucket(TbSlot* slot, TbSlot** head) {
  (slot->bucketPrev ? slot->bucketPrev->bucketNext : *head) = slot->bucketNext;
  if (slot->bucketNext) slot->bucketNext->bucketPrev = slot->bucketPrev;
  slot->bucketPrev = slot->bucketNext = nullptr;
}

void pushBucket(TbSlot* slot, TbSlot** head) {
  slot->bucketPrev = nullptr;
  slot->bucketNext = *head;
  if (*head) (*head)->bucketPrev = slot;
  *head = slot;
}

// The slot must already be out of the usage list and its bucket chain, because mruNext is reused
// here as the free list link.
void releaseSlot(TbSlot* slot) {
  slot->mruNext = freeSlots;
  slot->mruPrev = nullptr;
  freeSlots = slot;
}

// Reads one block into the slot; false when the file cannot give it.
bool readBlock(TbDescriptor& d, int side, std::uint32_t block, TbSlot* slot) {
  std::uint8_t* data = slotData(slot);
  int length;
  if (d.compressed[side] != nullptr) {
    length = tbDecodeBlock(decodeBlock, d.file[side], *d.compressed[side], block, data);
    if (length < 0) return false;
  } else {
    // Blocks of a plain table lie one after another without a header, so the block number gives
    // the file offset directly.
    const long offset = static_cast<long>(block) * TbBlockSize;
    if (std::fseek(d.file[side], offset, SEEK_SET) != 0) return false;
    // A short read is normal for the last block of a file. The length is kept, and probes beyond
    // it answer TbUnknown.
    const std::size_t got = std::fread(data, 1, TbBlockSize, d.file[side]);
    // The stream stays open for later probes, so its error flag must be cleared or the next good
    // read would look failed as well.
    if (std::ferror(d.file[side])) {
      std::clearerr(d.file[side]);
      return false;
    }
    length = static_cast<int>(got);
  }
  slot->length = length;
  // Counts the blocks read into the shared cache; reads by helper threads are not included.
  ++tbBlockReads;
  return true;
}

// The file may have been replaced since it was registered.
bool openTableFile(TbDescriptor& d, int side) {
  if (d.file[side] != nullptr) return true;
  d.file[side] = openTableForReading(d.path[side]);
  return d.file[side] != nullptr;
}

// Releases what an earlier registration kept.
void releaseRegistrations() {
  // The files must be closed first, as IInitializeTb does: only the paths, buckets and compression
  // records are released here.
  for (TbDescriptor& d : tbCatalogue) {
    for (int side = 0; side < 2; ++side) {
      std::free(d.path[side]);
      d.path[side] = nullptr;
      std::free(d.buckets[side]);
      d.buckets[side] = nullptr;
      tbFreeCompressed(d.compressed[side]);
      d.compressed[side] = nullptr;
    }
  }
  tbFreeDecodeBlock(decodeBlock);
  decodeBlock = nullptr;
  // The slots point at tables that are gone; the cache is laid out anew
  // when tables are registered again.
  slotCount = 0;
  slots = nullptr;
  slotBuffers = nullptr;
  freeSlots = mruHead = mruTail = nullptr;
}

// Sets the expected sizes back to those of the layouts, since FCheckExistance overwrites them with
// the sizes it finds.
void fillCatalogue() {
  for (int n = 0; n <= TbTableCount; ++n) {
    TbDescriptor& d = tbCatalogue[n];
    const char* name = tbTableNames[n];
    d.number = n;
    d.name = name;
    d.flags = tbTableFlags(n);
    d.indCalc[0] = IndexFunctions[static_cast<std::size_t>(n)].white;
    d.indCalc[1] = IndexFunctions[static_cast<std::size_t>(n)].black;
    // Size 0 switches off the size checks in FCheckExistance and L_TbtProbeTable. The narrowing
    // below loses nothing, as indCalc asserts that the entries fit 32 bits.
    const std::uint64_t entries = n == 0 ? 0 : tbLayoutOfName(name).entries;
    d.expectedSize[0] = d.expectedSize[1] = static_cast<std::uint32_t>(entries);
  }
}

}  // namespace

int tbTableFlags(int table) {
  if (table < 0 || table > TbTableCount) return 0;
  const char* name = tbTableNames[table];
  int flags = 0;
  if (nameIn(name, SymmetricTables, std::size(SymmetricTables))) flags |= TbFlagSymmetric;
  if (nameIn(name, WideTables, std::size(WideTables))) flags |= TbFlagWide;
  return flags;
}

// ---- Memory and fatal checks ---------------------------------------------------

void* PvMalloc(std::size_t size) {
  // malloc may return null for size 0 without having failed, so at least one byte is requested.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) tbFatal("*** Cannot allocate %d bytes of memory\n", static_cast<int>(size));
  return memory;
}

// Despite its name, the number passed in this file is one of the Check constants and not a source
// line. The exit code 33 differs from the 1 that tbFatal uses.
void tbAssertionFailed(unsigned line) {
  std::fprintf(stderr, "assertion at line %u failed\n", line);
  std::fflush(stderr);
  std::exit(33);
}

// ---- Material index ----------------------------------------------------------------

void VCreateEmptyTbTable() {
  freeMaterialNode(materialRoot);
  // Each level as large as the largest count any table has there, in
  // either colour assignment.
  for (int& size : levelSize) size = 1;
  for (int n = 1; n <= TbTableCount; ++n) {
    int counters[MaterialLevels];
    VSetCounters(counters, tbTableNames[n]);
    for (int level = 0; level < MaterialLevels; ++level) {
      // Adding 5 modulo 10 reads the same kind of piece of the other side: level 4 looks at level
      // 9, and level 9 at level 4. Without it, FRegisterTb could find no leaf for the exchanged
      // colours.
      const int exchanged = counters[(level + 5) % MaterialLevels];
      levelSize[level] = std::max({levelSize[level], counters[level] + 1, exchanged + 1});
    }
  }
  materialRoot = PutbrCreateSubtable(0, MaxPiecesBesideKings);
}

// Returns 0 when no table is registered for the material, a positive number for the colours as
// named, and a negative one when the caller must exchange them.
int IDescFindFromCounters(const int* counters) {
  const int* leaf = materialLeaf(counters);
  return leaf == nullptr ? 0 : *leaf;
}

// Counts the pieces of one side and returns where it stopped, at the next king or the end of the
// name. For "krkn" the first call counts one rook and returns "kn".
const char* PchSetHalfCounters(int* counters, const char* name) {
  for (int i = 0; i < TbPieceKinds; ++i) counters[i] = 0;
  if (*name != 'k') tbAssertionFailed(CheckTableName);
  for (++name; *name != '\0' && *name != 'k'; ++name) {
    switch (*name) {
      case 'p': ++counters[0]; break;
      case 'n': ++counters[1]; break;
      case 'b': ++counters[2]; break;
      case 'r': ++counters[3]; break;
      case 'q': ++counters[4]; break;
      default: tbAssertionFailed(CheckTableName);
    }
  }
  return name;
}

// Fills ten counters, five for each side. A name with one king or with three fails a check,
// because the second half must start with a king and end the string.
void VSetCounters(int* counters, const char* name) {
  const char* rest = PchSetHalfCounters(counters, name);
  if (*rest != 'k') tbAssertionFailed(CheckTableName);
  rest = PchSetHalfCounters(counters + TbPieceKinds, rest);
  if (*rest != '\0') tbAssertionFailed(CheckTableName);
}

// Registering the second side of a table writes the same number to the same leaf again, so
// repeated calls change nothing.
bool FRegisterHalf(int table, const int* counters) {
  int* leaf = materialLeaf(counters);
  if (leaf == nullptr) return false;
  *leaf = table;
  return true;
}

bool FRegisterTb(TbDescriptor* descriptor) {
  int counters[MaterialLevels];
  VSetCounters(counters, descriptor->name);
  if (!FRegisterHalf(descriptor->number, counters)) return false;
  // Exchanging equal halves leads to the same leaf, and the negative number would overwrite the
  // positive one.
  if (descriptor->flags & TbFlagSymmetric) return true;
  int exchanged[MaterialLevels];
  // For kqkr the queen is at 4 and the rook at 8; exchanged, the rook is at 3 and the queen at 9,
  // and that leaf gets the negative number.
  for (int i = 0; i < MaterialLevels; ++i) exchanged[i] = counters[(i + 5) % MaterialLevels];
  return FRegisterHalf(-descriptor->number, exchanged);
}

// ---- Registration ---------------------------------------------------------------------

int FCheckExistance(const char* directory, int table, int side) {
  TbDescriptor& d = tbCatalogue[table];
  if (d.flags & TbFlagSymmetric) side = 0;
  // A path marks the side as registered, so with several directories the first one that holds the
  // table wins.
  if (d.path[side] != nullptr) return 1;
  const bool wide = (d.flags & TbFlagWide) != 0;

  std::string path = directory;
  if (!path.empty()) path += '/';
  path += d.name;
  path += side == 1 ? ".nbb" : ".nbw";

  std::uint32_t size = 0;
  TbCompressedFile* record = nullptr;
  std::string found = path;
  if (std::FILE* file = openTableForReading(path)) {
    if (wide) {
      size = d.expectedSize[side];
    } else {
      if (std::fseek(file, 0, SEEK_END) != 0) tbFatal("*** Seek in %s failed\n", path.c_str());
      // An entry takes one byte here, so the length of the file is the number of entries.
      size = static_cast<std::uint32_t>(std::ftell(file));
    }
    if (d.expectedSize[side] != 0 && d.expectedSize[side] != size)
      tbFatal("*** %s corrupted\n", path.c_str());
    std::fclose(file);
  } else {
    // kqk.nbw.emd, kqk_nbw.emd, kqknbw.emd
    const std::size_t dot = path.size() - 4;
    // The dot is counted from the end, so dots in the directory do no harm. "kqk.nbw" has 7
    // characters, which puts the dot at 3.
    std::string underscored = path + ".emd";
    underscored[dot] = '_';
    std::string joined = path.substr(0, dot) + path.substr(dot + 1) + ".emd";
    const std::string names[3] = {path + ".emd", underscored, joined};
    std::FILE* compressed = nullptr;
    for (const std::string& name : names) {
      compressed = openTableForReading(name);
      if (compressed != nullptr) {
        found = name;
        break;
      }
    }
    if (compressed == nullptr) return 0;
    ++compressedFiles;
    // The record keeps what decoding needs, so the file can be closed now; it is opened again by
    // the first probe that misses the cache.
    const int error = tbOpenCompressed(compressed, &record);
    std::fclose(compressed);
    if (error != 0) {
      // One line, written whole: the file and what went wrong.
      switch (error) {
        // tbFatal does not return, so the cases need no break.
        case TbReadError: tbFatal("*** Unable to read %s - read error\n", found.c_str());
        case TbOutOfMemory: tbFatal("*** Unable to read %s - out of memory\n", found.c_str());
        case TbFileBroken: tbFatal("*** Unable to read %s - file broken\n", found.c_str());
        default: tbFatal("*** Unable to read %s - error %d\n", found.c_str(), error);
      }
    }
    if (record->blockSize != TbBlockSize)
      tbFatal("*** %s: Unsupported block size %d\n", found.c_str(), static_cast<int>(record->blockSize));
    const std::uint64_t blocks = record->blockCount;
    // All blocks but the last count as full. Three blocks with 100 bytes in the last give 2 *
    // TbBlockSize + 100 entries, or TbBlockSize + 50 for a wide table with two bytes each.
    size = wide ? static_cast<std::uint32_t>((blocks - 1) * (TbBlockSize / 2) + record->lastBlockSize / 2)
                : static_cast<std::uint32_t>((blocks - 1) * TbBlockSize + record->lastBlockSize);
    if (d.expectedSize[side] != 0 && d.expectedSize[side] != size)
      tbFatal("*** %s corrupted\n", found.c_str());
  }
  d.expectedSize[side] = size;
  if (!FRegisterTb(&d)) tbFatal("*** Unable to register %s\n", found.c_str());

  d.path[side] = static_cast<char*>(PvMalloc(found.size() + 1));
  std::memcpy(d.path[side], found.c_str(), found.size() + 1);
  d.buckets[side] = static_cast<TbSlot**>(PvMalloc(sizeof(TbSlot*) * TbBucketCount));
  std::memset(d.buckets[side], 0, sizeof(TbSlot*) * TbBucketCount);
  // Null for a plain file; the probing code chooses between decoding and direct reading by this
  // pointer.
  d.compressed[side] = record;
  return 1;
}

// Returns the piece count of the largest table found, 3 to 6, or 0 when there is none. No helper
// may be probing meanwhile, since the paths and records it reads are freed here. Files are closed
// and the old registrations released before fillCatalogue starts afresh.
int IInitializeTb(const char* pathList) {
  // Each helper compares this count on its next probe and then drops its blocks and descriptors.
  ++registrations;
  tbResetDecoderMemory();
  compressedFiles = 0;
  VTbCloseFiles();
  VInitEnumerations();
  VCreateEmptyTbTable();
  releaseRegistrations();
  fillCatalogue();

  // Directories separated by "," or ";"; empty entries between separators
  // are skipped, but an empty list is the current directory.
  std::string list = pathList == nullptr ? "" : pathList;
  int highest = 0;
  std::size_t start = 0;
  do {
    const std::size_t end = list.find_first_of(",;", start);
    const std::string directory =
        list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // After the last entry start passes the end of the list, which stops the loop. "a;;b" gives
    // "a", an empty entry and "b"; the continue below still goes through the loop condition.
    start = end == std::string::npos ? list.size() + 1 : end + 1;
    if (directory.empty() && !list.empty()) continue;
    for (int table = 1; table <= TbTableCount; ++table) {
      int found = FCheckExistance(directory.c_str(), table, 0);
      if (!(tbCatalogue[table].flags & TbFlagSymmetric))
        found |= FCheckExistance(directory.c_str(), table, 1);
      if (found && table > highest) highest = table;
    }
  } while (start <= list.size());

  // This decoder belongs to the shared cache and is needed for compressed tables only; helpers
  // allocate their own.
  if (compressedFiles > 0) {
    const int error = tbAllocateDecodeBlock(&decodeBlock);
    if (error != 0) tbFatal("*** Cannot allocate decode block: error code %d\n", error);
  }
  if (highest > LastFivePiece) return 6;
  if (highest > LastFourPiece) return 5;
  if (highest > LastThreePiece) return 4;
  return highest > 0 ? 3 : 0;
}

// ---- Cache -------------------------------------------------------------------------------

void FTbSetCacheSize(void* buffer, std::size_t size) {
  // Lays out the buffer as all slot headers followed by all block buffers; a remainder too small
  // for another pair stays unused. The buffer must be aligned for TbSlot and outlive its use as
  // the cache.
  VTbCloseFiles();
  slotCount = static_cast<int>(size / (sizeof(TbSlot) + TbSlotBufferBytes));
  slots = static_cast<TbSlot*>(buffer);
  slotBuffers = static_cast<std::uint8_t*>(buffer) + sizeof(TbSlot) * static_cast<std::size_t>(slotCount);
  VTbClearCache();
}

void VTbClearCache() {
  VTbCloseFiles();
  freeSlots = mruHead = mruTail = nullptr;
  // Counting down puts slot 0 at the front of the free list.
  for (int i = slotCount - 1; i >= 0; --i) {
    slots[i] = TbSlot{-1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr};
    releaseSlot(&slots[i]);
  }
  // The chains must be emptied together with the slots, or a probe would follow them into slots
  // now on the free list.
  for (TbDescriptor& d : tbCatalogue) {
    for (TbSlot** buckets : d.buckets)
      if (buckets != nullptr) std::memset(buckets, 0, sizeof(TbSlot*) * TbBucketCount);
  }
}

void VTbCloseFiles() {
  for (TbDescriptor& d : tbCatalogue) {
    for (std::FILE*& file : d.file) {
      if (file != nullptr) std::fclose(file);
      file = nullptr;
    }
  }
}

int tbCacheSlots() { return slotCount; }

// ---- Probing ------------------------------------------------------------------------------

bool FRegisteredFun(int table, int side) {
  if (table < 1 || table > TbTableCount) return false;
  const TbDescriptor& d = tbCatalogue[table];
  return d.path[(d.flags & TbFlagSymmetric) ? 0 : side] != nullptr;
}

// The table number is not checked, so it must lie between 0 and TbTableCount.
TbIndexFunction PfnIndCalcFun(int table, int side) {
  const IndexPair& pair = IndexFunctions[static_cast<std::size_t>(table)];
  return side == 0 ? pair.white : pair.black;
}

// Works on the shared lists without a lock, so one thread at a time may use it. The side must be
// registered and the cache laid out, which L_TbtProbeTable checks first; otherwise there are no
// buckets to search.
int TbtProbeTable(int table, int side, std::uint32_t block, int offset) {
  TbDescriptor& d = tbCatalogue[table];
  TbSlot** bucket = bucketOf(table, side, block);
  for (TbSlot* slot = *bucket; slot != nullptr; slot = slot->bucketNext) {
    // Comparing the block is enough, because the bucket array already fixes the table and the
    // side.
    if (slot->block != block) continue;
    // Moving each hit to the front keeps the least recently used slot at the tail, where eviction
    // takes it.
    if (slot != mruHead) {
      unlinkMru(slot);
      pushMru(slot);
    }
    if (slot != *bucket) {
      unlinkBucket(slot, bucket);
      pushBucket(slot, bucket);
    }
    if (offset >= slot->length) return TbUnknown;
    return static_cast<std::int8_t>(slotData(slot)[offset]);
  }

  TbSlot* slot = freeSlots;
  if (slot != nullptr) {
    freeSlots = slot->mruNext;
    slot->mruNext = nullptr;
  } else {
    // No slot is free, so the least recently used block gives way. Its chain is found through its
    // old table, side and block, so it must be unlinked before these are overwritten.
    slot = mruTail;
    if (slot == nullptr) tbAssertionFailed(CheckNoSlot);
    unlinkMru(slot);
    unlinkBucket(slot, bucketOf(slot->table, slot->side, slot->block));
  }
  if (!openTableFile(d, side)) {
    // Out of file handles: give back all of ours and try once more.
    VTbCloseFiles();
    if (!openTableFile(d, side)) {
      // The slot is in no list at this point. Without this step each failed open would lose one
      // slot of the cache for good.
      releaseSlot(slot);
      return TbUnknown;
    }
  }
  if (!readBlock(d, side, block, slot)) {
    // The buffer may be partly overwritten, so the slot goes back as free and its old block is not
    // offered again.
    releaseSlot(slot);
    return TbUnknown;
  }
  // The key is set and the slot linked only after a successful read, so a probe finds complete
  // blocks only.
  slot->table = table;
  slot->side = side;
  slot->block = block;
  pushMru(slot);
  pushBucket(slot, bucket);
  if (offset >= slot->length) return TbUnknown;
  return static_cast<std::int8_t>(slotData(slot)[offset]);
}

// ---- Caches of helper threads --------------------------------------------------------------

namespace {
constexpr int ThreadCacheBlocks = 32;  // direct-mapped
}  // namespace

// Private cache of one helper thread. Each block has exactly one possible entry, so a new block
// simply replaces the old one there. Its descriptors are separate from the FILE streams of the
// catalogue, so neither side closes or moves the other's files.
struct TbThreadCache {
  struct Entry {
    std::int32_t table;  // -1: empty
    std::int32_t side;
    std::uint32_t block;
    std::int32_t length;
  };
  std::uint64_t registration;
  Entry entries[ThreadCacheBlocks];
  std::uint8_t data[ThreadCacheBlocks][TbSlotBufferBytes];
  int files[TbTableCount + 1][2];  // -1: not open
  TbDecodeBlock* decoder;
};

namespace {

void closeThreadFiles(TbThreadCache& cache) {
  for (auto& sides : cache.files) {
    for (int& fd : sides) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
}

// The descriptors must be valid or -1 on entry, because the open ones are closed here.
void clearThreadCache(TbThreadCache& cache) {
  closeThreadFiles(cache);
  for (TbThreadCache::Entry& e : cache.entries) e = {-1, 0, 0, 0};
  cache.registration = registrations;
}

// Only regular files, as openTableForReading; O_NONBLOCK keeps a FIFO of
// that name from blocking the open.
int openThreadFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  // Tests the descriptor already open, so the file checked is the very file that will be read.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens the file on first use and keeps it open. The reference stays valid across
// closeThreadFiles, which only sets the array elements to -1; a second failure leaves -1 for the
// next probe to try again.
int threadFile(TbThreadCache& cache, const TbDescriptor& d, int side) {
  int& fd = cache.files[d.number][side];
  if (fd >= 0) return fd;
  fd = openThreadFile(d.path[side]);
  if (fd < 0) {
    // Out of descriptors: give back this thread's and try once more.
    closeThreadFiles(cache);
    fd = openThreadFile(d.path[side]);
  }
  return fd;
}

// Bytes of a plain table's block, or -1.
int readPlainBlock(int fd, std::uint32_t block, std::uint8_t* out) {
  const off_t offset = static_cast<off_t>(block) * TbBlockSize;
  int length = 0;
  while (length < TbBlockSize) {
    // pread takes its offset as an argument and leaves the file position alone. It may return
    // fewer bytes than asked, hence the loop.
    const ssize_t got =
        pread(fd, out + length, static_cast<std::size_t>(TbBlockSize - length), offset + length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // The end of the file within a block is normal for the last one; the shorter length is
    // returned.
    if (got == 0) break;
    length += static_cast<int>(got);
  }
  return length;
}

int threadProbeTable(TbThreadCache& cache, int table, int side, std::uint32_t block, int offset) {
  if (cache.registration != registrations) clearThreadCache(cache);
  // Table 3, side 1, block 5 gives 10 + 1 + 291 = 302, and modulo 32 that is entry 14. The two
  // sides of a block get neighbouring entries, so they do not displace each other.
  const std::size_t at = (static_cast<std::size_t>(block) * 2 + static_cast<std::size_t>(side) +
                          static_cast<std::size_t>(table) * 97) %
                         ThreadCacheBlocks;
  TbThreadCache::Entry& e = cache.entries[at];
  std::uint8_t* data = cache.data[at];
  if (e.table != table || e.side != side || e.block != block) {
    // Marked empty before the read, which overwrites the data: after a failure the old key must
    // not stand over new bytes.
    e.table = -1;
    const TbDescriptor& d = tbCatalogue[table];
    const int fd = threadFile(cache, d, side);
    if (fd < 0) return TbUnknown;
    const int length = d.compressed[side] != nullptr
                           ? tbDecodeBlockAt(cache.decoder, fd, *d.compressed[side], block, data)
                           : readPlainBlock(fd, block, data);
    if (length < 0) return TbUnknown;
    e = {table, side, block, length};
  }
  if (offset >= e.length) return TbUnknown;
  return static_cast<std::int8_t>(data[offset]);
}

}  // namespace

// Returns null when memory runs out. A helper must not pass that null on to L_TbtProbeTable, which
// would then use the shared cache.
TbThreadCache* tbNewThreadCache() {
  auto* cache = static_cast<TbThreadCache*>(std::malloc(sizeof(TbThreadCache)));
  if (cache == nullptr) return nullptr;
  // malloc leaves these values undefined, and clearThreadCache would close whatever numbers it
  // found, so they are set first.
  for (auto& sides : cache->files) sides[0] = sides[1] = -1;
  clearThreadCache(*cache);
  if (tbAllocateDecodeBlock(&cache->decoder) != 0) {
    std::free(cache);
    return nullptr;
  }
  return cache;
}

void tbDeleteThreadCache(TbThreadCache* cache) {
  if (cache == nullptr) return;
  closeThreadFiles(*cache);
  tbFreeDecodeBlock(cache->decoder);
  std::free(cache);
}

// The index must come from the index function of the same table and side. TbUnknown covers an
// unregistered side, an index out of range, a failed read and a cache not yet laid out, the last
// even for helpers with their own cache. A table number out of range ends the program.
int L_TbtProbeTable(int table, int side, std::uint32_t index, TbThreadCache* cache) {
  if (table < 1 || table > TbTableCount) tbAssertionFailed(CheckTableNumber);
  TbDescriptor& d = tbCatalogue[table];
  // For black to move, indCalc has already exchanged the colours, so the index fits the one stored
  // side.
  if (d.flags & TbFlagSymmetric) side = 0;
  if (slotCount == 0 || d.path[side] == nullptr) return TbUnknown;
  if (d.expectedSize[side] != 0 && index >= d.expectedSize[side]) return TbUnknown;

  if (d.flags & TbFlagWide) {
    constexpr std::uint32_t ValuesPerBlock = TbBlockSize / 2;
    const std::uint32_t block = index / ValuesPerBlock;
    // Index 5 reads bytes 10 and 11 of block 0. With TbBlockSize / 2 values per block, a pair does
    // not cross into the next block.
    const int offset = static_cast<int>(index % ValuesPerBlock) * 2;
    const int low = cache ? threadProbeTable(*cache, table, side, block, offset)
                          : TbtProbeTable(table, side, block, offset);
    // TbUnknown has to lie outside -128 to 127, or it could not be told from a stored byte.
    if (low == TbUnknown) return TbUnknown;
    const int high = cache ? threadProbeTable(*cache, table, side, block, offset + 1)
                           : TbtProbeTable(table, side, block, offset + 1);
    if (high == TbUnknown) return TbUnknown;
    // The low byte comes first. The masks undo the sign extension of the two bytes: low -2 and
    // high -1 become 0xFFFE, which is -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((high & 0xFF) << 8 | (low & 0xFF)));
  }
  const std::uint32_t block = index / TbBlockSize;
  const int offset = static_cast<int>(index % TbBlockSize);
  const int c = cache ? threadProbeTable(*cache, table, side, block, offset)
                      : TbtProbeTable(table, side, block, offset);
  constexpr int ByteBase = 32640;
  // Zero stays zero. Positive bytes add to the base, so 1 gives 32641 and 127 gives 32767;
  // negative ones mirror this, with -1 giving -32641 and -126 giving -32766. The base itself would
  // need byte 0, which is taken, so -127 stands for -32640 and -128 for 32640. Both must be tested
  // before the general negative case.
  if (c == TbUnknown || c == 0) return c;
  if (c > 0) return ByteBase + c;
  if (c == -127) return -ByteBase;
  if (c == -128) return ByteBase;
  return c - ByteBase;
}
