#include "host/adapter_config.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <strings.h>

#include "host/adapter_hooks.h"
#include "host/text_file.h"
#include "host/text_helpers.h"

AdapterConfig adapterConfig;

void AdapterConfig::reset() {
  Program = EmptyText;
  InitString = EmptyText;
  Hash = 2;
  HashMin = 0;
  HashMax = 65536;
  HashCommand = EmptyText;
  HashOnCommandline = false;
  InitTime = 2;
  Delay = 0;
  Edit = EditSetboard;
  Ponder = true;
  OwnBook = false;
  ShowThinkingMove = false;
  Analyze = true;
  UseUndo = true;
  WhiteScore = false;
  AddHintMove = false;
  Logfile = false;
  Priority = ThreadPriorityNormal;
  RunIdle = false;
  Computer = false;
  LevelExtend = LevelProgressive;
  Protocol = 2;
  TerminateHard = false;
  GaviotaTbPath = EmptyText;
  SyzygyPath = EmptyText;
  Threads = 1;
  engineName = EmptyText;
  engineAuthor = EmptyText;
  configuredEngineName = EmptyText;
  requestedPriorityClass = PriorityClassNormal;
  visibleOptions.clear();
  visibilityListed = false;
}

void addVisibleOptions(const std::string& listText) {
  adapterConfig.visibilityListed = true;
  for (int n = 1;; ++n) {
    const std::string field = fieldOf(listText, n, ",");
    if (field.empty()) break;
    const std::string name = trimText(field);
    if (!name.empty()) adapterConfig.visibleOptions.push_back(name);
  }
}

bool isOptionVisible(const std::string& name) {
  if (!adapterConfig.visibilityListed) return true;
  for (const std::string& visible : adapterConfig.visibleOptions)
    if (visible == name) return true;
  return false;
}

// Within the advertised ranges: a huge value would stall the start or every
// command for days.
int effectiveInitTime() { return std::clamp(adapterConfig.InitTime.load(), 0, MaxInitTimeSec); }
// A stored 5000 is used as 1000 and a negative value as 0; the setting itself is unchanged.
int effectiveDelay() { return std::clamp(adapterConfig.Delay.load(), 0, MaxDelayMs); }

namespace {

enum class Section { None, Engine, Options, Extras };

bool equalsIgnoringCase(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// A size in megabytes: digits, held to 0..INT_MAX.
int readMegabytes(const std::string& value) {
  const long long megabytes = std::strtoll(value.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(megabytes, 0, INT_MAX));
}

void applyEngineSectionLine(const std::string& key, const std::string& value) {
  if (equalsIgnoringCase(key, "Name")) adapterConfig.engineName = adapterConfig.configuredEngineName = value;
  else if (equalsIgnoringCase(key, "Author")) adapterConfig.engineAuthor = value;
  else if (equalsIgnoringCase(key, "Visible")) addVisibleOptions(value);
  else if (equalsIgnoringCase(key, "HashMin")) adapterConfig.HashMin = readMegabytes(value);
  else if (equalsIgnoringCase(key, "HashMax")) adapterConfig.HashMax = readMegabytes(value);
}

void applyOptionsSectionLine(const std::string& key, const std::string& value) {
  if (key == "Visible") {
    addVisibleOptions(value);
    return;
  }
  if (adapterHooks().setOption) adapterHooks().setOption("setoption name " + key + " value " + value);
}

}  // namespace

bool readConfigFile(const std::string& path) {
  TextFile file;
  if (!file.open(path, TextFile::Access::Read, false, TextFile::Disposition::OpenExisting)) return false;
  Section section = Section::None;
  std::string raw;
  while (file.readLine(raw)) {
    const std::string line = trimText(raw);
    if (line.empty() || line[0] == ';') continue;
    if (equalsIgnoringCase(line, "[ENGINE]")) {
      section = Section::Engine;
      continue;
    }
    if (equalsIgnoringCase(line, "[OPTIONS]")) {
      section = Section::Options;
      continue;
    }
    if (equalsIgnoringCase(line, "[EXTRAS]")) {
      section = Section::Extras;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (section == Section::None || equals == std::string::npos) continue;
    const std::string key = trimText(std::string_view(line).substr(0, equals));
    const std::string value = trimText(std::string_view(line).substr(equals + 1));
    switch (section) {
      case Section::Engine: applyEngineSectionLine(key, value); break;
      case Section::Options: applyOptionsSectionLine(key, value); break;
      case Section::Extras:
        if (adapterHooks().defineEngineOption) adapterHooks().defineEngineOption(key, value);
        break;
      case Section::None: break;
    }
  }
  return true;
}
