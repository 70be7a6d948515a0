/*
 * Recognises the help and version arguments and prints the matching text. isInfoArgument decides
 * from the first argument alone; printInfoArgument then looks at the argument it is given again,
 * and whatever is not a version argument gets the usage text. The version tag and the
 * documentation directory are macros that the build can define, with fallbacks here.
 */
#include "host/program_info.h"

#include <cstdio>
#include <cstring>

#include "host/adapter_main.h"

#ifndef DW_VERSION_TAG
#define DW_VERSION_TAG "unknown"
#endif
#ifndef DW_DOC_DIR
#define DW_DOC_DIR "/usr/share/doc/duskwing"
#endif

namespace {

constexpr const char* HelpArgument = "--help";
constexpr const char* VersionArgument = "--version";
constexpr const char* ShortHelpArgument = "-h";
constexpr const char* ShortVersionArgument = "-v";

// The whole argument must match, case included, so --help.eng is not taken for a help request.
bool isHelpArgument(const char* argument) {
  return std::strcmp(argument, HelpArgument) == 0 || std::strcmp(argument, ShortHelpArgument) == 0;
}

bool isVersionArgument(const char* argument) {
  return std::strcmp(argument, VersionArgument) == 0 || std::strcmp(argument, ShortVersionArgument) == 0;
}

// %1$s is the directory of the installed sample configuration.
constexpr const char* UsageText =
    "Usage: parlex [CONFIGURATION-FILE]\n"
    "       parlex --help | -h | --version | -v\n"
    "\n"
    "Lets a UCI chess GUI use an xboard-protocol engine (normally duskwing):\n"
    "parlex speaks UCI on standard input and output and runs the engine that\n"
    "the configuration's Program= line names as a child process on pipes.\n"
    "\n"
    "Arguments: all arguments, joined with single spaces, name the configuration\n"
    "file; when none is given or it cannot be read, Parlex.eng is read.\n"
    "\n"
    "Files, all in the current directory (the directory the GUI starts parlex\n"
    "in, never the one it is installed in):\n"
    "  Parlex.eng   the configuration: [ENGINE], [OPTIONS] and [EXTRAS] sections\n"
    "  Parlex.log   all traffic, appended to, when Logfile is true\n"
    "  Parlex.html  the option help, opened by the GUI's Help button\n"
    "An engine named by a bare name (Program=duskwing, found on PATH) runs in\n"
    "the same directory and keeps its own files there (duskwing: its settings\n"
    "file and its learn file); one named by a path runs in the directory of\n"
    "that path. A sample Parlex.eng and Parlex.html are in\n"
    "%1$s.\n";

}  // namespace

bool isInfoArgument(int argc, const char* const* argv) {
  // Testing argc first keeps argv[1] from being read when there is no argument.
  return argc > 1 && (isHelpArgument(argv[1]) || isVersionArgument(argv[1]));
}

int printInfoArgument(const char* argument) {
  // UsageText is itself the format string, so a literal percent sign added to it must be written
  // twice.
  if (isVersionArgument(argument)) std::printf("parlex (%s) %s\n", AdapterBanner, DW_VERSION_TAG);
  else std::printf(UsageText, DW_DOC_DIR);
  // Empties the stdio buffer here, so the text does not depend on how the program ends afterwards.
  std::fflush(stdout);
  return 0;
}
