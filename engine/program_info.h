#pragma once
// The two informational arguments, --help and --version. They are answered
// before start-up, so that asking about the program neither prints the
// banner nor reads or creates a file in the current directory.

// True when the first argument is --help or --version.
bool isInfoArgument(int argc, const char* const* argv);

// Prints the usage text or the version line on standard output; answers
// the exit code (0).
int printInfoArgument(const char* argument);
