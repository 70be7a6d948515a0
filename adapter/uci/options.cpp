/*
 * Keeps two tables over the same configuration: optionRows writes a setting as an option line,
 * settingHandlers reads a new value back into it. A setoption line goes through handleSetOption
 * and parseSetOption to applySetting, which runs the matching handler or passes the name on to the
 * engine options. Handlers store the value, and some also tell a running engine or queue the
 * setting's name until one is started. A setting that is both listed and settable needs an entry
 * in each table, with its name spelled the same.
 */
#include "uci/options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "board/engine_controls.h"
#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/send.h"
#include "host/text_helpers.h"
#include "host/words.h"
#include "xboard/engine_options.h"
#include "xboard/engine_start.h"
#include "xboard/features.h"

// POSIX leaves this declaration to the program. openHelpDocument hands it on so that the viewer
// inherits the adapter's environment, such as its display settings.
extern char** environ;

namespace {

// Being at namespace scope, it can be used in the tables' lambdas without a capture. Where a
// function below has a local char of the same name, that one hides it.
AdapterConfig& c = adapterConfig;

std::string checkLine(const char* name, bool value) {
  return std::string("option name ") + name + " type check default " + (value ? "true" : "false");
}

std::string stringLine(const char* name, const std::string& value) {
  return std::string("option name ") + name + " type string default " + value;
}

// Commands with line breaks are shown with their escapes, so that the
// option list keeps one line per option and the GUI's value reads back the same.
std::string escapedCommand(const std::string& text) {
  std::string shown;
  for (char c : text) {
    switch (c) {
      // The backslash is doubled too, so that a backslash followed by the letter n in the text
      // stays distinct from an escaped line break.
      case '\\': shown += "\\\\"; break;
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      default: shown += c;
    }
  }
  return shown;
}

std::string spinLine(const char* name, int value, int low, int high) {
  return std::string("option name ") + name + " type spin default " + std::to_string(value) + " min " +
         std::to_string(low) + " max " + std::to_string(high);
}

// The current choice is printed as given, so it must be spelled like one of the choices; otherwise
// the GUI gets a default that is not in its list.
std::string comboLine(const char* name, const char* current, const std::vector<const char*>& choices) {
  std::string line = std::string("option name ") + name + " type combo default " + current;
  for (const char* choice : choices) line += std::string(" var ") + choice;
  return line;
}

// The words here must match the choices in the Edit row, and their first letters must match what
// readEdit looks for. The same holds for the priority and level functions below with their rows
// and readers.
const char* editChoice(int edit) {
  return edit == EditEdit ? "edit" : edit == EditCbEdit ? "cb-edit" : "setboard";
}

const char* priorityChoice(int priority) {
  return priority == ThreadPriorityIdle          ? "Low"
         : priority == ThreadPriorityBelowNormal ? "BelowNormal"
                                                 : "Normal";
}

const char* levelExtendChoice(int mode) {
  return mode == LevelStrict ? "Strict" : mode == LevelFailsafe ? "Failsafe" : "Progressive";
}

// The line is a function, not a text, because the table is built once while the settings go on
// changing.
struct OptionRow {
  const char* name;
  std::function<std::string()> line;
  bool (*offered)() = nullptr;  // null: always offered
};

// These wrappers give OptionRow a plain function to call, so the engine's flags are looked up at
// each listing and not when the table is built.
bool engineOffersGaviota() { return engineReadsGaviota; }
bool engineOffersSyzygy() { return engineReadsSyzygy; }
bool engineOffersThreads() { return engineSearchesOnCores; }

// The advertised options in their order; TerminateHard is settable by name only.
const std::vector<OptionRow>& optionRows() {
  static const std::vector<OptionRow> rows = {
      {"Program", [] { return stringLine("Program", c.Program); }},
      {"InitString", [] { return stringLine("InitString", escapedCommand(c.InitString)); }},
      {"Hash",
       [] {
         // The upper bound is never printed below the lower one: HashMin 16 with HashMax 8 gives
         // min 16 max 16. The load calls give std::max two plain ints, as it cannot deduce its
         // type from the atomics.
         return spinLine("Hash", advertisedHash(), c.HashMin, std::max(c.HashMin.load(), c.HashMax.load()));
       }},
      {"HashCommand", [] { return stringLine("HashCommand", escapedCommand(c.HashCommand)); }},
      {"HashOnCommandline", [] { return checkLine("HashOnCommandline", c.HashOnCommandline); }},
      {"InitTime", [] { return spinLine("InitTime", c.InitTime, 0, MaxInitTimeSec); }},
      {"Delay", [] { return spinLine("Delay", c.Delay, 0, MaxDelayMs); }},
      {"Edit",
       [] {
         return comboLine("Edit", editChoice(c.Edit), {"setboard", "edit", "cb-edit"});
       }},
      {"Ponder", [] { return checkLine("Ponder", c.Ponder); }},
      {"OwnBook", [] { return checkLine("OwnBook", c.OwnBook); }},
      {"ShowThinkingMove", [] { return checkLine("ShowThinkingMove", c.ShowThinkingMove); }},
      {"Analyze", [] { return checkLine("Analyze", c.Analyze); }},
      {"UseUndo", [] { return checkLine("UseUndo", c.UseUndo); }},
      {"WhiteScore", [] { return checkLine("WhiteScore", c.WhiteScore); }},
      {"AddHintMove", [] { return checkLine("AddHintMove", c.AddHintMove); }},
      {"Logfile", [] { return checkLine("Logfile", adapterLog().isOpen()); }},
      {"Priority",
       [] {
         return comboLine("Priority", priorityChoice(c.Priority), {"Normal", "BelowNormal", "Low"});
       }},
      {"RunIdle", [] { return checkLine("RunIdle", c.RunIdle); }},
      {"Computer", [] { return checkLine("Computer", c.Computer); }},
      {"LevelExtend",
       [] {
         return comboLine("LevelExtend", levelExtendChoice(c.LevelExtend),
                          {"Progressive", "Strict", "Failsafe"});
       }},
      {"Protocol", [] { return spinLine("Protocol", c.Protocol, 1, 2); }},
      {"GaviotaTbPath", [] { return stringLine("GaviotaTbPath", c.GaviotaTbPath); }, engineOffersGaviota},
      {"SyzygyPath", [] { return stringLine("SyzygyPath", c.SyzygyPath); }, engineOffersSyzygy},
      {"Threads", [] { return spinLine("Threads", c.Threads, 1, MaxThreads); }, engineOffersThreads},
      {"Help", [] { return std::string("option name Help type button"); }},
  };
  return rows;
}

// An empty value gives a zero character, which matches none of the letters tested below, so each
// reader falls to its last choice. The cast is needed because toupper is undefined for negative
// char values.
char firstUpper(const std::string& value) {
  return value.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
}

// A flag is true exactly for a value beginning with T in either case.
bool readFlag(const std::string& value) { return firstUpper(value) == 'T'; }

// Accepts a number or a word by its first character: "1" or "edit" gives EditEdit, "2" or
// "cb-edit" gives EditCbEdit. Anything else, "setboard" and an empty value included, gives
// EditSetboard.
int readEdit(const std::string& value) {
  char c = firstUpper(value);
  return (c == '1' || c == 'E') ? EditEdit : (c == '2' || c == 'C') ? EditCbEdit : EditSetboard;
}

// "BelowNormal" is known by its B and "Low" by its L; "Normal" has no test of its own and is
// simply what remains.
int readPriority(const std::string& value) {
  char c = firstUpper(value);
  return (c == '1' || c == 'B')   ? ThreadPriorityBelowNormal
         : (c == '2' || c == 'L') ? ThreadPriorityIdle
                                  : ThreadPriorityNormal;
}

// "Strict" and "Failsafe" are recognised by S and F or by 1 and 2; every other value means
// progressive.
int readLevelExtend(const std::string& value) {
  char c = firstUpper(value);
  return (c == '1' || c == 'S') ? LevelStrict : (c == '2' || c == 'F') ? LevelFailsafe : LevelProgressive;
}

using SettingHandler = std::function<void(const std::string& value)>;

// A table directory setting: stored and sent to an engine that reads that
// kind of table. An engine without them may have an option of this name.
SettingHandler tablePathHandler(const char* name, std::string& setting,
                                const std::atomic<bool>& engineReadsKind, void (*send)()) {
  // The setting and the flag are captured by reference and the closure stays in a static table, so
  // both must live as long as the program. The flag is read when a value arrives, since it depends
  // on the engine.
  return [name, &setting, &engineReadsKind, send](const std::string& v) {
    if (engineProcess.isRunning() && !engineReadsKind) {
      applyEngineOption(name, v);
      return;
    }
    // handleSetOption turns EmptyText into an empty string; here it is turned back, so that the
    // option list shows EmptyText for an unset path.
    setting = v.empty() ? std::string(EmptyText) : v;
    // Only the name is queued; the value stays in the configuration until flushEngineCommandQueue
    // hands the name to its callback.
    if (!engineProcess.isRunning()) queueSetting(name);
    send();
  };
}

const std::vector<std::pair<const char*, SettingHandler>>& settingHandlers() {
  // The parameter is a reference, so the returned closure refers to the configuration member
  // itself and stays valid after this helper has returned.
  auto flag = [](std::atomic<bool>& setting) {
    return [&setting](const std::string& value) { setting = readFlag(value); };
  };
  auto integer = [](std::atomic<int>& setting) {
    return [&setting](const std::string& value) { setting = readDecimal(value); };
  };
  static const std::vector<std::pair<const char*, SettingHandler>> handlers = {
      {"Program", [](const std::string& v) { c.Program = v; }},
      {"InitString", [](const std::string& v) { c.InitString = unescapeText(v); }},
      {"HashCommand",
       [](const std::string& v) {
         c.HashCommand = unescapeText(v);
         // A command without a place for the number gets one at its end: "memory" becomes "memory
         // %i". An empty command is left empty, so it never turns into a bare placeholder.
         if (!c.HashCommand.empty() && c.HashCommand.find("%i") == std::string::npos) c.HashCommand += " %i";
       }},
      {"Hash",
       [](const std::string& v) {
         int hash = readDecimal(v);
         // Queued before the comparison below, so a value equal to the current one still gets its
         // place among the commands waiting for the engine.
         if (!engineProcess.isRunning()) queueSetting("Hash");
         // Repeating the current size sends nothing, which spares the engine a needless hash
         // command.
         if (hash == c.Hash) return;
         c.Hash = hash;
         sendHashCommand();
       }},
      {"InitTime", integer(c.InitTime)},
      {"Delay", integer(c.Delay)},
      {"Protocol", integer(c.Protocol)},
      {"Edit", [](const std::string& v) { c.Edit = readEdit(v); }},
      {"Priority", [](const std::string& v) { c.Priority = readPriority(v); }},
      {"LevelExtend", [](const std::string& v) { c.LevelExtend = readLevelExtend(v); }},
      {"AddHintMove", flag(c.AddHintMove)},
      {"Analyze", flag(c.Analyze)},
      {"UseUndo", flag(c.UseUndo)},
      {"RunIdle", flag(c.RunIdle)},
      {"TerminateHard", flag(c.TerminateHard)},
      {"HashOnCommandline", flag(c.HashOnCommandline)},
      {"WhiteScore", flag(c.WhiteScore)},
      {"OwnBook", flag(c.OwnBook)},
      {"Computer",
       [](const std::string& v) {
         c.Computer = readFlag(v);
         // Only switching on is told to the engine; switching off changes just the stored setting.
         if (c.Computer && engineProcess.isRunning()) sendToEngine("computer");
       }},
      {"ShowThinkingMove",
       [](const std::string& v) {
         c.ShowThinkingMove = readFlag(v);
         statusPollMode = 0;
       }},
      {"Ponder",
       [](const std::string& v) {
         c.Ponder = readFlag(v);
         sendPonderMode();
       }},
      {"Logfile", [](const std::string& v) { setLogging(readFlag(v)); }},
      {"GaviotaTbPath",
       tablePathHandler("GaviotaTbPath", c.GaviotaTbPath, engineReadsGaviota, sendGaviotaPath)},
      {"SyzygyPath", tablePathHandler("SyzygyPath", c.SyzygyPath, engineReadsSyzygy, sendSyzygyPath)},
      {"Threads",
       [](const std::string& v) {
         // an engine without the smp feature may have an option of this name
         if (engineProcess.isRunning() && !engineSearchesOnCores) {
           applyEngineOption("Threads", v);
           return;
         }
         c.Threads = readDecimal(v);
         if (!engineProcess.isRunning()) queueSetting("Threads");
         sendCoresCommand();
       }},
  };
  return handlers;
}

}  // namespace

