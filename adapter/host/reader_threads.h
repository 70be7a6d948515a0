#pragma once
// The adapter's threads besides the main routine: two line readers (GUI
// input and engine output) and the once-a-second ticker.
//
// A reader delivers whole lines only: carriage returns are dropped, a line
// feed ends the line, and the handler runs on the reader thread before the
// next line is read. A last line without a line feed is never handled.
//
// POSIX has no safe forced thread termination, so a reader waits in poll()
// on its descriptor and on a wake-up pipe; stop() wakes it. A thread still
// busy in its handler after the stop timeout is abandoned (detached); its
// state is shared with it so that nothing it touches is freed under it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/priority.h"

// Answers true to keep reading.
using LineHandler = std::function<bool(const std::string& line, std::intptr_t userValue)>;
using TickHandler = std::function<void()>;

inline constexpr int ReaderStopTimeoutMs = 1000;
// A read failing for another reason than end of file is retried after a
// growing pause; this many failures in a row end the reader.
inline constexpr int ReadFailureLimit = 20;
inline constexpr int ReadRetryFirstDelayMs = 1;
inline constexpr int ReadRetryMaxDelayMs = 100;
// A line longer than this is cut (the rest up to its line feed is dropped),
// so that input without line feeds cannot use up the memory.
inline constexpr std::size_t MaxLineBytes = 1 << 20;
inline constexpr int TickerIntervalMs = 1000;

class LineReaderThread {
 public:
  LineReaderThread();
  ~LineReaderThread();
  LineReaderThread(const LineReaderThread&) = delete;
  LineReaderThread& operator=(const LineReaderThread&) = delete;

  // What to read and whom to give the lines; takes effect at the next start.
  void setSource(int fd, LineHandler handler, std::intptr_t userValue = 0);
  // true when a thread runs afterwards (also when one already ran).
  bool start(int priority = ThreadPriorityNormal);
  // Waits up to ReaderStopTimeoutMs for the thread, then abandons it.
  void stop();
  // A thread was started and not yet stopped (it may have ended by itself).
  bool exists() const;
  // The thread has ended by itself (end of input, broken pipe, handler
  // answered false, or persistent read failure).
  bool hasEnded() const;

  struct State;

 private:
  std::shared_ptr<State> state;
  int fd = -1;
  LineHandler handler;
  std::intptr_t userValue = 0;
};

class TickerThread {
 public:
  TickerThread();
  ~TickerThread();
  TickerThread(const TickerThread&) = delete;
  TickerThread& operator=(const TickerThread&) = delete;

  void setHandler(TickHandler handler);
  bool start(int intervalMs = TickerIntervalMs, int priority = ThreadPriorityNormal);
  // Waits up to twice the period for the thread, then abandons it.
  void stop();
  bool exists() const;

  struct State;

 private:
  std::shared_ptr<State> state;
  TickHandler handler;
  int intervalMs = TickerIntervalMs;
};

// The adapter's instances: the GUI reader on standard input (UCI command
// handler), the engine reader on the engine's output (started by the engine
// start with the engine-output handler), and the ticker.
extern LineReaderThread guiReader;
extern LineReaderThread engineReader;
extern TickerThread ticker;

// What the main routine watches: the GUI reader's end, and the engine
// reader's too when watchEngine is set.
bool watchedReaderEnded(bool watchEngine);

// Once a second while an engine runs: the status poll and the stop watchdog.
void runTickHandler();

// Threads abandoned by stop(); when not 0 the program ends without running
// static destructors.
int abandonedThreadCount();
