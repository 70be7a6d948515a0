#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "input_queue.h"

namespace {

void feed(InputQueue& queue, const std::string& bytes) {
  for (char c : bytes) ASSERT_TRUE(storeInputByte(queue, c));
}

std::vector<std::string> drain(InputQueue& queue) {
  std::vector<std::string> lines;
  char line[InputRingSize];
  while (takeInputLine(queue, line)) lines.emplace_back(line);
  return lines;
}

TEST(InputRing, DeliversWholeLinesInArrivalOrder) {
  InputQueue queue;
  feed(queue, "time 3000\notim 2900\ne2e4\npartial");
  EXPECT_EQ(queue.pendingLines.load(), 3);
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"time 3000", "otim 2900", "e2e4"}));
  feed(queue, " line\r\n");
  // Carriage returns stay; the interpreter splits at white space.
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"partial line\r"}));
}

TEST(InputRing, LineWrappingTheEndOfTheRingStaysOneLine) {
  InputQueue queue;
  std::string filler(500, 'x');
  feed(queue, filler + "\n");
  ASSERT_EQ(drain(queue).size(), 1u);
  feed(queue, "usermove e2e4 and some more words\n");
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"usermove e2e4 and some more words"}));
}

TEST(InputRing, OverlongLineIsCutNotSplit) {
  InputQueue queue;
  std::string longLine(InputLineMax + 300, 'a');
  feed(queue, longLine + "\n");
  EXPECT_EQ(drain(queue), (std::vector<std::string>{std::string(InputLineMax, 'a')}));
  feed(queue, "ping 7\n");
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"ping 7"}));
}

TEST(InputRing, NulBytesDoNotSplitALine) {
  InputQueue queue;
  feed(queue, std::string("new\0game\n", 9) + "go\n");
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"newgame", "go"}));
}

TEST(InputRing, EndOfInputDeliversTheLastUnterminatedLine) {
  InputQueue queue;
  feed(queue, "force\nquit");
  finishPartialLine(queue);
  finishPartialLine(queue);  // nothing more to end
  EXPECT_EQ(drain(queue), (std::vector<std::string>{"force", "quit"}));
}

// A writer far ahead of the reader waits for room instead of overwriting
// lines that were not taken yet.
TEST(InputRing, BurstLargerThanTheRingLosesNothing) {
  InputQueue queue;
  std::vector<std::string> sent;
  for (int i = 0; i < 400; ++i) sent.push_back("line number " + std::to_string(i) + std::string(i % 37, '.'));
  std::thread writer([&] {
    for (const std::string& line : sent)
      for (char c : line + "\n") storeInputByte(queue, c);
  });
  std::vector<std::string> received;
  char line[InputRingSize];
  while (received.size() < sent.size()) {
    if (takeInputLine(queue, line)) received.emplace_back(line);
    else std::this_thread::yield();
  }
  writer.join();
  EXPECT_EQ(received, sent);
}

TEST(InputRing, ClosingReleasesAWaitingWriter) {
  InputQueue queue;
  feed(queue, std::string(InputLineMax, 'z') + "\n");  // the ring is now full
  bool stored = true;
  std::thread writer([&] { stored = storeInputByte(queue, 'q'); });
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.pendingLines.store(InputQueueClosed);
  }
  queue.spaceFreed.notify_all();
  writer.join();
  EXPECT_FALSE(stored);
}

// The lines of one read (a GUI's burst: time, otim and a move) become
// pending together: the main thread, which wakes at once, must not take
// the first of them and start a search before the others are there.
TEST(InputRing, LinesOfOneReadBecomePendingTogether) {
  constexpr int Rounds = 500;
  const std::string burst = "time 3000\notim 2900\ne2e4\n";
  for (int round = 0; round < Rounds; ++round) {
    InputQueue queue;
    std::atomic<bool> done{false};
    std::thread writer([&] {
      storeInputBytes(queue, burst.data(), static_cast<int>(burst.size()));
      done = true;
    });
    int seen = 0;
    bool partial = false;
    while (!done || seen != 3) {
      seen = queue.pendingLines.load();
      partial |= seen == 1 || seen == 2;
    }
    writer.join();
    ASSERT_FALSE(partial) << "round " << round;
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"time 3000", "otim 2900", "e2e4"}));
  }
}

// The idle engine waits for input with a time-out; a line (or the end of
// input) must end the wait at once, not the time-out. The time-out here
// is far longer than any test may take, so a waiter that only wakes on it
// fails the test.
TEST(InputRing, WaitEndsWhenALineArrivesNotAtItsTimeOut) {
  constexpr int LongWaitMs = 60000;
  constexpr auto Immediately = std::chrono::seconds(20);
  struct Case {
    const char* name;
    std::function<void(InputQueue&)> before;  // done before the wait
    std::function<void(InputQueue&)> during;  // done by another thread while waiting
  };
  const Case cases[] = {
      {"a line already pending", [](InputQueue& q) { feed(q, "ping 1\n"); }, nullptr},
      {"a line arriving", nullptr, [](InputQueue& q) { feed(q, "ping 2\n"); }},
      {"a line completed", [](InputQueue& q) { feed(q, "usermove e2"); },
       [](InputQueue& q) { feed(q, "e4\n"); }},
      {"the end of input", nullptr, [](InputQueue& q) { markEndOfInput(q); }},
      {"the end of input after a partial line", [](InputQueue& q) { feed(q, "quit"); },
       [](InputQueue& q) { markEndOfInput(q); }},
  };
  for (const Case& c : cases) {
    InputQueue queue;
    if (c.before) c.before(queue);
    const auto start = std::chrono::steady_clock::now();
    std::thread other;
    if (c.during) other = std::thread([&] { c.during(queue); });
    awaitInputLine(queue, LongWaitMs);
    const auto waited = std::chrono::steady_clock::now() - start;
    if (other.joinable()) other.join();
    EXPECT_LT(waited, Immediately) << c.name;
  }
}

}  // namespace
