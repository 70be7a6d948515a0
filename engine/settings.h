// Settings file, dash arguments and batch modes: the engine has no
// configuration format of its own, so both the settings file and the
// command-line options are interpreter commands, run before any GUI input.
#pragma once

#include <string>
#include <vector>

inline constexpr int SettingsLineBytes = 512;  // a settings line holds at most 511 characters

// Name of the settings file in the current directory.
const char* settingsFileName();

// Runs every line of the file as an interpreter command; a missing file is
// no error.  The rest of an overlong line is dropped rather than run as a
// command of its own.
void ReadIniFile(const char* name);

// The commands the dash arguments spell: each argument that begins with
// "-", without it, joined by single spaces with the arguments after it that
// do not begin with "-".
std::vector<std::string> dashCommands(int argc, const char* const* argv);
void runDashArguments(int argc, const char* const* argv);

// True when the first argument names a batch mode.
bool isBatchMode(int argc, const char* const* argv);

// Runs the batch mode named by the first argument, after start-up; it ends
// the process through "quit" (exit code 0), or with exit code 1 when its
// files cannot be read or written.
[[noreturn]] void runBatchMode(int argc, char** argv);
