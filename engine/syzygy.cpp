#include "syzygy.h"

#include <tbprobe.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bitboard.h"
#include "game_end.h"
#include "output.h"
#include "table_check.h"
#include "tablebase_shared.h"
#include "validate.h"

static_assert(SyzygyLoss == TB_LOSS && SyzygyBlessedLoss == TB_BLESSED_LOSS && SyzygyDraw == TB_DRAW &&
              SyzygyCursedWin == TB_CURSED_WIN && SyzygyWin == TB_WIN);
static_assert(SyzygyRootRoom >= TB_MAX_MOVES);

int syzygyMaxPieces = 0;
SyzygyRoot syzygyRoot;

namespace {

constexpr int MaxTablePieces = 7;
constexpr int CheckProbesPerFile = 24;
constexpr int PositionTries = 1000;
const char* const WdlSuffix = ".rtbw";
const char* const DtzSuffix = ".rtbz";

// Engine square (file * 8 + rank) from the library's (rank * 8 + file).
Square engineSquare(unsigned s) { return static_cast<Square>((s & 7) * 8 + (s >> 3)); }

// The library's promotion codes as engine piece types.
PieceType promotionOf(unsigned code) {
  switch (code) {
    case TB_PROMOTES_QUEEN: return Queen;
    case TB_PROMOTES_ROOK: return Rook;
    case TB_PROMOTES_BISHOP: return Bishop;
    case TB_PROMOTES_KNIGHT: return Knight;
    default: return NoPiece;
  }
}

// The position as the library takes it.
struct LibraryPosition {
  std::uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
  unsigned ep;
  bool whiteToMove;
};

LibraryPosition libraryPosition(const Position& pos) {
  LibraryPosition p;
  p.white = librarySquares(pos.colorBB[White]);
  p.black = librarySquares(pos.colorBB[Black]);
  p.kings = librarySquares(pos.pieceBB[King]);
  p.queens = librarySquares(pos.pieceBB[Queen]);
  p.rooks = librarySquares(pos.pieceBB[Rook]);
  p.bishops = librarySquares(pos.pieceBB[Bishop]);
  p.knights = librarySquares(pos.pieceBB[Knight]);
  p.pawns = librarySquares(pos.pieceBB[Pawn]);
  // 0 is the library's "none"
  p.ep = enPassantCapturePossible(pos)
             ? static_cast<unsigned>(rankOf(pos.epSquare) * 8 + fileOf(pos.epSquare))
             : 0;
  p.whiteToMove = pos.sideToMove == White;
  return p;
}

bool hasCastlingRights(const Position& pos) {
  return (pos.castleRights[0] | pos.castleRights[1] | pos.castleRights[2] | pos.castleRights[3]) != 0;
}

int pieceCount(const Position& pos) { return popCount(pos.colorBB[White] | pos.colorBB[Black]); }

// What the library can be asked: a position whose side not to move is in
// check fails an assertion in it, which would end the program.
bool askable(const Position& pos) {
  return syzygyMaxPieces != 0 && pieceCount(pos) <= syzygyMaxPieces && !hasCastlingRights(pos) &&
         !isInCheck(pos, 1 - pos.sideToMove);
}

// The library's result without the engine's gates (its own: castling
// rights and a fifty-move count, which the callers see to).
int libraryResult(const Position& pos) {
  const LibraryPosition p = libraryPosition(pos);
  const unsigned result = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights,
                                       p.pawns, 0, 0, p.ep, p.whiteToMove);
  return result == TB_RESULT_FAILED ? SyzygyUnknown : static_cast<int>(result);
}

unsigned libraryRoot(const Position& pos, int rule50, unsigned* results) {
  const LibraryPosition p = libraryPosition(pos);
  return tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns,
                       static_cast<unsigned>(rule50), 0, p.ep, p.whiteToMove, results);
}

// ---- The files -------------------------------------------------------------

// "KQvKR.rtbw": white's and black's pieces, kings included.
struct TableFile {
  std::string path;
  std::string white, black;
  bool wdl;
  int pieces() const { return static_cast<int>(white.size() + black.size()); }
};

bool onePieceSide(const std::string& side) {
  return !side.empty() && side[0] == 'K' && side.find_first_not_of("QRBNP", 1) == std::string::npos;
}

