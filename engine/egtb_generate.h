// Table generation by retrograde analysis, an independent verifier, and the
// table files as the generator writes and reads them.
//
// Values are kept as plies to mate while generating: an odd count is a win
// for the side to move (mate after that many plies), an even count a loss
// (mated after that many plies, 0 = checkmated now). Files store moves, with
// the byte encoding of docs/tablebases.md that the probe's fixed mapping
// turns into the search's own mate scores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr std::uint16_t TbPlyDraw = 0xFFFE;
constexpr std::uint16_t TbPlyBroken = 0xFFFF;  // no legal position
// Distances past what a byte can tell (loaded from a byte file): a win or a
// loss, but not how far.
constexpr std::uint16_t TbPlyLongWin = 0x3FFF;
constexpr std::uint16_t TbPlyLongLoss = 0x3FFE;

// Values of one table per side (data side 0 only for symmetric tables).
struct TbTableValues {
  int table = 0;
  std::vector<std::uint16_t> plies[2];
  bool exact = true;  // false when distances were cut by the byte encoding
};

// Every table a generation may look into, by number (entry 0 unused).
struct TbValueStore {
  TbTableValues* tables[179] = {};
};

struct TbGenerateOptions {
  int threads = 1;
  // Called with progress lines on long tables (may be empty).
  std::function<void(const std::string&)> progress;
};

// ---- Catalogue helpers ------------------------------------------------------------

// Table number by name, 0 when none.
int tbTableByName(const std::string& name);
// Tables whose values the table's captures and promotions lead into.
std::vector<int> tbDependencies(int table);
// Bytes a generation of the table needs in memory, its own working arrays.
std::uint64_t tbGenerationMemory(int table);

// ---- Generation and verification ----------------------------------------------------

// Computes the table; the store must hold every dependency. Answers false
// with a message when one is missing.
bool tbGenerate(int table, const TbValueStore& store, const TbGenerateOptions& options, TbTableValues& out,
                std::string& error);

struct TbVerifyReport {
  std::uint64_t positions = 0;  // legal positions checked
  std::uint64_t mismatches = 0;
  int longestWin = 0;  // in moves, white and black to move alike
  std::uint64_t wins = 0, losses = 0, draws = 0;
  std::string firstMismatch;
};

// Checks every stored value against the values of its successors, found by
// generating moves forward and looking them up through the tables' index
// functions. The table itself must be in the store.
TbVerifyReport tbVerify(int table, const TbValueStore& store, int threads);

// ---- Files -------------------------------------------------------------------------

// Stored byte of a ply count, and back (cut distances come back as the
// TbPlyLong values).
int tbByteOfPlies(std::uint16_t plies);
std::uint16_t tbPliesOfByte(int byte);
int tbWideOfPlies(std::uint16_t plies);
std::uint16_t tbPliesOfWide(int value);

// Writes name.nbw (and name.nbb unless symmetric) into dir, and the
// compressed forms name.nbw.emd etc. when compress is set.
bool tbWriteTable(const TbTableValues& values, const std::string& dir, bool compress, std::string& error);
// Reads a table written by tbWriteTable (plain, or compressed when no plain
// file is there).
bool tbLoadTable(int table, const std::string& dir, TbTableValues& values, std::string& error);
