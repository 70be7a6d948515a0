#pragma once
// The adapter's settings, one value per UCI option name (which is also the
// key in the configuration file "Parlex.eng"), and the configuration reader.
//
// Settings are written by the GUI reader thread (setoption) and by the
// configuration reader before any thread runs; the scalars are atomics so
// that the other threads can read them at any time. Texts are only read on
// the GUI reader thread, except where noted.

#include <atomic>
#include <string>
#include <vector>

#include "host/priority_levels.h"

// Stands for an empty text in the configuration, in setoption values and as
// the initial value of text settings.
inline constexpr const char* EmptyText = "<empty>";
inline constexpr const char* DefaultConfigFileName = "Parlex.eng";

enum EditMode { EditSetboard = 0, EditEdit = 1, EditCbEdit = 2 };
enum LevelExtendMode { LevelProgressive = 0, LevelStrict = 1, LevelFailsafe = 2 };

struct AdapterConfig {
  std::string Program = EmptyText;     // engine command line
  std::string InitString = EmptyText;  // sent after the handshake, escapes resolved
  std::atomic<int> Hash{2};
  // The sizes the engine accepts, the advertised range of Hash (configuration
  // keys HashMin and HashMax of [ENGINE]); Hash is held to it when sent.
  std::atomic<int> HashMin{0};
  std::atomic<int> HashMax{65536};
  std::string HashCommand = EmptyText;  // holds one %i
  std::atomic<bool> HashOnCommandline{false};
  std::atomic<int> InitTime{2};  // seconds
  std::atomic<int> Delay{0};     // milliseconds before every write to the engine
  std::atomic<int> Edit{EditSetboard};
  std::atomic<bool> Ponder{true};
  std::atomic<bool> OwnBook{false};
  std::atomic<bool> ShowThinkingMove{false};
  std::atomic<bool> Analyze{true};
  std::atomic<bool> UseUndo{true};
  std::atomic<bool> WhiteScore{false};
  std::atomic<bool> AddHintMove{false};
  std::atomic<bool> Logfile{false};                 // true exactly while the log file is open
  std::atomic<int> Priority{ThreadPriorityNormal};  // the engine's thread priority
  std::atomic<bool> RunIdle{false};
  std::atomic<bool> Computer{false};
  std::atomic<int> LevelExtend{LevelProgressive};
  std::atomic<int> Protocol{2};
  std::atomic<bool> TerminateHard{false};
  // Gaviota table directories, sent as "egtpath gaviota" to an engine whose
  // egt feature names gaviota.
  std::string GaviotaTbPath = EmptyText;
  // Syzygy table directories, sent as "egtpath syzygy" to an engine whose
  // egt feature names syzygy.
  std::string SyzygyPath = EmptyText;
  // Search threads, sent as "cores N" to an engine with the smp feature.
  std::atomic<int> Threads{1};

  // Identity for the UCI handshake; the engine's myname replaces engineName
  // (written on the engine reader thread during the handshake).
  std::string engineName = EmptyText;
  std::string engineAuthor = EmptyText;
  // The name of [ENGINE], which every engine started starts from.
  std::string configuredEngineName = EmptyText;
  // The process priority class the adapter was started with (or the last
  // non-normal class it was given since).
  std::atomic<int> requestedPriorityClass{PriorityClassNormal};
  // Once visibilityListed is set, only the options named here are advertised.
  std::vector<std::string> visibleOptions;
  bool visibilityListed = false;

  // Back to every default (for tests and a fresh start).
  void reset();
};

extern AdapterConfig adapterConfig;

// Reads the configuration file; true when it could be opened, whatever its
// contents. "[OPTIONS]" lines go through the setoption hook and "[EXTRAS]"
// lines to the engine-option hook (host/adapter_hooks.h).
bool readConfigFile(const std::string& path);

// Sets visibilityListed and appends the trimmed, non-empty comma-separated
// names of listText.
void addVisibleOptions(const std::string& listText);
bool isOptionVisible(const std::string& name);

// The advertised ranges of InitTime (seconds) and Delay (milliseconds).
inline constexpr int MaxInitTimeSec = 30;
inline constexpr int MaxDelayMs = 1000;
// The advertised range of Threads.
inline constexpr int MaxThreads = 256;

// InitTime and Delay as used: held to their advertised ranges.
int effectiveInitTime();
int effectiveDelay();