bool readTableName(const std::filesystem::path& path, TableFile& file) {
  const std::string name = path.filename().string();
  const std::string suffix = path.extension().string();
  if (suffix != WdlSuffix && suffix != DtzSuffix) return false;
  const std::string material = name.substr(0, name.size() - suffix.size());
  const size_t v = material.find('v');
  if (v == std::string::npos) return false;
  file.white = material.substr(0, v);
  file.black = material.substr(v + 1);
  file.path = path.string();
  file.wdl = suffix == WdlSuffix;
  return onePieceSide(file.white) && onePieceSide(file.black) && file.pieces() <= MaxTablePieces;
}

std::vector<TableFile> tableFiles(const std::vector<std::string>& dirs) {
  std::vector<TableFile> files;
  for (const std::string& dir : dirs) {
    std::error_code error;
    // increments that cannot throw
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      TableFile file;
      if (readTableName(it->path(), file)) files.push_back(file);
    }
  }
  return files;
}

// In the child of the check: every file at scattered positions, the
// win/draw/loss files first and the smaller tables before the larger (a
// probe reads the tables a capture leads to, which are then known good).
void sampleFiles(std::vector<TableFile> files, const std::function<void(const std::string&)>& checking) {
  std::stable_sort(files.begin(), files.end(), [](const TableFile& a, const TableFile& b) {
    return a.wdl != b.wdl ? a.wdl : a.pieces() < b.pieces();
  });
  auto pos = std::make_unique<Position>();
  unsigned seed = 1;
  unsigned results[TB_MAX_MOVES];
  for (const TableFile& file : files) {
    checking(file.path);
    for (int i = 0; i < CheckProbesPerFile; ++i) {
      if (!randomTablePosition(file.white, file.black, i & 1, seed, *pos)) break;
      if (file.wdl) libraryResult(*pos);
      else libraryRoot(*pos, 0, results);
    }
  }
}

// The Gaviota library, linked into the program, has a tb_init of its own,
// which the linker takes for every call by that name: the Syzygy library's
// is looked up in that library itself. Null when it cannot be found.
using StartFunction = bool (*)(const char*);
StartFunction libraryStart() {
  static const StartFunction start = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tb_probe_wdl_impl), &info) == 0 || info.dli_fname == nullptr)
      return StartFunction{nullptr};
    void* library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    return library == nullptr ? StartFunction{nullptr}
                              : reinterpret_cast<StartFunction>(dlsym(library, "tb_init"));
  }();
  return start;
}

// Starts the library on the path and answers what it printed. It reports
// a file it refuses (a truncated one) on both output streams, the first
// in the form of a UCI info line, and faults of its own clean-up when it
// is started again (tables it never opened) on the error stream: nothing
// for the GUI.
std::string startLibrary(StartFunction start, const std::string& path) {
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* heard = std::tmpfile();
  const int savedOut = dup(1), savedError = dup(2);
  const int into = heard != nullptr ? fileno(heard) : open("/dev/null", O_WRONLY);
  if (into >= 0) {
    dup2(into, 1);
    dup2(into, 2);
  }
  start(path.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  if (savedOut >= 0) dup2(savedOut, 1);
  if (savedError >= 0) dup2(savedError, 2);
  for (const int fd : {savedOut, savedError})
    if (fd >= 0) close(fd);
  std::string said;
  if (heard != nullptr) {
    std::rewind(heard);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, heard)) > 0;) said.append(buffer, n);
    std::fclose(heard);
  } else if (into >= 0) {
    close(into);
  }
  return said;
}

// The file a complaint of the library at its start names ("... file
// KRvK..rtbw"), among those found; empty when there was no complaint.
std::string refusedFile(const std::string& said, const std::vector<TableFile>& files) {
  if (said.find("Incomplete") == std::string::npos && said.find("Corrupt") == std::string::npos) return "";
  for (const TableFile& file : files) {
    const std::string name = std::filesystem::path(file.path).filename().string();
    const std::string named = name.substr(0, name.find('.')) + "." + name.substr(name.find('.'));
    if (said.find(named) != std::string::npos || said.find(name) != std::string::npos) return file.path;
  }
  return "a table file";
}

// ---- The root ----------------------------------------------------------------

