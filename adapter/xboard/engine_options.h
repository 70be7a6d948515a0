// Engine options: commands of the xboard engine offered to the GUI as UCI
// options, declared in the [EXTRAS] section of the configuration file, and
// pre-setup files of engine commands named by a combo option.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class ExtraOptionKind { Spin, Check, Button, Combo, String };

struct ExtraOption {
  std::string name;
  ExtraOptionKind kind = ExtraOptionKind::Button;
  std::string commandTemplate;  // %i (spin) or %s (check, combo, string) takes the value
  std::string defaultText;      // default value / default choice / default text
  std::string lowText;          // spin minimum, check text for false, combo choices joined by "|"
  std::string highText;         // spin maximum, check text for true
  bool valueGiven = false;      // set by the GUI or the configuration
};

// Template of a combo option whose value names a pre-setup file.
inline constexpr const char* ReadFileTemplate = "<readfile> %s";

// Options in definition order; lookups take the first of a name.
extern std::vector<ExtraOption> extraOptions;
// What was set while no engine runs, sent once it has started, in the order
// set: an engine option's command, or the name of an adapter setting (Hash,
// Threads, ...) whose command is formed at the start from its value then.
struct QueuedCommand {
  std::string command;
  std::string setting;
  bool operator==(const QueuedCommand&) const = default;
};
extern std::vector<QueuedCommand> engineCommandQueue;

// Definitions
std::optional<ExtraOption> readEngineOptionDefinition(const std::string& key, const std::string& valueText);
void defineEngineOption(const std::string& key, const std::string& valueText);

// Advertising
std::string engineOptionLine(const ExtraOption& option);
void printEngineOptions();

// Setting: the command a value gives, or nothing to do.
struct EngineOptionAction {
  enum Kind { Nothing, SendCommand, ReadPreSetup } kind = Nothing;
  std::string text;  // the command, or the base name of the pre-setup file
};
EngineOptionAction engineOptionAction(const ExtraOption& option, const std::string& value);
void applyEngineOption(const std::string& name, const std::string& value);

// Pre-setup files and the queue
void readPreSetupFile(const std::string& baseName);
// A setting set again goes to the end: it takes effect where it was set last.
void queueSetting(const std::string& name);
bool isSettingQueued(const std::string& name);
// Sends the queue in order, the settings through sendSetting, and empties it.
void flushEngineCommandQueue(const std::function<void(const std::string& setting)>& sendSetting);
// The defaults of the engine options never set: an option's default is the
// behaviour the GUI was shown. Empty texts and buttons send nothing.
void sendEngineOptionDefaults();
// Back to no option set (a new run, or a test).
void forgetEngineOptionValues();

// Placeholder replacement: the first %i or %s takes the value, %% gives one
// percent sign, every other % sequence is copied unchanged.
std::string fillTemplate(const std::string& commandTemplate, const std::string& value);
