// Engine options declared in the configuration's [EXTRAS] section.
#include "xboard/engine_options.h"

#include <algorithm>

#include "host/adapter_config.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/send.h"
#include "host/text_file.h"
#include "host/text_helpers.h"
#include "host/words.h"

// Kept in the order of definition, which is also the order of listing and of sending defaults.
// Names are not checked for duplicates: both would be listed, but findEngineOption returns the
// first.
std::vector<ExtraOption> extraOptions;
// Holds what has to wait for an engine, in order. An entry is either a finished command with an
// empty setting, or a setting name with an empty command.
std::vector<QueuedCommand> engineCommandQueue;

namespace {

const char* const FieldDelimiter = "|";

std::optional<ExtraOptionKind> readKind(const std::string& word) {
  if (word == "spin") return ExtraOptionKind::Spin;
  if (word == "check") return ExtraOptionKind::Check;
  if (word == "button") return ExtraOptionKind::Button;
  if (word == "combo") return ExtraOptionKind::Combo;
  if (word == "string") return ExtraOptionKind::String;
  return std::nullopt;
}

// The pointer goes into the vector and is invalid once another option is added, so use it at once
// and do not store it.
ExtraOption* findEngineOption(const std::string& name) {
  for (ExtraOption& option : extraOptions)
    if (option.name == name) return &option;
  return nullptr;
}

void sendOrQueue(const std::string& command) {
  if (engineProcess.isRunning()) sendToEngine(command);
  else engineCommandQueue.push_back({command, ""});
}

// An action of kind Nothing matches neither branch and has no effect.
void runAction(const EngineOptionAction& action) {
  if (action.kind == EngineOptionAction::ReadPreSetup) readPreSetupFile(action.text);
  else if (action.kind == EngineOptionAction::SendCommand) sendOrQueue(action.text);
}

}  // namespace

