/*
 * Starts the Gaviota probing library on the given directories, sizes its cache and turns its
 * answers into search scores. setGaviotaPath brings up the path list, the tables and the cache in
 * that order, and samples the files before it sets gaviotaMaxPieces. That variable is the switch:
 * while it is 0, probeGaviota answers 0 at once, and releaseLibrary, run before each start, clears
 * it. The library takes squares and piece types as parallel lists closed by an end mark.
 */
#include "gaviota.h"

#include <gtb-probe.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bitboard.h"
#include "output.h"
#include "scores.h"
#include "table_check.h"
#include "tablebase_shared.h"

int gaviotaMaxPieces = 0;

namespace {

constexpr long long BytesPerMegabyte = 1 << 20;
constexpr int ListRoom = 17;  // 16 pieces a side and the end mark

// The schemes a table set may be compressed with, the library's default
// (the one the published sets use) first.
constexpr int Schemes[] = {tb_CP4, tb_CP1, tb_CP2, tb_CP3};

std::size_t cacheBytes = DefaultGaviotaCacheBytes;
const char** libraryPaths = nullptr;

// Engine piece types (pawn, rook, knight, bishop, queen, king) as the library's.
constexpr unsigned char LibraryPiece[PieceTypeCount] = {tb_NOPIECE, tb_PAWN,  tb_ROOK, tb_KNIGHT,
                                                        tb_BISHOP,  tb_QUEEN, tb_KING};

// Engine square (file * 8 + rank) as the library's (rank * 8 + file).
unsigned librarySquare(Square s) { return static_cast<unsigned>(rankOf(s) * 8 + fileOf(s)); }

// Each part is asked whether it is up before it is closed, so this also cleans up after a start
// that stopped halfway.
void releaseLibrary() {
  if (tbcache_is_on()) tbcache_done();
  if (tb_is_initialized()) tb_done();
  if (libraryPaths != nullptr) libraryPaths = tbpaths_done(libraryPaths);
  gaviotaMaxPieces = 0;
}

// The library gives two bits to each piece count, 3 pieces lowest: the low bit says some tables
// are there, the high bit all. An availability of 7 (binary 00 01 11) has both bits for 3 pieces
// and the low one for 4, so the answer is 4.
int largestTables(unsigned availability) {
  int pieces = 0;
  for (int n = 3; n <= 5; ++n)
    if (availability >> (2 * (n - 3)) & 1) pieces = n;
  return pieces;
}

// "3-piece (all), 4-piece (some)" from the library's availability bits.
std::string describe(unsigned availability) {
  std::string text;
  for (int n = 3; n <= 5; ++n) {
    const unsigned bits = availability >> (2 * (n - 3));
    if ((bits & 1) == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(n) + "-piece (" + ((bits & 2) != 0 ? "all" : "some") + ")";
  }
  return text;
}

long long megabytes(std::size_t bytes) { return static_cast<long long>(bytes) / BytesPerMegabyte; }

// ---- The check of the files (table_check.h) ---------------------------------

constexpr int CheckProbesPerFile = 24;

// "krpk.gtb.cp4": the white and the black pieces, kings included.
bool tableMaterial(const std::string& name, int scheme, std::string& white, std::string& black) {
  const std::string suffix = ".gtb.cp" + std::to_string(scheme);
  // The length test keeps the subtraction in compare from wrapping below 0, and leaves at least
  // one letter for the material.
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string material = name.substr(0, name.size() - suffix.size());
  // The search starts past the white king, so it finds the black one: in "krpk" at 3, giving white
  // "krp" and black "k".
  const size_t second = material.find('k', 1);
  if (material.empty() || material[0] != 'k' || second == std::string::npos) return false;
  white = material.substr(0, second);
  black = material.substr(second);
  if ((white + black).find_first_not_of("kpnbrq") != std::string::npos) return false;
  // A third k would fall in the black part, so looking past its first letter refuses it.
  return white.size() + black.size() <= 5 && black.find('k', 1) == std::string::npos;
}

unsigned char pieceOfLetter(char letter) {
  switch (letter) {
    case 'p': return tb_PAWN;
    case 'n': return tb_KNIGHT;
    case 'b': return tb_BISHOP;
    case 'r': return tb_ROOK;
    case 'q': return tb_QUEEN;
    default: return tb_KING;
  }
}

// In the child: probes scattered positions of one table.
void sampleTable(const std::string& white, const std::string& black, unsigned& seed) {
  for (int i = 0; i < CheckProbesPerFile; ++i) {
    unsigned squares[2][ListRoom];
    unsigned char pieces[2][ListRoom];
    bool taken[64] = {};
    const std::string sides[2] = {white, black};
    for (int c = 0; c < 2; ++c) {
      size_t n = 0;
      for (char letter : sides[c]) {
        unsigned sq;
        do {
          seed = seed * 1103515245u + 12345u;
          // The low bits of such a generator repeat after a few steps, so the square comes from
          // bits 16 and up. Squares 0 to 7 and 56 to 63 are the first and last rank, where no pawn
          // can stand.
          sq = (seed >> 16) % 64;
        } while (taken[sq] || (letter == 'p' && (sq < 8 || sq >= 56)));
        taken[sq] = true;
        squares[c][n] = sq;
        pieces[c][n] = pieceOfLetter(letter);
        ++n;
      }
      squares[c][n] = tb_NOSQUARE;
      pieces[c][n] = tb_NOPIECE;
    }
    unsigned info = 0, plies = 0;
    // The answer is not used: what counts is that the library gets through reading the table. i &
    // 1 gives each side the move in half of the 24 probes.
    tb_probe_hard(static_cast<unsigned>(i & 1), tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0],
                  pieces[1], &info, &plies);
  }
}

// The table files of the directories, each probed at scattered positions.
void sampleTables(const std::vector<std::string>& dirs, int scheme,
                  const std::function<void(const std::string&)>& checking) {
  unsigned seed = 1;
  for (const std::string& dir : dirs) {
    std::error_code error;
    // increments that cannot throw: an exception here would read as a crash
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const std::filesystem::directory_entry& entry = *it;
      std::string white, black;
      const std::string name = entry.path().filename().string();
      if (!tableMaterial(name, scheme, white, black)) continue;
      // Reported before the probes, so that the file is already named if one of them brings the
      // process down.
      checking(entry.path().string());
      sampleTable(white, black, seed);
    }
  }
}

}  // namespace

