// Transposition table.
//
// The hash key carries no side-to-move term, so each side to move has its
// own table; the same placement with the other side to move can never hit.
// A bucket is two adjacent slots chosen by the low key bits (the index mask
// is count - 2, so the first slot is always even) and the slots keep the
// upper 48 key bits. Every store goes into the first slot; an entry of the
// current generation (`ttAge`) that would be overwritten is first moved
// into the second slot unless that slot holds a deeper current entry, so
// the results of the running search survive while old generations are
// overwritten freely. Mate scores are kept relative to the node (distance
// added on store, removed on probe) so that a mate found along one path
// reads correctly at any other distance from the root.
//
// All search threads share the tables and take no lock: each slot is two
// 64-bit words, read and written one at a time, and the key word holds the
// key XOR the data word. A slot torn by two threads storing at once then
// fails its key test and is simply a miss; the only cost of a race is a lost
// entry. (A key collision can still hand out another position's move, which
// is why the picker checks the hash move before it is made.)
#include "transposition.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

#include "output.h"

TranspositionTable transpositionTable;

namespace {

constexpr std::uint64_t BytesPerSlotPair = 32;  // one slot in each side's table
constexpr int MaxStoredDepth = 255;

std::uint64_t largestPowerOfTwoAtMost(std::uint64_t n) {
  std::uint64_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

int scoreForStoring(int score, int ply) {
  if (score > MateStoreThreshold) score += ply;
  else if (score < -MateStoreThreshold) score -= ply;
  return std::clamp(score, int(std::numeric_limits<std::int16_t>::min()),
                    int(std::numeric_limits<std::int16_t>::max()));
}

int scoreFromStore(int stored, int ply) {
  if (stored > MateStoreThreshold) return stored - ply;
  if (stored < -MateStoreThreshold) return stored + ply;
  return stored;
}

// A table larger than the machine's memory would only be allocated lazily
// and kill the process when cleared: such a request counts as failed.
std::uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return std::uint64_t(pages) * std::uint64_t(pageSize);
}

// Every probe of a deep search lands on a random bucket, so with small
// pages nearly every probe also misses the TLB. The tables are therefore
// aligned to the 2 MB huge-page size and the kernel is asked to back them
// with huge pages (a mere hint: without transparent huge pages the table
// works the same on small pages).
constexpr std::size_t HugePageBytes = 2 * 1024 * 1024;

static_assert(MinTranspositionBytes / 2 % HugePageBytes == 0, "a side's table is whole huge pages");

// The tables are anonymous mappings: the kernel hands them out zeroed
// and backs a page only when it is first touched, so that a table of any
// size that fits is ready at once, and an all-zero slot is an empty one.
// The mapping is cut to the huge-page alignment.
TranspositionEntry* allocateSlots(std::uint64_t count) {
  const std::size_t bytes = count * sizeof(TranspositionEntry);
  void* mapped =
      mmap(nullptr, bytes + HugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  if (aligned > start) munmap(mapped, aligned - start);
  if (const std::size_t tail = start + bytes + HugePageBytes - (aligned + bytes))
    munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return static_cast<TranspositionEntry*>(memory);
}

void releaseSlots(TranspositionEntry* slots, std::uint64_t count) {
  if (slots != nullptr) munmap(slots, count * sizeof(TranspositionEntry));
}

void storeWord(std::uint64_t& word, std::uint64_t value) {
  std::atomic_ref<std::uint64_t>(word).store(value, std::memory_order_relaxed);
}

void storeEntry(TranspositionEntry& e, std::uint64_t key, std::uint64_t data) {
  storeWord(e.data, data);
  storeWord(e.check, key ^ data);
}

std::uint64_t packData(int bound, int age, int depth, int score, Move move) {
  return std::uint64_t(bound) | std::uint64_t(age) << 4 | std::uint64_t(depth) << 8 |
         std::uint64_t(std::uint16_t(score)) << 16 | std::uint64_t(move ^ NoMoveMark) << 32;
}

std::uint64_t withAge(std::uint64_t data, int age) {
  return (data & ~std::uint64_t{0xF0}) | std::uint64_t(age) << 4;
}

// Every slot back to zero (key and age cleared, no move): the kernel
// drops the pages, which read as zero again, instead of our writing each
// slot; a table of gigabytes is cleared as fast as a small one.
void clearSlots(TranspositionEntry* slots, std::uint64_t count) {
  if (madvise(slots, count * sizeof(TranspositionEntry), MADV_DONTNEED) == 0) return;
  for (std::uint64_t i = 0; i < count; ++i) storeEntry(slots[i], 0, 0);
}

}  // namespace

void releaseTranspositionTable() {
  for (auto& side : transpositionTable.slots) {
    releaseSlots(side, transpositionTable.count);
    side = nullptr;
  }
  transpositionTable.count = 0;
  transpositionTable.ttIndexMask = 0;
}

int makeTranspositionTable(std::uint64_t bytes, bool quiet) {
  releaseTranspositionTable();
  if (bytes < MinTranspositionBytes) {
    output("The transposition table size must be > %d bytes\n", int(MinTranspositionBytes));
    return -1;
  }
  const std::uint64_t count = largestPowerOfTwoAtMost(bytes / BytesPerSlotPair);
  const bool fits = count * BytesPerSlotPair <= physicalMemoryBytes();
  transpositionTable.count = count;  // the size the release unmaps
  for (auto& side : transpositionTable.slots) {
    side = fits ? allocateSlots(count) : nullptr;
    if (side == nullptr) {
      output("Not enough memory to make the transposition tables.\n");
      releaseTranspositionTable();
      return -1;
    }
  }
  transpositionTable.ttIndexMask = count - 2;
  if (!quiet)
    output("Created space for %llu transposition table entries. \n",
           static_cast<unsigned long long>(2 * count));
  return 0;
}

void zapHashValues() {
  if (!transpositionTableReady()) return;
  for (auto* side : transpositionTable.slots) clearSlots(side, transpositionTable.count);
}

bool probeTranspositionKey(int side, HashKey key, int age, int ply, TranspositionHit& hit) {
  if (!transpositionTableReady()) return false;
  TranspositionEntry* bucket = transpositionTable.slots[side] + (key & transpositionTable.ttIndexMask);
  const std::uint64_t stored = transpositionKeyOf(key);
  for (int slot = 0; slot < 2; ++slot) {
    TranspositionEntry& e = bucket[slot];
    std::uint64_t data = loadWord(e.data);
    if ((loadWord(e.check) ^ data) != stored) continue;
    if (dataAge(data) != age) {
      data = withAge(data, age);
      storeEntry(e, stored, data);
    }
    hit.bound = dataBound(data);
    hit.depth = dataDepth(data);
    hit.score = scoreFromStore(dataScore(data), ply);
    hit.move = dataMove(data);
    return true;
  }
  return false;
}

void storeTranspositionKey(int side, HashKey key, int age, int depth, Move move, int score, int alpha,
                           int beta, int ply) {
  if (!transpositionTableReady()) return;
  TranspositionEntry* bucket = transpositionTable.slots[side] + (key & transpositionTable.ttIndexMask);
  TranspositionEntry& q = bucket[0];
  TranspositionEntry& r = bucket[1];
  const std::uint64_t stored = transpositionKeyOf(key);

  // Keep a current entry of another position unless the second slot
  // already holds a deeper current one. (The words are moved as they are:
  // a torn first slot stays torn.)
  const std::uint64_t qData = loadWord(q.data), qCheck = loadWord(q.check);
  const std::uint64_t rData = loadWord(r.data);
  if (dataAge(qData) == age && (qCheck ^ qData) != stored &&
      (dataAge(rData) != age || dataDepth(qData) >= dataDepth(rData))) {
    storeWord(r.data, qData);
    storeWord(r.check, qCheck);
  }

  const int bound = score >= beta ? LowerBound : score > alpha ? ExactBound : UpperBound;
  storeEntry(q, stored,
             packData(bound, age, std::clamp(depth, 0, MaxStoredDepth), scoreForStoring(score, ply), move));
}

bool probeTransposition(Position& pos, int ply, TranspositionHit& hit) {
  return probeTranspositionKey(pos.sideToMove, pos.hashKey, pos.ttAge, ply, hit);
}

void store(const Position& pos, int depth, Move move, int score, int alpha, int beta, int ply) {
  storeTranspositionKey(pos.sideToMove, pos.hashKey, pos.ttAge, depth, move, score, alpha, beta, ply);
}
