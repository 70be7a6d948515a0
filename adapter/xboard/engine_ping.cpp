/*
 * Numbers outgoing pings, keeps the highest pong seen, and lets one thread sleep until another
 * reports the pong it needs. The three counters share pingLock. As a single highest number is
 * kept, one pong also settles every ping before it.
 */
#include "xboard/engine_ping.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "host/engine_process.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "xboard/features.h"

namespace {

// While waiting the engine reader's end is looked at this often: a reader
// that ends tells nobody.
constexpr int EngineEndPollMs = 100;

std::mutex pingLock;
std::condition_variable pongArrived;
int lastPingSent = 0;
int lastPongReceived = 0;
int watchdogPing = 0;

}  // namespace

int reservePing() {
  if (!engineProcess.isRunning() || !engineAnswersPing) return 0;
  std::lock_guard<std::mutex> guard(pingLock);
  // Raised before use, so the first number is 1 and 0 stays free to mean that no ping was sent.
  return ++lastPingSent;
}

void sendReservedPing(int number) {
  if (number != 0) sendToEngine("ping " + std::to_string(number));
}

int sendPing() {
  const int number = reservePing();
  sendReservedPing(number);
  return number;
}

void notePong(int number) {
  std::lock_guard<std::mutex> guard(pingLock);
  // only an answer to a ping sent counts; pongs come in the order of the pings
  if (number > lastPongReceived && number <= lastPingSent) lastPongReceived = number;
  pongArrived.notify_all();
}

bool pongReceived(int number) {
  std::lock_guard<std::mutex> guard(pingLock);
  // Without the test for 0, an unsent ping would count as answered.
  return number > 0 && lastPongReceived >= number;
}

bool awaitPong(int number, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(pingLock);
  // Here 0 passes at once, so an engine without ping costs no wait.
  while (lastPongReceived < number) {
    if (!engineReader.exists() || engineReader.hasEnded()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The wait gives up pingLock, without which notePong could not record the pong.
    pongArrived.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(EngineEndPollMs)));
  }
  return true;
}

void sendWatchdogPing() {
  // Must come before the guard: reservePing takes pingLock itself, and std::mutex is not
  // recursive.
  const int number = sendPing();
  std::lock_guard<std::mutex> guard(pingLock);
  watchdogPing = number;
}

bool watchdogPingAnswered() {
  std::lock_guard<std::mutex> guard(pingLock);
  return watchdogPing > 0 && lastPongReceived >= watchdogPing;
}

void resetPings() {
  std::lock_guard<std::mutex> guard(pingLock);
  lastPingSent = lastPongReceived = watchdogPing = 0;
}
