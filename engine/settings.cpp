/*
 * Feeds the settings file and the dash arguments to parseOption as command text, one file line or
 * one dash group at a time and in the order given, so a later command runs on top of what earlier
 * ones set.
 */
#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface.h"
#include "version.h"

namespace {

constexpr const char* SettingsFileFormat = "dw-%s.ini";

}  // namespace

const char* settingsFileName() {
  static char name[32];
  // An empty first byte means the name has not been built yet; later calls return the same static
  // buffer.
  if (name[0] == '\0') std::snprintf(name, sizeof name, SettingsFileFormat, VersionTag);
  return name;
}

void ReadIniFile(const char* name) {
  std::FILE* file = std::fopen(name, "r");
  if (file == nullptr) return;
  char line[SettingsLineBytes];
  for (;;) {
    // Emptied first so that the line end is found even behind a NUL byte,
    // which ends the command but must not make the next line look like
    // the tail of this one.
    std::memset(line, 0, sizeof line);
    if (std::fgets(line, sizeof line, file) == nullptr) break;
    const bool wholeLine = std::memchr(line, '\n', sizeof line) != nullptr;
    std::size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
      line[--length] = '\0';
    } else if (!wholeLine && !std::feof(file)) {
      int c;
      do c = std::fgetc(file);
      while (c != EOF && c != '\n');
    }
    // Handles CRLF files: "sd 5\r\n" shrinks from 6 characters to 5 above and to 4 here.
    if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
    parseOption(line);
  }
  std::fclose(file);
}

std::vector<std::string> dashCommands(int argc, const char* const* argv) {
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') continue;
    // "-sd 5 -st 3" gives "sd 5" and "st 3"; a negative number would start a command of its own.
    std::string command = argv[i] + 1;
    while (i + 1 < argc && argv[i + 1][0] != '-') command += std::string(" ") + argv[++i];
    commands.push_back(command);
  }
  return commands;
}

void runDashArguments(int argc, const char* const* argv) {
  for (const std::string& command : dashCommands(argc, argv)) parseOption(command.c_str());
}

bool isBatchMode(int argc, const char* const* argv) {
  if (argc < 2) return false;
  for (const char* mode : {"speedtest", "exportBook", "makeBook", "weedBook"})
    if (std::strcmp(argv[1], mode) == 0) return true;
  return false;
}
