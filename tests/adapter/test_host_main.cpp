/*
 * Checks the adapter's waiting and threads from two sides. The first tests call host functions
 * inside the test process: the main wait, the tick handler, the ticker and the line reader, fed by
 * pipes or by fixture engines. The last ones run the whole program as a child, speak UCI to it and
 * check how it ends and what its log holds. The in-process part works on program-wide objects such
 * as adapterConfig, engineProcess and engineReader, so the fixture has to set them up before a
 * test and put them back after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/adapter_config.h"
#include "host/adapter_hooks.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/main_events.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "host_test_support.h"
#include "uci_session.h"

namespace {

using namespace hosttest;
using Clock = std::chrono::steady_clock;

// Serves as time limit, as ticker period and as unit for the longer pauses below, so changing it
// shifts all of these together.
constexpr int ShortWaitMs = 50;
constexpr int ShortExitWaitMs = 300;

// What the main routine watches before and after the engine's start.
bool guiReaderEnded() { return watchedReaderEnded(false); }
// With true the engine's reader counts as well, which is how a wait can notice that the engine has
// gone.
bool eitherReaderEnded() { return watchedReaderEnded(true); }

TEST(MainWait, WakesOnTheStartEventOnceAndOnAFailedWait) {
  createStartEvent();
  EXPECT_EQ(waitForMainEvent(ShortWaitMs, true, guiReaderEnded), MainWake::Timeout);
  // This signal stays pending through the unwatched wait that follows, so the third wait can
  // consume it and the fourth finds nothing left.
  EXPECT_TRUE(signalStartEvent());
  EXPECT_EQ(waitForMainEvent(ShortWaitMs, false, guiReaderEnded), MainWake::Timeout);  // not watched
  EXPECT_EQ(waitForMainEvent(ShortWaitMs, true, guiReaderEnded), MainWake::StartEvent);
  EXPECT_EQ(waitForMainEvent(ShortWaitMs, true, guiReaderEnded), MainWake::Timeout);  // auto-reset
  closeStartEvent();
  EXPECT_FALSE(startEventExists());
  EXPECT_FALSE(signalStartEvent());

  // The sleep normally lets the main thread enter its wait first, so that the failure has to wake
  // a blocked waiter. The 5000 ms limit is reached only if that wake is lost.
  std::thread failer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ShortWaitMs));
    failMainWait();
  });
  EXPECT_EQ(waitForMainEvent(5000, false, eitherReaderEnded), MainWake::Failed);
  failer.join();
}

// The engine reader runs on the engine's output the way the engine start sets it up.
class HostThreadsTest : public ::testing::Test {
 protected:
  // The directory changes before logging starts, because the log is opened under its default name
  // in the current directory and has to land in this test's own one.
  void SetUp() override {
    here = std::make_unique<CurrentDirectory>(dir.path);
    savedHooks = adapterHooks();
    adapterConfig.reset();
    setLogging(true);
  }
  void TearDown() override {
    // The reader goes first: it reads from the engine's output, which must not be closed while a
    // read is still using it.
    engineReader.stop();
    if (engineProcess.isRunning()) {
      sendToEngine("quit");
      engineProcess.close(true, ShortExitWaitMs);
    }
    // Both counters are program-wide and would make the ticks of a later test poll or count down.
    statusPollMode = 0;
    stopWatchdog = 0;
    // Tests install lambdas that refer to their own locals, so the saved hooks must return before
    // another tick can run.
    adapterHooks() = savedHooks;
    setLogging(false);
    here.reset();
  }
  // A failed ASSERT leaves only this helper; the calling test still continues with its next line.
  void startEngine(const std::string& name) {
    ASSERT_GT(engineProcess.spawn(fixturePath(name)), 0);
    // The source can be set only after the spawn, which creates the pipe. The handler's result
    // tells the reader whether to go on.
    engineReader.setSource(engineProcess.fromEngine(),
                           [this](const std::string& line, std::intptr_t) { return lines.add(line); });
    ASSERT_TRUE(engineReader.start());
  }

  // Declared first and therefore destroyed last, after the members that depend on the directory.
  TempDir dir;
  std::unique_ptr<CurrentDirectory> here;
  AdapterHooks savedHooks;
  LineCollector lines;
};

TEST_F(HostThreadsTest, MainWaitEndsWhenTheEngineExits) {
  startEngine("exit_at_once");
  // The exit closes the engine's output, the reader meets the end of file, and its end is what
  // wakes this wait. Nothing else would before the 5000 ms are over.
  EXPECT_EQ(waitForMainEvent(5000, false, eitherReaderEnded), MainWake::ThreadEnded);
}

TEST_F(HostThreadsTest, TickPollsTheEngineWhileAnalysing) {
  startEngine("echo_engine");
  statusPollMode = 1;
  runTickHandler();
  statusPollMode = 2;
  runTickHandler();
  // The echo of this line marks the point where all earlier output has arrived. Two ticks ran, one
  // in each mode, yet only a single "." comes back before it, so one of the two modes sends no
  // poll.
  sendToEngine("end");
  ASSERT_TRUE(lines.waitForLine("end"));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{".", "end"}));
}

TEST_F(HostThreadsTest, StopWatchdogAnswersTheGuiAtItsLastTick) {
  int overruled = 0;
  adapterHooks().overruleStalledSearch = [&] { ++overruled; };
  // The count goes 4, 3, 2, 1 over three silent ticks; the fourth tick calls the hook and leaves
  // 0, and at 0 a tick does nothing.
  stopWatchdog = 4;
  for (int tick = 0; tick < 3; ++tick) runTickHandler();
  EXPECT_EQ(overruled, 0);
  EXPECT_EQ(stopWatchdog, 1);
  runTickHandler();
  EXPECT_EQ(overruled, 1);
  EXPECT_EQ(stopWatchdog, 0);
  runTickHandler();  // disarmed
  EXPECT_EQ(overruled, 1);

  // the engine's move cleared the count while the hook ran: it stays clear
  adapterHooks().overruleStalledSearch = [&] {
    ++overruled;
    stopWatchdog = 0;
  };
  // One tick before the end. The hook sets 0 itself, so a tick that still counted down afterwards
  // would leave -1; the second tick must find 0 and stay quiet.
  stopWatchdog = 1;
  runTickHandler();
  runTickHandler();
  EXPECT_EQ(overruled, 2);
  EXPECT_EQ(stopWatchdog, 0);
}

TEST_F(HostThreadsTest, TickerCallsItsHandlerEachPeriodUntilStopped) {
  TickerThread clock;
  // Written by the ticker's thread and read by this one, hence atomic.
  std::atomic<int> ticks{0};
  clock.setHandler([&] { ++ticks; });
  ASSERT_TRUE(clock.start(ShortWaitMs));
  EXPECT_TRUE(clock.start(ShortWaitMs));  // one thread only
  while (ticks < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  clock.stop();
  EXPECT_FALSE(clock.exists());
  // A stop that took too long abandons the thread, which may still finish
  // the tick it was in; a ticker that went on would tick about ten times.
  const int stopped = ticks;
  std::this_thread::sleep_for(std::chrono::milliseconds(10 * ShortWaitMs));
  EXPECT_LE(ticks, stopped + 1);

  // stop wakes the ticker instead of waiting out its period. The pause
  // lets the new thread reach its wait; the bound holds either way, it
  // only tells a stop that does not wake a waiting ticker.
  constexpr int LongPeriodMs = 6000;
  ASSERT_TRUE(clock.start(LongPeriodMs));
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * ShortWaitMs));
  const auto start = Clock::now();
  clock.stop();
  // After the pause of 100 ms about 5900 ms of the period are left. A stop that waited them out
  // would miss the limit of 3000 ms by far.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(LongPeriodMs / 2));
  EXPECT_FALSE(clock.exists());
}

TEST_F(HostThreadsTest, ReaderStopsWhileBlockedAndWhenItsHandlerSaysSo) {
  int gui[2];
  ASSERT_EQ(::pipe(gui), 0);
  LineReaderThread reader;
  // Returning false for "last" ends the reader, so "never" stays unhandled although it arrives in
  // the same write.
  reader.setSource(gui[0], [this](const std::string& line, std::intptr_t) {
    lines.add(line);
    return line != "last";
  });
  ASSERT_TRUE(reader.start());
  ASSERT_EQ(::write(gui[1], "one\r\n", 5), 5);
  ASSERT_TRUE(lines.waitForLine("one"));
  const auto start = Clock::now();
  // The write end is still open, so no end of file can help here; stop itself has to interrupt the
  // read.
  reader.stop();  // blocked in its read: woken, not abandoned
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(ReaderStopTimeoutMs));
  EXPECT_FALSE(reader.exists());

  // A stopped reader can be started again and keeps its source and handler.
  ASSERT_TRUE(reader.start());
  ASSERT_EQ(::write(gui[1], "last\nnever\n", 11), 11);
  // Polls for at most about 5 seconds (500 times 10 ms), so a reader that hangs fails the check
  // below instead of blocking the test.
  for (int i = 0; i < 500 && !reader.hasEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reader.hasEnded());
  reader.stop();
  ::close(gui[0]);
  ::close(gui[1]);
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{"one", "last"}));
}

TEST_F(HostThreadsTest, UnterminatedLastLineIsNeverHandled) {
  int gui[2];
  ASSERT_EQ(::pipe(gui), 0);
  LineReaderThread reader;
  reader.setSource(gui[0], [this](const std::string& line, std::intptr_t) { return lines.add(line); });
  ASSERT_TRUE(reader.start());
  // Closing the write end after these bytes gives the reader an end of file with "partial" still
  // waiting for its line end.
  ASSERT_EQ(::write(gui[1], "whole\npartial", 13), 13);
  ::close(gui[1]);
  for (int i = 0; i < 500 && !reader.hasEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reader.hasEnded());
  reader.stop();
  ::close(gui[0]);
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{"whole"}));
}

TEST_F(HostThreadsTest, PersistentReadFailureEndsTheReader) {
  // reads of a directory fail every time
  const int broken = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(broken, 0);
  LineReaderThread reader;
  reader.setSource(broken, [this](const std::string& line, std::intptr_t) { return lines.add(line); });
  ASSERT_TRUE(reader.start());
  // The read reports an error here, not an end of file, so a reader that retried forever would use
  // up this whole loop.
  for (int i = 0; i < 500 && !reader.hasEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reader.hasEnded());
  reader.stop();
  ::close(broken);
  EXPECT_TRUE(lines.snapshot().empty());
}

TEST_F(HostThreadsTest, OverlongLinesAreCutAndFailingHandlersDoNotEndTheReader) {
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  LineReaderThread reader;
  reader.setSource(input[0], [this](const std::string& line, std::intptr_t) {
    // This line comes first, so the lines recorded after it prove that the reader outlived the
    // exception.
    if (line == "throw") throw std::runtime_error("bad line");
    // Long lines are recorded by their length only, which shows where the cut was made and keeps a
    // failure message readable.
    return lines.add(line.size() > 10 ? std::to_string(line.size()) : line);
  });
  ASSERT_TRUE(reader.start());
  // Writes from a thread of its own, because a write to a full pipe blocks until the reader has
  // made room. The loop continues after partial writes.
  std::thread writer([&] {
    const std::string huge(MaxLineBytes + 1000, 'y');
    const std::string all = "throw\n" + huge + "\nafter\n";
    for (std::size_t done = 0; done < all.size();) {
      const ssize_t n = ::write(input[1], all.data() + done, all.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  });
  writer.join();
  EXPECT_TRUE(lines.waitForLine("after"));
  reader.stop();
  ::close(input[0]);
  ::close(input[1]);
  // A single entry for the huge line: the 1000 bytes past the limit are dropped, not delivered as
  // a further line.
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{std::to_string(MaxLineBytes), "after"}));
  EXPECT_TRUE(contains(readFile(dir.file(DefaultLogFileName)), "Line not handled (bad line): throw"));
}

// The whole program, run as a child process by the UCI test driver.
TEST(AdapterProgram, LogfileInTheConfigurationKeepsTheRunFromItsBanner) {
  session::UciSession parlex;
  // Written before the start, so the log check below can tell appending from overwriting.
  parlex.dir.write("Parlex.log", "an earlier run\r\n");
  parlex.start("[OPTIONS]\nLogfile=true\nInitString=new   post\n");
  parlex.send("uci");
  const std::vector<std::string> answer = parlex.collectUntil("uciok");
  // The three blanks inside the configured InitString come back as one.
  EXPECT_TRUE(session::contains(answer, "option name InitString type string default new post"));
  parlex.send("quit");
  ASSERT_TRUE(parlex.waitForExit(5000));
  const std::string log = maskLogTimes(readFile(parlex.dir.file("Parlex.log")));
  // Searching backwards from position 0 can match only at the start, so this is a prefix check:
  // old entry, banner, then the first command.
  EXPECT_EQ(log.rfind("an earlier run\r\n@ ** Adapter: Parlex 1.1\r\n@ C> uci\r\n@ C< id name parlex\r\n", 0),
            0u)
      << log;
  EXPECT_TRUE(contains(log, "@ C< uciok\r\n@ C> quit\r\n")) << log;
}

TEST(AdapterProgram, LogfileFromTheGuiLosesTheEarlierEntries) {
  session::UciSession parlex;
  parlex.start("[OPTIONS]\nLogfile=false\n");
  parlex.send("uci");
  parlex.collectUntil("uciok");
  parlex.send("setoption name Logfile value true");
  // This entry is written after logging was switched on, so it must be in the file, while the
  // banner and "uci" came too early for it.
  parlex.send("isready");  // no engine: the adapter ends
  EXPECT_TRUE(parlex.waitForExit(5000));
  const std::string log = parlex.dir.read("Parlex.log");
  EXPECT_EQ(log.find("Parlex 1.1"), std::string::npos) << log;
  EXPECT_EQ(log.find("C> uci\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("C> isready\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("C< Error starting engine.\r\n"), std::string::npos) << log;
}

TEST(AdapterProgram, EndsAtOnceOnQuitWithoutEngineAndAtTheEndOfInput) {
  {
    session::UciSession parlex;
    parlex.start("");
    parlex.send("quit");
    EXPECT_TRUE(parlex.waitForExit(2000));
  }
  // all input at once, then its end
  session::ScratchDirectory dir;
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  // The child must close its copy of the write end too; while one is open, its own input would
  // never reach an end of file.
  if (pid == 0) {
    ::dup2(input[0], 0);
    ::close(input[0]);
    ::close(input[1]);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 1);
    // 127 marks a failed setup and can't be confused with the exit status 0 expected below.
    if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
    ::execl(session::parlexPath().c_str(), "parlex", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ASSERT_EQ(::write(input[1], "uci\n", 4), 4);
  ::close(input[1]);
  int status = -1;
  bool ended = false;
  // Polls for about 2 seconds without blocking, so a child that doesn't end can still be killed
  // and reaped before the test fails.
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(AdapterProgram, EndsByItselfWhenTheEngineExits) {
  session::UciSession parlex;
  parlex.start("[OPTIONS]\nProgram=" + fixturePath("exit_at_once") + "\nInitTime=0\nLogfile=true\n");
  parlex.send("isready");
  // The result is deliberately unused: the engine exits at once, and the point is that the adapter
  // then ends without a "quit".
  parlex.waitFor([](const std::string& line) { return line == "readyok"; });
  EXPECT_TRUE(parlex.waitForExit(5000));
  const std::string log = parlex.dir.read("Parlex.log");
  EXPECT_NE(log.find("S- Starting server: " + fixturePath("exit_at_once")), std::string::npos) << log;
}

}  // namespace
