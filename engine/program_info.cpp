/*
 * Recognises a request for help or the version in the first command-line argument and prints the
 * answer. infoRequestOf does all the matching; isInfoArgument and printInfoArgument both go
 * through it, so the test and the printed answer cannot disagree about an argument.
 */
#include "program_info.h"

#include <cstdio>
#include <cstring>

#include "version.h"

namespace {

constexpr const char* HelpArgument = "--help";
constexpr const char* VersionArgument = "--version";
// The short forms are compared as whole words, so a dash command such as -hash is not taken for
// -h.
constexpr const char* ShortHelpArgument = "-h";
constexpr const char* ShortVersionArgument = "-v";

// %1$s is the version tag, which names the two files of the engine.
constexpr const char* UsageText =
    "Usage: duskwing [-COMMAND [WORD...]]...\n"
    "       duskwing makeBook | weedBook | exportBook\n"
    "       duskwing speedtest GAME.pgn [DEPTH]\n"
    "       duskwing --help | -h | --version | -v\n"
    "\n"
    "A chess engine for xboard-protocol GUIs (protocol version 2): it reads\n"
    "xboard commands on standard input and answers on standard output.\n"
    "\n"
    "Dash arguments: each -COMMAND, joined with the arguments after it that do\n"
    "not begin with \"-\", runs as an xboard command after the settings file,\n"
    "for example: duskwing -hash 64 -learn -tbpath /path/to/tables\n"
    "\n"
    "Batch words (first argument only; the engine does the work and ends):\n"
    "  makeBook    adds the first 40 plies of every game in games.pgn to the book\n"
    "  weedBook    decays every value of the book by a tenth\n"
    "  exportBook  writes the book as one PGN tree to book.pgn\n"
    "  speedtest   times move generation along the first game of GAME.pgn,\n"
    "              or searches DEPTH plies after every second move\n"
    "\n"
    "Files, all in the current directory (the directory the GUI starts the\n"
    "engine in, never the one it is installed in):\n"
    "  dw-%1$s.ini  read at start-up: one xboard command a line\n"
    "  dw-%1$s.bin  the learn file: the opening book and what was learned;\n"
    "                     read by book, learn and the batch words, created empty\n"
    "                     (12 MB) when missing, written on quit in learn mode\n"
    "  games.pgn          read by makeBook\n"
    "  book.pgn           written by exportBook\n"
    "Where the learn file cannot be created, the engine plays without its book\n"
    "and says so on a line beginning \"Book: \".\n";

}  // namespace

InfoRequest infoRequestOf(int argc, const char* const* argv) {
  // Without a first argument argv[1] must not be compared. Later arguments are not looked at, so
  // --help in second place gives None.
  if (argc < 2) return InfoRequest::None;
  const char* argument = argv[1];
  if (std::strcmp(argument, HelpArgument) == 0 || std::strcmp(argument, ShortHelpArgument) == 0)
    return InfoRequest::Help;
  if (std::strcmp(argument, VersionArgument) == 0 || std::strcmp(argument, ShortVersionArgument) == 0)
    return InfoRequest::Version;
  return InfoRequest::None;
}

bool isInfoArgument(int argc, const char* const* argv) {
  return infoRequestOf(argc, argv) != InfoRequest::None;
}

void printVersionLine(const char* program) {
  std::printf("%s (%s) %s\n", program, EngineName, VersionTag);
  std::fflush(stdout);
}

int printInfoArgument(const char* argument) {
  // A two-entry argument vector puts the argument at index 1, where infoRequestOf looks for it.
  const char* const argv[] = {"duskwing", argument};
  if (infoRequestOf(2, argv) == InfoRequest::Version) {
    printVersionLine("duskwing");
    return 0;
  }
  // Whatever is not a version request gets the usage text, so callers test with isInfoArgument
  // first. The format names its argument by position (%1$s), which lets one VersionTag fill both
  // file names; a literal percent sign added to the text would have to be doubled.
  std::printf(UsageText, VersionTag);
  std::fflush(stdout);
  return 0;
}
