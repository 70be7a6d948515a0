#pragma once
// The two informational arguments, --help (or -h) and --version (or -v).
// They are answered before start-up, so that asking about the program
// neither prints the banner nor reads or creates a file in the current
// directory. The package's tools answer them the same way.

enum class InfoRequest { None, Help, Version };

// What the first argument asks for.
InfoRequest infoRequestOf(int argc, const char* const* argv);

// True when the first argument is one of the two.
bool isInfoArgument(int argc, const char* const* argv);

// Prints duskwing's usage text or version line on standard output; answers
// the exit code (0).
int printInfoArgument(const char* argument);

// The version line of one of the package's programs on standard output:
// "PROGRAM (Duskwing) C10_x64_QX".
void printVersionLine(const char* program);