// The offered checks read flags that depend on the engine's features, which is why
// handleUciHandshake probes the engine before it prints the list.
std::vector<std::string> adapterOptionLines() {
  std::vector<std::string> lines;
  for (const OptionRow& row : optionRows())
    if (isOptionVisible(row.name) && (row.offered == nullptr || row.offered())) lines.push_back(row.line());
  return lines;
}

void printOptions() {
  if (isOptionVisible("Extras")) printEngineOptions();
  for (const std::string& line : adapterOptionLines()) sendToGui(line);
}

SetOptionRequest parseSetOption(const std::string& line) {
  std::vector<std::string> words = splitWords(line);
  SetOptionRequest request;
  // The search starts behind "setoption name" and ends at the first "value", so a later "value"
  // belongs to the value text. "setoption name Clear Hash" has none: the index runs to the end,
  // the name is "Clear Hash" and hasValue stays false.
  size_t valueWord = 2;
  while (valueWord < words.size() && words[valueWord] != "value") ++valueWord;
  request.name = joinWords(words, 2, valueWord);
  request.hasValue = valueWord < words.size();
  if (request.hasValue) request.value = joinWords(words, valueWord + 1, words.size());
  return request;
}

void handleSetOption(const std::string& line) {
  std::vector<std::string> words = splitWords(line);
  if (words.size() < 3) return;
  SetOptionRequest request = parseSetOption(line);
  if (!request.hasValue) {
    if (request.name == "Help") openHelpDocument();
    else applyEngineOption(request.name, "");  // a button press
    return;
  }
  // A "value" with nothing behind it changes nothing. To empty a setting the GUI has to send
  // EmptyText, which the next line turns into an empty string.
  if (request.value.empty()) return;
  applySetting(request.name, request.value == EmptyText ? std::string() : request.value);
}

// Names are compared exactly, including case, and the adapter's own settings come first. An engine
// option with the same name is reached only if the handler passes the value on, as those for the
// table paths and Threads can.
void applySetting(const std::string& name, const std::string& value) {
  for (const auto& [settingName, handler] : settingHandlers()) {
    if (name == settingName) {
      handler(value);
      return;
    }
  }
  applyEngineOption(name, value);
}

void openHelpDocument() {
  // The viewer's own output must not reach the GUI's pipe.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  // Standard input is replaced as well, so that the viewer cannot read commands the GUI means for
  // the adapter.
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // argv needs pointers to writable characters, hence the local copies of the two constants.
  std::string viewer = HelpViewer;
  std::string document = HelpDocument;
  char* argv[] = {viewer.data(), document.data(), nullptr};
  pid_t pid = 0;
  // Looks the viewer up in PATH and returns an error number instead of setting errno. The document
  // name is relative, so it is resolved from the working directory the viewer inherits.
  int failed = posix_spawnp(&pid, HelpViewer, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Without a child there is no pid to wait for; the file actions have already been released on
  // both paths.
  if (failed != 0) return;
  // the viewer may stay a while; reap it without holding up the GUI
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}