Move engineMove(unsigned result, const Move* moves, int count) {
  const Square from = engineSquare(TB_GET_FROM(result));
  const Square to = engineSquare(TB_GET_TO(result));
  const PieceType promotion = promotionOf(TB_GET_PROMOTES(result));
  for (int i = 0; i < count; ++i)
    if (moveFrom(moves[i]) == from && moveTo(moves[i]) == to && movePromotion(moves[i]) == promotion)
      return moves[i];
  return NoMoveMark;
}

// Keeps, in their order, the moves that are among the `listed` ones;
// answers how many.
int keepListed(Move* moves, int count, const Move* listed, int listedCount) {
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (std::find(listed, listed + listedCount, moves[i]) != listed + listedCount) moves[n++] = moves[i];
  return n;
}

// Which of the library's moves to keep: the best result, and within it the
// fastest zeroing where the side to move wins and the slowest where it loses.
bool keeps(unsigned result, int best, unsigned bestDtz) {
  if (static_cast<int>(TB_GET_WDL(result)) != best) return false;
  return best == SyzygyDraw || best == SyzygyBlessedLoss || TB_GET_DTZ(result) == bestDtz;
}

}  // namespace

Bitboard librarySquares(Bitboard x) {
  // a transposition of the 8 x 8 bit matrix: file * 8 + rank <-> rank * 8 + file
  constexpr Bitboard K1 = 0x5500550055005500ull, K2 = 0x3333000033330000ull, K4 = 0x0f0f0f0f00000000ull;
  Bitboard t = K4 & (x ^ (x << 28));
  x ^= t ^ (t >> 28);
  t = K2 & (x ^ (x << 14));
  x ^= t ^ (t >> 14);
  t = K1 & (x ^ (x << 7));
  x ^= t ^ (t >> 7);
  return x;
}

void setSyzygyPath(const char* text) {
  syzygyMaxPieces = 0;
  clearSyzygyRoot();
  const std::string given = text;
  const std::vector<std::string> dirs = splitTablePaths(given);
  if (dirs.empty()) {
    // the library is not started on an empty path: it leaves its old
    // tables half released then, and its next probe fails hard
    output("Syzygy tables: off, no path given\n");
    return;
  }
  const std::vector<TableFile> files = tableFiles(dirs);
  int wdlFiles = 0, largest = 0;
  for (const TableFile& file : files) {
    if (!file.wdl) continue;
    ++wdlFiles;
    largest = std::max(largest, file.pieces());
  }
  std::string path;
  for (const std::string& dir : dirs) path += (path.empty() ? "" : ":") + dir;
  const StartFunction start = libraryStart();
  if (start == nullptr) {
    output("Syzygy tables: the probing library cannot be started, tables off\n");
    return;
  }
  const std::string said = wdlFiles != 0 ? startLibrary(start, path) : "";
  std::string damaged = refusedFile(said, files);
  if (damaged.empty() && (wdlFiles == 0 || TB_LARGEST == 0)) {
    output("Syzygy tables: none found in %s\n", given.c_str());
    return;
  }
  if (damaged.empty())
    damaged = damagedTableFile([&](const auto& checking) { sampleFiles(files, checking); }, true);
  if (!damaged.empty()) {
    output("Syzygy tables: %s is damaged (the library fails on it), tables off\n", damaged.c_str());
    return;
  }
  syzygyMaxPieces = std::min(largest, static_cast<int>(TB_LARGEST));
  const int dtzFiles = static_cast<int>(files.size()) - wdlFiles;
  output("Syzygy tables: up to %d pieces found in %s (%d WDL, %d DTZ files)\n", syzygyMaxPieces,
         given.c_str(), wdlFiles, dtzFiles);
}

int probeSyzygyResult(const Position& pos) {
  if (!askable(pos) || !fiftyMoveCountIsZero(pos)) return SyzygyUnknown;
  return libraryResult(pos);
}

int syzygyScore(int result, int ply, int draw) {
  switch (result) {
    case SyzygyWin: return SyzygyWinScore - ply;
    case SyzygyCursedWin: return draw + SyzygyCursedMargin;
    case SyzygyBlessedLoss: return draw - SyzygyCursedMargin;
    case SyzygyLoss: return ply - SyzygyWinScore;
    default: return draw;
  }
}

int probeSyzygy(const Position& pos, int* score, int ply, int draw) {
  if (!askable(pos) || !fiftyMoveCountIsZero(pos)) return 0;
  countTbProbe();
  const int result = libraryResult(pos);
  if (result == SyzygyUnknown) return 0;
  *score = syzygyScore(result, ply, draw);
  countTbHit();
  return 1;
}