void setGaviotaPath(const char* text) {
  releaseLibrary();
  const std::string given = text;
  const std::vector<std::string> dirs = splitTablePaths(given);
  if (dirs.empty()) {
    output("Gaviota tables: off, no path given\n");
    return;
  }
  libraryPaths = tbpaths_init();
  for (const std::string& dir : dirs)
    if (libraryPaths != nullptr) libraryPaths = tbpaths_add(libraryPaths, dir.c_str());
  if (libraryPaths == nullptr) {
    output("Gaviota tables: none found in %s\n", given.c_str());
    return;
  }
  unsigned availability = 0;
  int scheme = Schemes[0];
  // A scheme without tables is shut down before the next is tried. The library is left running on
  // the first scheme that has some, and the check builds its file names from that number.
  for (int candidate : Schemes) {
    tb_init(0, candidate, libraryPaths);
    availability = tb_availability();
    scheme = candidate;
    if (availability != 0) break;
    tb_done();
  }
  if (availability == 0) {
    releaseLibrary();
    output("Gaviota tables: none found in %s\n", given.c_str());
    return;
  }
  if (!tbcache_init(cacheBytes, 0)) {
    releaseLibrary();
    output("Gaviota tables: no memory for a cache of %lld MB, tables off\n", megabytes(cacheBytes));
    return;
  }
  const std::string damaged =
      damagedTableFile([&](const auto& checking) { sampleTables(dirs, scheme, checking); }, false);
  if (!damaged.empty()) {
    releaseLibrary();
    output("Gaviota tables: %s is damaged (the library fails on it), tables off\n", damaged.c_str());
    return;
  }
  gaviotaMaxPieces = largestTables(availability);
  output("Gaviota tables: %s found in %s (scheme cp%d, cache %lld MB)\n", describe(availability).c_str(),
         given.c_str(), scheme, megabytes(cacheBytes));
}