// Replaces only the first %i or %s and turns each %% into a single percent sign. With the value 5,
// "a %i %i 10%%" becomes "a 5 %i 10%". The inserted value is not scanned again, so percent signs
// in it stay as they are.
std::string fillTemplate(const std::string& commandTemplate, const std::string& value) {
  std::string result;
  bool filled = false;
  for (size_t i = 0; i < commandTemplate.size(); ++i) {
    char c = commandTemplate[i];
    // A percent sign at the very end has no next character and is copied as it stands.
    if (c == '%' && i + 1 < commandTemplate.size()) {
      char next = commandTemplate[i + 1];
      if (next == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (!filled && (next == 'i' || next == 's')) {
        result += value;
        filled = true;
        ++i;
        continue;
      }
    }
    result += c;
  }
  return result;
}

// The fields are command, kind, default and then the kind's own data, as in "depth
// %i|spin|6|1|20". A missing key, an unknown kind or too few fields for the kind gives nullopt.
std::optional<ExtraOption> readEngineOptionDefinition(const std::string& key, const std::string& valueText) {
  std::vector<std::string> fields = splitFields(valueText, FieldDelimiter);
  // Counts fields from 1 and gives an empty string for one that is absent, so the checks below
  // need no size tests.
  auto field = [&](size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
  if (key.empty() || field(2).empty()) return std::nullopt;
  std::optional<ExtraOptionKind> kind = readKind(field(2));
  if (!kind) return std::nullopt;

  ExtraOption option;
  option.name = key;
  option.kind = *kind;
  switch (*kind) {
    case ExtraOptionKind::Spin:
    case ExtraOptionKind::Check:
      // The fifth field is required because both kinds use the last two: a spin as its bounds, a
      // check as the texts for off and on. "book %s|check|true|off|on" sends "book on" for true.
      if (field(5).empty()) return std::nullopt;
      option.defaultText = field(3);
      option.lowText = field(4);
      option.highText = field(5);
      break;
    case ExtraOptionKind::Button: break;
    case ExtraOptionKind::Combo:
      option.defaultText = field(3);
      // Index 3 is the fourth field, so the choices begin after the default: "style
      // %s|combo|Normal|Solid|Normal|Risky" keeps "Solid|Normal|Risky". The default is a choice
      // only if it is repeated there.
      option.lowText = joinWords(fields, 3, fields.size(), '|');
      break;
    case ExtraOptionKind::String:
      option.defaultText = field(3).empty() ? std::string(EmptyText) : field(3);
      break;
  }

  option.commandTemplate = unescapeText(field(1));
  if (*kind == ExtraOptionKind::Spin) {
    if (option.commandTemplate.find("%i") == std::string::npos) option.commandTemplate += " %i";
  } else if (*kind != ExtraOptionKind::Button) {
    // engineOptionAction compares a combo's template with ReadFileTemplate after this step, so
    // that constant has to match the completed form.
    if (option.commandTemplate.find("%s") == std::string::npos) option.commandTemplate += " %s";
  }
  return option;
}

void defineEngineOption(const std::string& key, const std::string& valueText) {
  if (std::optional<ExtraOption> option = readEngineOptionDefinition(key, valueText))
    extraOptions.push_back(*option);
}

std::string engineOptionLine(const ExtraOption& option) {
  std::string line = "option name " + option.name;
  switch (option.kind) {
    case ExtraOptionKind::Spin:
      return line + " type spin default " + option.defaultText + " min " + option.lowText + " max " +
             option.highText;
    case ExtraOptionKind::Check: return line + " type check default " + option.defaultText;
    case ExtraOptionKind::Button: return line + " type button";
    case ExtraOptionKind::String: return line + " type string default " + option.defaultText;
    case ExtraOptionKind::Combo:
      line += " type combo default " + option.defaultText;
      for (const std::string& choice : splitFields(option.lowText, FieldDelimiter)) line += " var " + choice;
      return line;
  }
  return line;
}

void printEngineOptions() {
  for (const ExtraOption& option : extraOptions) sendToGui(engineOptionLine(option));
}

// Only works out what a value leads to and sends nothing itself. The early returns leave the
// action's initial kind in place, for values that lead to no command.
EngineOptionAction engineOptionAction(const ExtraOption& option, const std::string& value) {
  EngineOptionAction action;
  switch (option.kind) {
    case ExtraOptionKind::Spin:
      if (value.empty()) return action;
      action.text = fillTemplate(option.commandTemplate, std::to_string(readDecimal(value)));
      break;
    // The text does not pass through fillTemplate, so percent signs in a button's command are sent
    // exactly as configured.
    case ExtraOptionKind::Button: action.text = option.commandTemplate; break;
    case ExtraOptionKind::Check: {
      if (value.empty()) return action;
      // Only the first character counts; whatever does not begin with t, T or 1 means off.
      bool on = value[0] == 't' || value[0] == 'T' || value[0] == '1';
      action.text = fillTemplate(option.commandTemplate, on ? option.highText : option.lowText);
      break;
    }
    case ExtraOptionKind::String:
      action.text = fillTemplate(option.commandTemplate, value == EmptyText ? std::string() : value);
      break;
    case ExtraOptionKind::Combo: {
      if (value.empty()) return action;
      std::vector<std::string> choices = splitFields(option.lowText, FieldDelimiter);
      std::string choice = value;
      bool isChoice = false;
      for (const std::string& c : choices) isChoice = isChoice || c == value;
      // A value that is no choice but starts with a digit is taken as an index from 0: with
      // "Solid|Normal|Risky", "2" gives Risky and "3" gives nothing. An exact match goes first, so
      // with "1|2|4" the value "2" stays "2".
      if (!isChoice && value[0] >= '0' && value[0] <= '9') {
        int index = readDecimal(value);
        if (index < 0 || static_cast<size_t>(index) >= choices.size()) return action;
        choice = choices[index];
      }
      if (option.commandTemplate == ReadFileTemplate) {
        // the GUI picks one of the configured files, never a path of its own
        if (std::find(choices.begin(), choices.end(), choice) == choices.end()) return action;
        action.kind = EngineOptionAction::ReadPreSetup;
        action.text = choice;
        return action;
      }
      action.text = fillTemplate(option.commandTemplate, choice);
      break;
    }
  }
  action.kind = EngineOptionAction::SendCommand;
  return action;
}

void applyEngineOption(const std::string& name, const std::string& value) {
  ExtraOption* option = findEngineOption(name);
  if (!option) return;
  EngineOptionAction action = engineOptionAction(*option, value);
  // Marked only when the value led to an action, so after a rejected value
  // sendEngineOptionDefaults still sends the default.
  if (action.kind != EngineOptionAction::Nothing) option->valueGiven = true;
  runAction(action);
}

void sendEngineOptionDefaults() {
  for (const ExtraOption& option : extraOptions) {
    // Sending a button's command would press it, so buttons have no default to send.
    if (option.valueGiven || option.kind == ExtraOptionKind::Button) continue;
    if (option.kind == ExtraOptionKind::String && option.defaultText == EmptyText) continue;
    // Takes the same path as a GUI value but does not set valueGiven, so the default is sent again
    // on the next call.
    runAction(engineOptionAction(option, option.defaultText));
  }
}

void forgetEngineOptionValues() {
  for (ExtraOption& option : extraOptions) option.valueGiven = false;
}

void queueSetting(const std::string& name) {
  const QueuedCommand entry{"", name};
  // An earlier entry is removed first, so a setting stands once, at its latest place: Hash, a
  // command, then Hash again leaves the command followed by Hash.
  std::erase(engineCommandQueue, entry);
  engineCommandQueue.push_back(entry);
}

bool isSettingQueued(const std::string& name) {
  return std::find(engineCommandQueue.begin(), engineCommandQueue.end(), QueuedCommand{"", name}) !=
         engineCommandQueue.end();
}

void readPreSetupFile(const std::string& baseName) {
  if (baseName.empty()) return;
  std::string fileName = baseName + ".txt";
  TextFile file;
  if (!file.open(fileName, TextFile::Access::Read, false, TextFile::Disposition::OpenExisting)) {
    logLine("Failed to read pre setup from " + fileName, TagPresetupNote);
    return;
  }
  logLine("Read pre setup from " + fileName, TagPresetupNote);
  std::string line;
  while (file.readLine(line)) {
    line = trimText(line);
    // Blank lines and lines starting with a semicolon are skipped; the others go out or are queued
    // in file order.
    if (line.empty() || line[0] == ';') continue;
    sendOrQueue(line);
  }
  file.close();
}

void flushEngineCommandQueue(const std::function<void(const std::string& setting)>& sendSetting) {
  // taken first: a setting sent may queue nothing, but must not see itself
  std::vector<QueuedCommand> queue = std::move(engineCommandQueue);
  // A moved-from vector is valid but its content is unspecified, so it is cleared explicitly.
  engineCommandQueue.clear();
  // The entries have been taken by now and are dropped if no engine runs, so call this only once
  // the engine is up.
  if (!engineProcess.isRunning()) return;
  for (const QueuedCommand& entry : queue) {
    if (entry.setting.empty()) sendToEngine(entry.command);
    else sendSetting(entry.setting);
  }
}
