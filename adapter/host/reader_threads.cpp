/*
 * Runs the line readers and the ticker, each as a thread that shares a State object with the
 * object that started it. A reader polls its descriptor, collects bytes into lines and calls the
 * handler; the ticker sleeps on a condition variable and calls its handler after each interval.
 * When a reader ends it marks its State as finished and wakes the main wait, which learns of it
 * through watchedReaderEnded. Source and handler are copied into the State at start, so later
 * changes need a stop and a new start.
 */
#include "host/reader_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "host/log_file.h"
#include "host/main_events.h"

LineReaderThread guiReader;
LineReaderThread engineReader;
TickerThread ticker;

namespace {

constexpr std::size_t ReadChunkBytes = 4096;

// Raised by the two stop functions and never lowered, even if an abandoned thread ends later.
std::atomic<int> abandonedThreads{0};

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

int abandonedThreadCount() { return abandonedThreads; }

bool watchedReaderEnded(bool watchEngine) {
  return guiReader.hasEnded() || (watchEngine && engineReader.hasEnded());
}

// Owned jointly by the LineReaderThread and its running thread. The descriptors close only when
// the last owner lets go, so an abandoned reader never polls a number that has been closed and
// reused.
struct LineReaderThread::State {
  ~State() {
    closeIfOpen(fd);
    closeIfOpen(wake[0]);
    closeIfOpen(wake[1]);
  }

