// The adapter's settings as UCI options: the option list of the uci
// handshake and the setoption handler, which also applies the [OPTIONS]
// lines of the configuration file.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* HelpDocument = "Parlex.html";
inline constexpr const char* HelpViewer = "xdg-open";

// The option lines in advertised order, each only when visible; the engine
// options (name "Extras") come first.
std::vector<std::string> adapterOptionLines();
void printOptions();

// A setoption line taken apart: the name's words and the value's words each
// joined by single spaces.
struct SetOptionRequest {
  std::string name;
  bool hasValue = false;
  std::string value;
};
SetOptionRequest parseSetOption(const std::string& line);

void handleSetOption(const std::string& line);
// Applies one setting by name; names that are no setting go to the engine
// options.
void applySetting(const std::string& name, const std::string& value);

// Opens the help page with the desktop's default viewer, without a shell.
void openHelpDocument();