std::size_t gaviotaCacheBytesForMemory(long long mb) {
  // memory 256 gives 32 MB; memory 4 divides to 0 and is raised to 1 MB, as is a negative value.
  const long long share = mb / GaviotaMemoryShare;
  return static_cast<std::size_t>(share < 1 ? 1 : share) * BytesPerMegabyte;
}

std::size_t setGaviotaMemory(long long mb) {
  cacheBytes = gaviotaCacheBytesForMemory(mb);
  if (gaviotaMaxPieces != 0 && !tbcache_restart(cacheBytes, 0)) {
    releaseLibrary();
    output("Gaviota tables: no memory for a cache of %lld MB, tables off\n", megabytes(cacheBytes));
  }
  return cacheBytes;
}

std::size_t gaviotaCacheBytes() { return cacheBytes; }

// The library counts plies from the probed node, so ply is added to count from the root. At ply 4
// with 7 plies to mate, matedPly is 11, 11 / 2 is 5 and matedScore is 5 - 29999 = -29994; the
// mating side gets 29994. info must be a draw or a mate: probeGaviota drops other answers first.
int gaviotaScore(unsigned info, unsigned plies, Color stm, int ply, int draw) {
  if (info == tb_DRAW) return draw;
  // Both comparisons true is White mating on its own move, both false is Black on its own.
  const bool sideToMoveMates = (info == tb_WMATE) == (stm == White);
  const int matedPly = ply + static_cast<int>(plies);
  const int matedScore = matedPly / 2 + MatedScore;
  return sideToMoveMates ? -matedScore : matedScore;
}

int probeGaviota(const Position& pos, int* score, int ply, bool hard, int draw) {
  if (gaviotaMaxPieces == 0) return 0;
  // the conditions of our own probe: one side down to a queen's worth, few pieces
  if (pos.material[White] > pieceValue[Queen] && pos.material[Black] > pieceValue[Queen]) return 0;
  const Bitboard occupied = pos.colorBB[White] | pos.colorBB[Black];
  // This also bounds the lists below: at most five pieces in all, well within ListRoom.
  if (popCount(occupied) > gaviotaMaxPieces) return 0;
  // the tables hold no castling rights
  if ((pos.castleRights[0] | pos.castleRights[1] | pos.castleRights[2] | pos.castleRights[3]) != 0) return 0;
  countTbProbe();
  unsigned squares[2][ListRoom];
  unsigned char pieces[2][ListRoom];
  int count[2] = {0, 0};
  for (Bitboard bb = occupied; bb != 0; bb &= bb - 1) {
    const Square s = lowestBit(bb);
    const int c = static_cast<int>(pos.colorBB[Black] >> s & 1);
    // e4 is 4 * 8 + 3 = 35 for the engine and 3 * 8 + 4 = 28 for the library.
    squares[c][count[c]] = librarySquare(s);
    pieces[c][count[c]] = LibraryPiece[pos.board[s]];
    ++count[c];
  }
  for (int c = 0; c < 2; ++c) {
    squares[c][count[c]] = tb_NOSQUARE;
    pieces[c][count[c]] = tb_NOPIECE;
  }
  const unsigned ep = enPassantCapturePossible(pos) ? librarySquare(pos.epSquare) : unsigned{tb_NOSQUARE};
  const unsigned stm = pos.sideToMove == White ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
  unsigned info = tb_UNKNOWN;
  unsigned plies = 0;
  const int found = hard ? tb_probe_hard(stm, ep, tb_NOCASTLE, squares[White], squares[Black], pieces[White],
                                         pieces[Black], &info, &plies)
                         : tb_probe_soft(stm, ep, tb_NOCASTLE, squares[White], squares[Black], pieces[White],
                                         pieces[Black], &info, &plies);
  // Any other info, such as tb_UNKNOWN, counts as no answer, and *score stays as it was.
  if (!found || (info != tb_DRAW && info != tb_WMATE && info != tb_BMATE)) return 0;
  *score = gaviotaScore(info, plies, pos.sideToMove, ply, draw);
  countTbHit();
  return 1;
}

void closeGaviota() { releaseLibrary(); }
