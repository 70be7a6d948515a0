#pragma once
// The adapter's main routine: configuration, the GUI reader, the wait loop
// and the orderly shutdown.

#include <string>
#include <vector>

#include "host/priority_follow.h"

inline constexpr const char* AdapterBanner = "Parlex 1.1";
inline constexpr int MainWaitTimeoutMs = PriorityFollowIntervalMs;

// Every argument after the program name, each preceded by one space, trimmed.
std::string configFileNameFromArguments(const std::vector<std::string>& arguments);
// Reads the named file, or "Parlex.eng" when none is named or it is missing.
void readConfiguration(const std::string& name);
// The whole run; answers the exit code (0).
int runAdapter(int argc, char** argv);
