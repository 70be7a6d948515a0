// duskwing-perft FEN DEPTH [--divide] [--verify] [--bulk]
//
// Counts the leaves of the legal move tree with the engine's own move list,
// make and unmake, and prints nodes, time and nodes per second. FEN is one
// argument or several (the first four fields are used), or the word
// "startpos".
// --divide prints the count below every root move; --verify walks the tree
// once more checking every make and unmake and reports the first mismatch;
// --bulk counts the moves at the last ply without making them, as other
// programs' perft commands do, for comparing speed with them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "board.h"
#include "moves.h"
#include "notation.h"
#include "perft.h"
#include "program_info.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitMismatch = 1;

// On standard error after a wrong call; on standard output for --help.
void printUsage(std::FILE* to = stderr) {
  std::fprintf(to,
               "usage: duskwing-perft FEN|startpos DEPTH [--divide] [--verify] [--bulk]\n"
               "       duskwing-perft --help | -h | --version | -v\n");
}

bool setUp(Position& pos, const std::string& fen) {
  if (fen == "startpos") {
    resetBoard(pos);
    return true;
  }
  std::istringstream fields(fen);
  std::string placement, side = "w", castling = "-", ep = "-";
  fields >> placement >> side >> castling >> ep;
  return !placement.empty() && editBoard(pos, placement, side, castling, ep);
}

}  // namespace

int main(int argc, char** argv) {
  switch (infoRequestOf(argc, argv)) {
    case InfoRequest::Help: printUsage(stdout); return 0;
    case InfoRequest::Version: printVersionLine("duskwing-perft"); return 0;
    case InfoRequest::None: break;
  }
  // The FEN may come quoted as one argument or as separate fields; the
  // last plain argument is the depth.
  std::vector<std::string> plain;
  bool divide = false;
  bool verify = false;
  bool bulk = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--divide") divide = true;
    else if (argument == "--verify") verify = true;
    else if (argument == "--bulk") bulk = true;
    else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option: %s\n", argv[i]);
      printUsage();
      return ExitUsage;
    } else plain.push_back(argument);
  }
  if (plain.size() < 2) {
    printUsage();
    return ExitUsage;
  }
  const std::string depthText = plain.back();
  plain.pop_back();
  std::string fen;
  for (const std::string& field : plain) fen += (fen.empty() ? "" : " ") + field;

  initBitboards();
  static Position pos;
  if (!setUp(pos, fen)) {
    std::fprintf(stderr, "cannot set up the position: %s\n", fen.c_str());
    return ExitUsage;
  }
  char* end = nullptr;
  const long depth = std::strtol(depthText.c_str(), &end, 10);
  if (depthText.empty() || *end != '\0' || depth < 1 || depth >= pliesLeft(pos)) {
    std::fprintf(stderr, "depth must be a number from 1 to %d: %s\n", pliesLeft(pos) - 1, depthText.c_str());
    return ExitUsage;
  }

  const auto count = [bulk](Position& p, int d) { return bulk ? perftBulk(p, d) : perft(p, d); };
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t nodes = 0;
  if (divide) {
    Move list[MoveListCapacity];
    const int rootCount = moves(pos, list);
    for (int i = 0; i < rootCount; ++i) {
      changeBoard(pos, list[i]);
      const std::uint64_t below = count(pos, static_cast<int>(depth) - 1);
      unchangeBoard(pos);
      char text[8];
      DBMoveToRawAlgebraicMove(list[i], text);
      std::printf("%s: %llu\n", text, static_cast<unsigned long long>(below));
      nodes += below;
    }
  } else {
    nodes = count(pos, static_cast<int>(depth));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("nodes %llu\n", static_cast<unsigned long long>(nodes));
  std::printf("time %.3f s\n", seconds);
  std::printf("nodes per second %.0f\n", seconds > 0 ? static_cast<double>(nodes) / seconds : 0.0);

  if (verify) {
    std::string failure;
    const std::uint64_t checked = perftVerified(pos, static_cast<int>(depth), failure);
    if (!failure.empty()) {
      std::printf("verify: mismatch: %s\n", failure.c_str());
      return ExitMismatch;
    }
    if (checked != nodes) {
      std::printf("verify: the checked walk counted %llu nodes\n", static_cast<unsigned long long>(checked));
      return ExitMismatch;
    }
    std::printf("verify: no mismatch\n");
  }
  return 0;
}
