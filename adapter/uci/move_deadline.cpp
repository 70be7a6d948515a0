#include "uci/move_deadline.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "board/position_transfer.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/send.h"
#include "xboard/engine_ping.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int MinLeadMs = 10;
constexpr int MaxLeadMs = 50;
constexpr int LeadDivisor = 10;
// A move-now that reaches the engine together with its go comes before the
// search has started and is lost, so it waits at least this long.
constexpr int MinDelayMs = 25;

// The timer thread sleeps on this until a deadline is armed. It lives as
// long as the program (detached, never destroyed), so no exit path has to
// wait for it.
struct Timer {
  std::mutex mutex;
  std::condition_variable wake;
  bool armed = false;
  unsigned serial = 0;  // which arming the deadline belongs to
  SteadyClock::time_point due;
};

// How much earlier than the GUI's move time the engine is told to move:
// it still has to leave its search, and its move to come through.
int leadMs(int moveTimeMs) { return std::clamp(moveTimeMs / LeadDivisor, MinLeadMs, MaxLeadMs); }

Timer& timer() {
  static Timer* instance = new Timer;
  return *instance;
}

// Tells the engine to move now, if the go of this arming is still waiting
// for the engine's move.
void fire(unsigned serial) {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  {
    std::lock_guard<std::mutex> lock(timer().mutex);
    if (timer().serial != serial) return;  // re-armed or cancelled meanwhile
  }
  if (!bestmoveSent) tellEngineToMoveNow();
}

void run() {
  Timer& t = timer();
  std::unique_lock<std::mutex> lock(t.mutex);
  for (;;) {
    if (!t.armed) {
      t.wake.wait(lock);
      continue;
    }
    if (SteadyClock::now() < t.due) {
      t.wake.wait_until(lock, t.due);
      continue;
    }
    t.armed = false;
    const unsigned serial = t.serial;
    // the translation lock comes first everywhere else
    lock.unlock();
    fire(serial);
    lock.lock();
  }
}

void startTimerOnce() {
  static std::once_flag started;
  std::call_once(started, [] { std::thread(run).detach(); });
}

}  // namespace

bool tellEngineToMoveNow() {
  std::lock_guard<std::recursive_mutex> guard(translationLock());
  // without an engine no move and no watchdog tick would ever come
  if (searchState != SearchOwnMove || !engineProcess.isRunning()) return false;
  sendToEngine("?");
  sendWatchdogPing();
  stopWatchdog = StopWatchdogTicks;
  return true;
}

void armMoveDeadline(int moveTimeMs) {
  startTimerOnce();
  Timer& t = timer();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    ++t.serial;
    t.armed = true;
    t.due =
        SteadyClock::now() + std::chrono::milliseconds(std::max(moveTimeMs - leadMs(moveTimeMs), MinDelayMs));
  }
  t.wake.notify_one();
}

void cancelMoveDeadline() {
  Timer& t = timer();
  std::lock_guard<std::mutex> lock(t.mutex);
  ++t.serial;
  t.armed = false;
}