void clearSyzygyRoot() {
  syzygyRoot.filtered = false;
  syzygyRoot.count = 0;
}

int filterSyzygyRootMoves(const Position& pos, int rule50, Move* moves, int count, int draw) {
  clearSyzygyRoot();
  if (!askable(pos)) return count;
  static unsigned results[TB_MAX_MOVES];
  const unsigned root = libraryRoot(pos, rule50, results);
  // no answer, or no move to choose (mate, stalemate)
  if (root == TB_RESULT_FAILED || root == TB_RESULT_CHECKMATE || root == TB_RESULT_STALEMATE) return count;
  int best = SyzygyUnknown;
  for (int i = 0; results[i] != TB_RESULT_FAILED; ++i)
    best = std::max(best, static_cast<int>(TB_GET_WDL(results[i])));
  if (best == SyzygyUnknown) return count;
  const bool winning = best > SyzygyDraw;
  unsigned bestDtz = winning ? ~0u : 0;
  for (int i = 0; results[i] != TB_RESULT_FAILED; ++i) {
    if (static_cast<int>(TB_GET_WDL(results[i])) != best) continue;
    bestDtz = winning ? std::min(bestDtz, TB_GET_DTZ(results[i])) : std::max(bestDtz, TB_GET_DTZ(results[i]));
  }
  int kept = 0;
  for (int i = 0; results[i] != TB_RESULT_FAILED && kept < SyzygyRootRoom; ++i) {
    if (!keeps(results[i], best, bestDtz)) continue;
    const Move m = engineMove(results[i], moves, count);
    if (!isNoMove(m)) syzygyRoot.moves[kept++] = m;
  }
  // every legal move is among the root moves; should one not be, the
  // search goes on over them all
  if (kept == 0) return count;
  // the root moves in their own order
  const int n = keepListed(moves, count, syzygyRoot.moves, kept);
  std::copy(moves, moves + n, syzygyRoot.moves);
  syzygyRoot.count = n;
  syzygyRoot.filtered = true;
  syzygyRoot.key = pos.hashKey;
  syzygyRoot.side = pos.sideToMove;
  const int dtz = static_cast<int>(bestDtz);
  syzygyRoot.score = best == SyzygyWin    ? SyzygyWinScore - dtz
                     : best == SyzygyLoss ? dtz - SyzygyWinScore
                                          : syzygyScore(best, 0, draw);
  return n;
}

int keepSyzygyRootMoves(const Position& pos, Move* moves, int count) {
  if (!syzygyRoot.filtered || syzygyRoot.key != pos.hashKey || syzygyRoot.side != pos.sideToMove)
    return count;
  return keepListed(moves, count, syzygyRoot.moves, syzygyRoot.count);
}

bool randomTablePosition(const std::string& white, const std::string& black, Color side, unsigned& seed,
                         Position& pos) {
  for (int attempt = 0; attempt < PositionTries; ++attempt) {
    char grid[64];
    std::fill(grid, grid + 64, '.');
    bool placed = true;
    for (int c = 0; c < 2 && placed; ++c) {
      for (char piece : c == 0 ? white : black) {
        int s = -1;
        for (int tries = 0; tries < 64 && s < 0; ++tries) {
          seed = seed * 1103515245u + 12345u;
          const int candidate = static_cast<int>((seed >> 16) % 64);  // rank * 8 + file
          const bool pawnRank = candidate / 8 == 0 || candidate / 8 == 7;
          if (grid[candidate] == '.' && !(piece == 'P' && pawnRank)) s = candidate;
        }
        if (s < 0) {
          placed = false;
          break;
        }
        grid[s] = static_cast<char>(c == 0 ? piece : piece - 'A' + 'a');
      }
    }
    if (!placed) continue;
    std::string placement;
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char c = grid[rank * 8 + file];
        if (c == '.') {
          ++empty;
          continue;
        }
        if (empty != 0) placement += static_cast<char>('0' + empty);
        empty = 0;
        placement += c;
      }
      if (empty != 0) placement += static_cast<char>('0' + empty);
      if (rank != 0) placement += '/';
    }
    if (!editBoard(pos, placement, side == White ? "w" : "b", "-", "-")) continue;
    if (!isInCheck(pos, 1 - side)) return true;
  }
  return false;
}
