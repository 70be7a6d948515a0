#pragma once
// The two informational arguments, --help and --version, answered before
// the main routine: asking about the program neither reads a configuration
// file nor opens the log.

// True when the first argument is --help or --version.
bool isInfoArgument(int argc, const char* const* argv);

// Prints the usage text or the version line on standard output; answers
// the exit code (0).
int printInfoArgument(const char* argument);
