#include "gaviota.h"

#include <gtb-probe.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bitboard.h"
#include "output.h"
#include "scores.h"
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
constexpr unsigned char LibraryPiece[PieceTypeCount] = {tb_NOPIECE, tb_PAWN, tb_ROOK, tb_KNIGHT,
                                                        tb_BISHOP, tb_QUEEN, tb_KING};

// Engine square (file * 8 + rank) as the library's (rank * 8 + file).
unsigned librarySquare(Square s) { return static_cast<unsigned>(rankOf(s) * 8 + fileOf(s)); }

void releaseLibrary() {
  if (tbcache_is_on()) tbcache_done();
  if (tb_is_initialized()) tb_done();
  if (libraryPaths != nullptr) libraryPaths = tbpaths_done(libraryPaths);
  gaviotaMaxPieces = 0;
}

std::vector<std::string> splitPaths(const std::string& text) {
  std::vector<std::string> dirs;
  std::string dir;
  for (char c : text + ';') {
    if (c == ';' || c == ':') {
      const size_t first = dir.find_first_not_of(" \t");
      if (first != std::string::npos) dirs.push_back(dir.substr(first, dir.find_last_not_of(" \t") - first + 1));
      dir.clear();
    } else {
      dir += c;
    }
  }
  return dirs;
}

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

// ---- The check of the files ------------------------------------------------
//
// The library trusts its files: a damaged one (a truncated download, another
// file under a table's name) makes it read far outside its buffers and the
// engine dies on a probe in the middle of a game. So before the tables are
// used a child process probes positions of every table file found; if the
// child dies, the tables are refused. Damage in a block the sample does not
// reach goes unnoticed.

constexpr int CheckProbesPerFile = 24;
constexpr int CheckBudgetMs = 2000;  // the child stops sampling after this
constexpr int CheckWaitMs = 4000;    // and is given up on after this

// "krpk.gtb.cp4": the white and the black pieces, kings included.
bool tableMaterial(const std::string& name, int scheme, std::string& white, std::string& black) {
  const std::string suffix = ".gtb.cp" + std::to_string(scheme);
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string material = name.substr(0, name.size() - suffix.size());
  const size_t second = material.find('k', 1);
  if (material.empty() || material[0] != 'k' || second == std::string::npos) return false;
  white = material.substr(0, second);
  black = material.substr(second);
  if ((white + black).find_first_not_of("kpnbrq") != std::string::npos) return false;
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
    tb_probe_hard(static_cast<unsigned>(i & 1), tb_NOSQUARE, tb_NOCASTLE, squares[0], squares[1], pieces[0],
                  pieces[1], &info, &plies);
  }
}

[[noreturn]] void checkInChild(const std::vector<std::string>& dirs, int scheme, int report) {
  // a child that dies on a damaged file leaves no core file behind
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, 2);
  const auto start = std::chrono::steady_clock::now();
  unsigned seed = 1;
  for (const std::string& dir : dirs) {
    std::error_code error;
    // increments that cannot throw: an exception here would read as a crash
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const std::filesystem::directory_entry& entry = *it;
      std::string white, black;
      const std::string name = entry.path().filename().string();
      if (!tableMaterial(name, scheme, white, black)) continue;
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(CheckBudgetMs)) _exit(0);
      // the file being probed, for the message should this be the end
      const std::string line = entry.path().string() + "\n";
      if (write(report, line.data(), line.size()) < 0) _exit(0);
      sampleTable(white, black, seed);
    }
  }
  _exit(0);
}

// The damaged file the child died on, or an empty text.
std::string damagedFile(const std::vector<std::string>& dirs, int scheme) {
  int report[2];
  if (pipe(report) != 0) return "";
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return "";
  }
  if (child == 0) {
    close(report[0]);
    checkInChild(dirs, scheme, report[1]);
  }
  close(report[1]);
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  std::string said;
  auto readReport = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  };
  int status = 0;
  bool ended = false;
  const auto start = std::chrono::steady_clock::now();
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(CheckWaitMs)) {
    readReport();
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    // slow disks: what was sampled is all the check can say
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    status = 0;
  }
  readReport();
  close(report[0]);
  // the child ends with 0 unless it failed (a sanitizer's handler exits
  // with a code of its own instead of dying by the signal)
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (!said.empty() && said.back() == '\n') said.pop_back();
  const size_t last = said.rfind('\n');
  const std::string file = last == std::string::npos ? said : said.substr(last + 1);
  return file.empty() ? std::string("a table file") : file;
}

}  // namespace

void setGaviotaPath(const char* text) {
  releaseLibrary();
  const std::string given = text;
  const std::vector<std::string> dirs = splitPaths(given);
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
  const std::string damaged = damagedFile(dirs, scheme);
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

int gaviotaScore(unsigned info, unsigned plies, Color stm, int ply, int draw) {
  if (info == tb_DRAW) return draw;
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
  if (!found || (info != tb_DRAW && info != tb_WMATE && info != tb_BMATE)) return 0;
  *score = gaviotaScore(info, plies, pos.sideToMove, ply, draw);
  countTbHit();
  return 1;
}

void closeGaviota() { releaseLibrary(); }
