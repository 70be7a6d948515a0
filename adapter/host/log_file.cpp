/*
 * Sends each entry to one of three places, chosen under one mutex: the pending list while
 * logBuffering is set, the file once it is open, otherwise nowhere. setLogging ends the buffering
 * and only restart() brings it back. Entries get their time when logged, so those written out
 * later still show when they happened.
 */
#include "host/log_file.h"

#include <cstdio>

#include "host/adapter_config.h"
#include "host/clocks.h"

LogFile::LogFile(std::string name) : fileName(std::move(name)) {}

std::string LogFile::formatHeader(unsigned ms, const std::string& tag) {
  char header[64];
  // 12045 ms becomes "12.045: ".
  std::snprintf(header, sizeof header, "%u.%03u: ", ms / 1000, ms % 1000);
  return header + tag + " ";
}

void LogFile::logLine(const std::string& text, const std::string& tag) {
  std::lock_guard<std::mutex> guard(lock);
  if (!logBuffering && !file.isOpen()) return;
  const std::string header = formatHeader(uptimeClock.elapsed(), tag);
  if (logBuffering) {
    const std::size_t bytes = header.size() + text.size();
    // An entry that would pass either bound is dropped, yet a shorter one after it may still fit
    // the bytes left.
    if (pending.size() < MaxPendingLogEntries && pendingBytes + bytes <= MaxPendingLogBytes) {
      pending.push_back(header + text);
      pendingBytes += bytes;
    }
    return;
  }
  file.write(header.data(), header.size());
  file.writeLine(text);
}

void LogFile::setLogging(bool on) {
  std::lock_guard<std::mutex> guard(lock);
  if (on) {
    if (file.isOpen()) return;
    // Cleared before the open, so if that fails the pending entries are dropped and nothing more
    // is buffered.
    logBuffering = false;
    if (file.open(fileName, TextFile::Access::Write, true, TextFile::Disposition::OpenAlways)) {
      for (const std::string& entry : pending) file.writeLine(entry);
    }
    clearPending();
    return;
  }
  file.close();
  clearPending();
  logBuffering = false;
}

void LogFile::restart() {
  std::lock_guard<std::mutex> guard(lock);
  file.close();
  clearPending();
  logBuffering = true;
}

void LogFile::clearPending() {
  pending.clear();
  pendingBytes = 0;
}

bool LogFile::isOpen() const {
  std::lock_guard<std::mutex> guard(lock);
  return file.isOpen();
}

bool LogFile::isBuffering() const {
  std::lock_guard<std::mutex> guard(lock);
  return logBuffering;
}

std::size_t LogFile::pendingCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return pending.size();
}

void LogFile::close() {
  std::lock_guard<std::mutex> guard(lock);
  file.close();
}

LogFile& adapterLog() {
  static LogFile log;
  return log;
}

void logLine(const std::string& text, const std::string& tag) { adapterLog().logLine(text, tag); }

void setLogging(bool on) {
  adapterLog().setLogging(on);
  // Read back from the file, so a failed open leaves the setting false.
  adapterConfig.Logfile = adapterLog().isOpen();
}
