/*
 * Lets threads wake a waiting one through a single mutex and condition variable, with flags that
 * record what happened. The flags stay set until a wait consumes them, so a signal or failure that
 * comes before the wait begins is not lost. The start event must be created before it can be
 * signalled, and closing it drops an unconsumed signal.
 */
#include "host/main_events.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex eventLock;
std::condition_variable eventChanged;
bool startEventCreated = false;
bool startEventSignalled = false;
bool mainWaitFailed = false;

}  // namespace

void createStartEvent() {
  std::lock_guard<std::mutex> guard(eventLock);
  startEventCreated = true;
  startEventSignalled = false;
}

bool signalStartEvent() {
  std::lock_guard<std::mutex> guard(eventLock);
  if (!startEventCreated) return false;
  startEventSignalled = true;
  eventChanged.notify_all();
  return true;
}

bool startEventExists() {
  std::lock_guard<std::mutex> guard(eventLock);
  return startEventCreated;
}

void closeStartEvent() {
  std::lock_guard<std::mutex> guard(eventLock);
  startEventCreated = false;
  startEventSignalled = false;
}

void failMainWait() {
  std::lock_guard<std::mutex> guard(eventLock);
  mainWaitFailed = true;
  eventChanged.notify_all();
}

void notifyThreadEnded() {
  std::lock_guard<std::mutex> guard(eventLock);
  eventChanged.notify_all();
}

MainWake waitForMainEvent(int timeoutMs, bool watchStartEvent, const ThreadEndTest& threadEnded) {
  std::unique_lock<std::mutex> guard(eventLock);
  MainWake wake = MainWake::Timeout;
  // With several causes pending, the order decides: failure, start event, ended thread.
  auto ready = [&] {
    if (mainWaitFailed) {
      wake = MainWake::Failed;
      return true;
    }
    if (watchStartEvent && startEventCreated && startEventSignalled) {
      startEventSignalled = false;  // auto-reset
      wake = MainWake::StartEvent;
      return true;
    }
    // Runs with eventLock held, so the test must not call functions here that take it.
    if (threadEnded()) {
      wake = MainWake::ThreadEnded;
      return true;
    }
    return false;
  };
  if (!eventChanged.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) return MainWake::Timeout;
  if (wake == MainWake::Failed) mainWaitFailed = false;
  return wake;
}
