#pragma once
// The adapter's log "Parlex.log". From the start of the main routine entries
// are buffered; the first Logfile setting either opens the file and writes
// the buffered entries, or drops them. Every line in the file ends in CR LF.
//
// Lock order: a write lock (sendToEngine / sendToGui) may be held when
// logLine is called; code holding the log lock never takes a write lock.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "host/text_file.h"

// Direction tags of the log lines.
inline constexpr const char* TagFromGui = "C>";
inline constexpr const char* TagToGui = "C<";
inline constexpr const char* TagFromEngine = "S>";
inline constexpr const char* TagToEngine = "S<";
inline constexpr const char* TagEngineNote = "S-";
inline constexpr const char* TagPresetupNote = "--";
inline constexpr const char* TagBanner = "** Adapter:";

inline constexpr const char* DefaultLogFileName = "Parlex.log";

// A GUI that never sets Logfile would otherwise let the buffer grow for the
// whole run; later entries are dropped. The byte bound holds against an
// engine or GUI that floods long lines.
inline constexpr std::size_t MaxPendingLogEntries = 10000;
inline constexpr std::size_t MaxPendingLogBytes = 4 << 20;

class LogFile {
 public:
  explicit LogFile(std::string fileName = DefaultLogFileName);

  // Appends one entry "%d.%03d: %s " (uptime seconds, milliseconds, tag)
  // followed by the text; safe from any thread.
  void logLine(const std::string& text, const std::string& tag);
  void setLogging(bool on);

  // Back to the state at program start: buffering, nothing pending, closed.
  void restart();

  bool isOpen() const;
  bool isBuffering() const;
  std::size_t pendingCount() const;
  void close();

  // The entry header for a time in milliseconds.
  static std::string formatHeader(unsigned ms, const std::string& tag);

 private:
  void clearPending();  // under the lock

  mutable std::mutex lock;
  TextFile file;
  std::string fileName;
  std::vector<std::string> pending;
  std::size_t pendingBytes = 0;
  bool logBuffering = true;
};

// The program-wide log.
LogFile& adapterLog();

// Shortcuts to the program-wide log; setLogging also keeps the Logfile
// setting true exactly while the file is open.
void logLine(const std::string& text, const std::string& tag);
void setLogging(bool on);