  int fd = -1;  // our own duplicate of the source
  int wake[2] = {-1, -1};
  LineHandler handler;
  std::intptr_t userValue = 0;
  std::thread thread;
  std::mutex lock;
  std::condition_variable finishedChanged;
  std::atomic<bool> finished{false};
};

namespace {

void finishReader(LineReaderThread::State& state) {
  {
    // Setting the flag under the lock keeps stop() from missing the notification between its test
    // and its sleep. It must be set before notifyThreadEnded, because the woken main wait tests
    // it.
    std::lock_guard<std::mutex> guard(state.lock);
    state.finished = true;
  }
  state.finishedChanged.notify_all();
  notifyThreadEnded();
}

// A handler that fails on one line must not end the program; the line is
// logged as not handled and reading goes on.
bool handleLine(LineReaderThread::State& state, const std::string& line) {
  if (!state.handler) return true;
  try {
    return state.handler(line, state.userValue);
  } catch (const std::exception& error) {
    logLine(std::string("Line not handled (") + error.what() + "): " + line, TagEngineNote);
  } catch (...) {
    logLine("Line not handled: " + line, TagEngineNote);
  }
  return true;
}

// Hands every complete line of the chunk to the handler; false when the
// handler asked to stop.
bool deliverLines(LineReaderThread::State& state, std::string& line, const char* bytes, std::size_t count) {
  // From "ab\r\ncd" the handler gets "ab", while "cd" stays in line and is continued by the next
  // chunk.
  for (std::size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\r') continue;
    if (c != '\n') {
      if (line.size() < MaxLineBytes) line += c;
      continue;
    }
    const bool keepReading = handleLine(state, line);
    line.clear();
    if (!keepReading) return false;
  }
  return true;
}

void runReader(std::shared_ptr<LineReaderThread::State> state, int priority) {
  applyThreadPriorityToCurrentThread(priority);
  std::string line;
  char buffer[ReadChunkBytes];
  int failures = 0;
  int retryDelayMs = ReadRetryFirstDelayMs;
  for (;;) {
    pollfd watched[2] = {{state->fd, POLLIN, 0}, {state->wake[0], POLLIN, 0}};
    const int ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    // Tested before the source is read, so a stop wins over input still waiting.
    if (ready > 0 && (watched[1].revents & POLLIN)) break;  // stop()
    // Stays -1 when poll itself failed, so that failure is counted and retried like a failed read.
    ssize_t n = -1;
    if (ready > 0) n = ::read(state->fd, buffer, sizeof buffer);
    if (n > 0) {
      failures = 0;
      retryDelayMs = ReadRetryFirstDelayMs;
      if (!deliverLines(*state, line, buffer, static_cast<std::size_t>(n))) break;
      continue;
    }
    if (n == 0) break;  // end of file: the writer closed its end
    if (errno == EINTR || errno == EAGAIN) continue;
    // Another failure: back off, and give up when it persists.
    if (++failures >= ReadFailureLimit) break;
    // The pauses run 1, 2, 4 up to 64 ms and then stay at 100. Nineteen pauses, about 1.3 seconds
    // together, pass before the twentieth failure in a row ends the reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(retryDelayMs));
    retryDelayMs = std::min(retryDelayMs * 2, ReadRetryMaxDelayMs);
  }
  finishReader(*state);
}

}  // namespace

LineReaderThread::LineReaderThread() = default;

LineReaderThread::~LineReaderThread() { stop(); }

void LineReaderThread::setSource(int sourceFd, LineHandler lineHandler, std::intptr_t value) {
  fd = sourceFd;
  handler = std::move(lineHandler);
  userValue = value;
}

bool LineReaderThread::start(int priority) {
  // Also true for a thread that has ended by itself: stop() must clear the old state before a new
  // thread can start.
  if (state) return true;
  auto next = std::make_shared<State>();
  // With a duplicate, the caller may close its own descriptor without pulling it away from the
  // reader.
  next->fd = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (next->fd < 0 || ::pipe2(next->wake, O_CLOEXEC) != 0) return false;
  next->handler = handler;
  next->userValue = userValue;
  try {
    // The thread receives its own shared pointer. If it cannot be created, next is the last owner
    // and its descriptors are closed on return.
    next->thread = std::thread(runReader, next, priority);
  } catch (const std::system_error&) {
    return false;
  }
  state = std::move(next);
  return true;
}

void LineReaderThread::stop() {
  if (!state) return;
  // Taking the state out first makes exists() false at once and turns a nested or repeated stop()
  // into a no-op.
  std::shared_ptr<State> current = std::move(state);
  state.reset();
  const char wakeByte = 1;
  ssize_t ignored = ::write(current->wake[1], &wakeByte, 1);
  (void)ignored;
  // A thread cannot join itself, so this case must be settled before the wait below.
  if (current->thread.get_id() == std::this_thread::get_id()) {
    current->thread.detach();  // stopped from its own handler: it ends after the handler
    return;
  }
  bool finished;
  {
    std::unique_lock<std::mutex> guard(current->lock);
    // join() has no time limit, so the flag is awaited first and join() follows only when the
    // thread is about to end.
    finished = current->finishedChanged.wait_for(guard, std::chrono::milliseconds(ReaderStopTimeoutMs),
                                                 [&] { return current->finished.load(); });
  }
  if (finished) {
    current->thread.join();
  } else {
    current->thread.detach();
    ++abandonedThreads;
  }
}

bool LineReaderThread::exists() const { return state != nullptr; }

// False before a start and again after stop(), since both leave no state.
bool LineReaderThread::hasEnded() const {
  const std::shared_ptr<State> current = state;
  return current && current->finished;
}

// The lock guards keepRunning and finished, and the one condition variable serves both directions:
// stop() wakes the thread, and the ending thread wakes stop().
struct TickerThread::State {
  TickHandler handler;
  int intervalMs = TickerIntervalMs;
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  bool keepRunning = true;
  bool finished = false;
};

namespace {

void runTicker(std::shared_ptr<TickerThread::State> state, int priority) {
  applyThreadPriorityToCurrentThread(priority);
  std::unique_lock<std::mutex> guard(state->lock);
  while (state->keepRunning) {
    // Waiting comes before the handler, so the first tick falls one interval after the start.
    state->changed.wait_for(guard, std::chrono::milliseconds(state->intervalMs),
                            [&] { return !state->keepRunning; });
    if (!state->keepRunning) break;
    // The handler runs unlocked; otherwise stop() could not clear keepRunning during a long tick,
    // and a handler calling stop() would lock itself out.
    guard.unlock();
    try {
      if (state->handler) state->handler();
    } catch (const std::exception& error) {
      logLine(std::string("Tick not handled (") + error.what() + ")", TagEngineNote);
    } catch (...) {
      logLine("Tick not handled", TagEngineNote);
    }
    guard.lock();
  }
  state->finished = true;
  state->changed.notify_all();
}

}  // namespace

TickerThread::TickerThread() = default;

TickerThread::~TickerThread() { stop(); }

void TickerThread::setHandler(TickHandler tickHandler) { handler = std::move(tickHandler); }

bool TickerThread::start(int interval, int priority) {
  intervalMs = interval;
  // A ticker already running keeps the interval and handler it was started with.
  if (state) return true;
  auto next = std::make_shared<State>();
  next->handler = handler;
  next->intervalMs = interval;
  try {
    next->thread = std::thread(runTicker, next, priority);
  } catch (const std::system_error&) {
    return false;
  }
  state = std::move(next);
  return true;
}

void TickerThread::stop() {
  if (!state) return;
  std::shared_ptr<State> current = std::move(state);
  state.reset();
  bool finished;
  {
    std::unique_lock<std::mutex> guard(current->lock);
    current->keepRunning = false;
    current->changed.notify_all();
    if (current->thread.get_id() == std::this_thread::get_id()) {
      guard.unlock();
      current->thread.detach();
      return;
    }
    // The wait releases the lock, which the thread needs to set finished; with an interval of 1000
    // it lasts at most 2000 ms.
    finished = current->changed.wait_for(guard, std::chrono::milliseconds(2 * current->intervalMs),
                                         [&] { return current->finished; });
  }
  if (finished) {
    current->thread.join();
  } else {
    current->thread.detach();
    ++abandonedThreads;
  }
}

bool TickerThread::exists() const { return state != nullptr; }
