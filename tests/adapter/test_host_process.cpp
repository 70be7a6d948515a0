/*
 * Tests the life of an engine process and the text that passes through it. Starting covers
 * splitting the command line, finding the program and choosing its directory; then sendToEngine
 * writes to its input, a LineReaderThread collects its output and the log records what was sent.
 * Ending covers an engine that quits, one that has to be terminated or killed, and one that is
 * merely released, with a check that no zombie is left. Fixture programs play the engines and
 * answer words such as "pwd" or "args" with facts about their own process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/adapter_config.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "host_test_support.h"

namespace {

using namespace hosttest;
using Clock = std::chrono::steady_clock;

constexpr int ShortExitWaitMs = 300;

bool processGone(pid_t pid) {
  // A zombie still answers kill 0; only a reaped process is gone.
  for (int i = 0; i < 200; ++i) {
    // The error number matters: kill can also fail for a process that exists but may not be
    // signalled.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Cuts to whole milliseconds, so 300.9 ms reads as 300. The steady clock keeps changes of the
// system time out of the measurement.
long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each test runs in its own directory with the log open there, and talks to
// the program-wide engine process the way the adapter does.
class EngineProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    here = std::make_unique<CurrentDirectory>(dir.path);
    adapterConfig.reset();
    setLogging(true);
  }
  void TearDown() override {
    // Called even in tests that never started the reader, and before the engine's pipes are closed
    // beneath a read.
    reader.stop();
    if (engineProcess.isRunning()) {
      // A well-behaved engine leaves on this line; close ends it by force if it is still there
      // after the short wait.
      sendToEngine("quit");
      engineProcess.close(true, ShortExitWaitMs);
    }
    setLogging(false);
    here.reset();
  }
  // Call it after the spawn, since fromEngine belongs to the engine that is running now.
  bool startReader() {
    reader.setSource(engineProcess.fromEngine(),
                     [this](const std::string& line, std::intptr_t) { return lines.add(line); });
    return reader.start();
  }
  std::string log() const { return readFile(dir.file(DefaultLogFileName)); }

  TempDir dir;
  std::unique_ptr<CurrentDirectory> here;
  LineReaderThread reader;
  LineCollector lines;
};

TEST_F(EngineProcessTest, LinesGoBothWaysAndAreLoggedWithTheirTags) {
  ASSERT_GT(engineProcess.spawn(fixturePath("echo_engine")), 0);
  ASSERT_TRUE(engineProcess.isRunning());
  ASSERT_TRUE(startReader());

  sendToEngine("hello engine");
  sendToEngine("new\nforce\n");  // several commands, one write, one entry
  sendToEngine("");              // nothing at all
  // The fixture answers this on its error output, and the answer still reaches the reader, so both
  // outputs share one pipe.
  sendToEngine("stderr");
  ASSERT_TRUE(lines.waitForLine("on stderr"));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{"hello engine", "new", "force", "on stderr"}));

  // The two commands of one call form one entry, with their line ends turned into CR LF. The
  // echoes are missing because this handler only collects lines and logs nothing.
  EXPECT_EQ(maskLogTimes(log()),
            "@ S< hello engine\r\n"
            "@ S< new\r\nforce\r\n"
            "@ S< stderr\r\n");
}

TEST_F(EngineProcessTest, ReaderDropsCarriageReturnsAndKeepsEmptyLines) {
  ASSERT_GT(engineProcess.spawn(fixturePath("echo_engine")), 0);
  ASSERT_TRUE(startReader());
  sendToEngine("crlf");
  // Waits for a count rather than a text, as one of the three lines is empty.
  ASSERT_TRUE(lines.waitForCount(3));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(EngineProcessTest, GuiWritesGetALineEndAndTheGuiTag) {
  int gui[2];
  ASSERT_EQ(::pipe(gui), 0);
  // The GUI output is program-wide; it is put back before the pipe closes, so nothing later is
  // written to a closed descriptor.
  const int previous = guiOutput();
  setGuiOutput(gui[1]);
  sendToGui("uciok");
  // This text already ends its line and must not get a second line end.
  sendToGui("info depth 1\n");
  sendToGui("");
  setGuiOutput(previous);
  ::close(gui[1]);
  std::string written;
  char buffer[256];
  // The loop ends with the end of file, which comes because the write end has been closed.
  for (ssize_t n; (n = ::read(gui[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  ::close(gui[0]);
  EXPECT_EQ(written, "uciok\ninfo depth 1\n");
  EXPECT_EQ(maskLogTimes(log()), "@ C< uciok\r\n@ C< info depth 1\r\n");
}

TEST_F(EngineProcessTest, AFullNonBlockingGuiOutputGetsTheWholeLine) {
  int gui[2];
  ASSERT_EQ(::pipe(gui), 0);
  // Set on both ends: a write to the full pipe fails at once instead of waiting, and a read from
  // the empty one returns to the loop below.
  for (int fd : gui) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int previous = guiOutput();
  setGuiOutput(gui[1]);
  const std::string longLine(1 << 20, 'x');  // far more than the pipe holds
  // The send can't finish before this thread has read most of the line, so it needs a thread of
  // its own.
  auto sent = std::async(std::launch::async, [&] { sendToGui(longLine); });
  std::size_t received = 0;
  char buffer[65536];
  for (;;) {
    // once the write has returned, an empty pipe holds all it wrote
    const bool written = sent.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    // The read comes after the question whether the send is done. In the other order, text written
    // between the two could be missed.
    const ssize_t n = ::read(gui[0], buffer, sizeof buffer);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
      continue;
    }
    if (written) break;
    // Sleeps until there is something to read, but at most 10 ms, so that the end of the send is
    // noticed too.
    pollfd readable{gui[0], POLLIN, 0};
    ::poll(&readable, 1, 10);
  }
  setGuiOutput(previous);
  ::close(gui[0]);
  ::close(gui[1]);
  // One more than the line, for its line end.
  EXPECT_EQ(received, longLine.size() + 1);
}

TEST_F(EngineProcessTest, WithoutAnEngineLinesAreLoggedButNotWritten) {
  ASSERT_FALSE(engineProcess.isRunning());
  sendToEngine("quit");
  EXPECT_NE(log().find("S< quit\r\n"), std::string::npos);
}

TEST_F(EngineProcessTest, ProgramPathWithSpacesRunsInItsOwnDirectoryWithItsArguments) {
  const std::string spaced = dir.path + "/engine dir";
  std::filesystem::create_directory(spaced);
  std::filesystem::copy_file(fixturePath("echo_engine"), spaced + "/my engine");
  // The path is unquoted, and a cut at its first blank would give a name ending in "/engine". The
  // split has to go on until it has found the existing file.
  const std::string commandLine = spaced + "/my engine -x \"two words\"";

  EXPECT_EQ(resolveWorkingDirectory(commandLine), spaced + "/");
  const CommandLine split = splitCommandLine(commandLine);
  EXPECT_EQ(split.program, spaced + "/my engine");
  EXPECT_EQ(split.arguments, (std::vector<std::string>{"-x", "two words"}));

  ASSERT_GT(engineProcess.spawn(commandLine), 0);
  ASSERT_TRUE(startReader());
  sendToEngine("pwd");
  sendToEngine("args");
  ASSERT_TRUE(lines.waitForCount(2));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{spaced, "-x|two words"}));
}

TEST_F(EngineProcessTest, LinkedEngineRunsInTheLinksDirectory) {
  const std::string linked = dir.path + "/linked dir";
  std::filesystem::create_directory(linked);
  // The link and its target lie in different directories, so the answer shows which of the two was
  // used. An engine can thus find files placed beside its link.
  std::filesystem::create_symlink(fixturePath("echo_engine"), linked + "/engine");
  EXPECT_EQ(resolveWorkingDirectory(linked + "/./engine -v"), linked + "/");
  ASSERT_GT(engineProcess.spawn(linked + "/engine -v"), 0);
  ASSERT_TRUE(startReader());
  sendToEngine("pwd");
  ASSERT_TRUE(lines.waitForCount(1));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{linked}));
}

TEST_F(EngineProcessTest, ExeSuffixAndQuotedProgramAreAccepted) {
  const std::string spaced = dir.path + "/win style";
  std::filesystem::create_directory(spaced);
  std::filesystem::copy_file(fixturePath("echo_engine"), spaced + "/engine.exe");
  // configurations written elsewhere name the program without ".exe"
  EXPECT_EQ(resolveWorkingDirectory(spaced + "/engine xboard"), spaced + "/");
  // No file is called "engine" here, so the name with ".exe" added is taken instead.
  EXPECT_EQ(splitCommandLine(spaced + "/engine xboard").program, spaced + "/engine.exe");
  const CommandLine quoted = splitCommandLine("\"" + spaced + "/engine.exe\" a b");
  EXPECT_EQ(quoted.program, spaced + "/engine.exe");
  EXPECT_EQ(quoted.arguments, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(resolveWorkingDirectory("\"" + spaced + "/engine.exe\" a b"), spaced + "/");
}

TEST_F(EngineProcessTest, ProgramFoundOnPathStartsInTheAdapterDirectory) {
  const std::string bin = dir.path + "/bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(fixturePath("echo_engine"), bin + "/echo-engine-on-path");
  const char* oldPath = std::getenv("PATH");
  // Copied at once, because the pointer from getenv may no longer be valid after the setenv that
  // follows.
  const std::string savedPath = oldPath ? oldPath : "";
  ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

  // Empty means that the program names no directory of its own; the engine then starts in the
  // adapter's current one, as "pwd" confirms below.
  EXPECT_EQ(resolveWorkingDirectory("echo-engine-on-path arg"), "");
  const pid_t pid = engineProcess.spawn("echo-engine-on-path arg");
  ::setenv("PATH", savedPath.c_str(), 1);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(startReader());
  sendToEngine("pwd");
  sendToEngine("args");
  ASSERT_TRUE(lines.waitForCount(2));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{std::filesystem::current_path().string(), "arg"}));
}

TEST_F(EngineProcessTest, FailedStartsAnswerZero) {
  EXPECT_EQ(engineProcess.spawn("no-such-engine-anywhere --flag"), 0);
  EXPECT_EQ(engineProcess.spawn(""), 0);
  EXPECT_EQ(resolveWorkingDirectory("no-such-engine-anywhere --flag"), "");
  // a file that exists but cannot be run
  writeFile(dir.file("not-a-program"), "text");
  // The file is found but can't be executed, and the caller still learns of it from the result 0.
  EXPECT_EQ(engineProcess.spawn(dir.file("not-a-program")), 0);
  EXPECT_FALSE(engineProcess.isRunning());

  // over the length limit: refused and logged
  const std::string longLine = fixturePath("echo_engine") + " " + std::string(MaxCommandLineLength, 'x');
  EXPECT_EQ(engineProcess.spawn(longLine), 0);
  EXPECT_NE(log().find("S- Command line too long"), std::string::npos);
  // The path, one blank and the filler add up to exactly the limit, which is still accepted; the
  // line before it was longer by the path and the blank.
  const std::string atLimit = fixturePath("echo_engine") + " " +
                              std::string(MaxCommandLineLength - fixturePath("echo_engine").size() - 1, 'x');
  ASSERT_EQ(atLimit.size(), MaxCommandLineLength);
  EXPECT_GT(engineProcess.spawn(atLimit), 0);
}

TEST_F(EngineProcessTest, EngineThatExitsEndsTheReaderAndLeavesNoZombie) {
  const pid_t pid = engineProcess.spawn(fixturePath("exit_at_once"));
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(startReader());
  for (int i = 0; i < 500 && !reader.hasEnded(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(reader.hasEnded());

  // writing to it must neither kill the adapter nor be lost from the log
  sendToEngine("xboard");
  sendToEngine("protover 2");
  EXPECT_NE(log().find("S< protover 2"), std::string::npos);
  EXPECT_NE(log().find("S- Engine input closed"), std::string::npos);

  // Even without waiting, close has to collect the exit status of an engine that has already
  // ended.
  engineProcess.close(false);
  EXPECT_FALSE(engineProcess.isRunning());
  EXPECT_TRUE(processGone(pid));
}

TEST_F(EngineProcessTest, ReleasedEngineThatExitsLaterIsReaped) {
  const pid_t pid = engineProcess.spawn(fixturePath("echo_engine"));
  ASSERT_GT(pid, 0);
  // A copy of the descriptor lets the test write to the engine after engineProcess has let go of
  // it.
  const int toEngine = ::fcntl(engineProcess.toEngine(), F_DUPFD_CLOEXEC, 0);
  engineProcess.close(false);  // without waiting: the pipes stay open
  EXPECT_FALSE(engineProcess.isRunning());
  EXPECT_EQ(::write(toEngine, "quit\n", 5), 5);
  ::close(toEngine);
  EXPECT_TRUE(processGone(pid));
}

TEST_F(EngineProcessTest, CloseWaitsForAnEngineThatQuits) {
  const pid_t pid = engineProcess.spawn(fixturePath("echo_engine"));
  ASSERT_GT(pid, 0);
  sendToEngine("quit");
  const auto start = Clock::now();
  engineProcess.close(true);
  // Staying below the full wait shows that close returns when the engine exits, not when its time
  // is up.
  EXPECT_LT(msSince(start), EngineExitWaitMs);
  EXPECT_TRUE(processGone(pid));
}

TEST_F(EngineProcessTest, TerminateHardEndsAnEngineThatIgnoresQuit) {
  const pid_t pid = engineProcess.spawn(fixturePath("ignore_quit"));
  ASSERT_GT(pid, 0);
  sendToEngine("quit");
  const auto start = Clock::now();
  engineProcess.close(true, ShortExitWaitMs);
  EXPECT_GE(msSince(start), ShortExitWaitMs);  // it was given its time first
  EXPECT_TRUE(processGone(pid));
  EXPECT_EQ(engineProcess.fromEngine(), -1);
}

TEST_F(EngineProcessTest, TerminateHardKillsAnEngineThatIgnoresTerminate) {
  const pid_t pid = engineProcess.spawn(fixturePath("ignore_quit") + " --ignore-term");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(startReader());
  ASSERT_TRUE(lines.waitForLine("ready"));  // its handler is installed
  const auto start = Clock::now();
  engineProcess.close(true, ShortExitWaitMs);
  // Two waits in a row: first the time to leave by itself, then EngineTerminateWaitMs after the
  // terminate request, and only then the kill.
  EXPECT_GE(msSince(start), ShortExitWaitMs + EngineTerminateWaitMs);
  EXPECT_TRUE(processGone(pid));
}

// Ended and reaped, or ended and left for init to reap.
bool processEnded(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The state follows the program name, which stands in brackets and may contain brackets
    // itself, hence the search from the end. In "77 (sh) Z 1" the match is ") Z", a zombie. An
    // empty text means that the process entry has gone.
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(EngineProcessTest, TerminateHardEndsAnEngineStartedByAWrapperScript) {
  // the script waits for its engine, which ignores quit
  const std::string script = dir.file("wrapper.sh");
  // The shell starts the engine in the background and prints its process id, which is how the test
  // learns the id of a process it didn't start itself.
  writeFile(script, "#!/bin/sh\n\"" + fixturePath("ignore_quit") + "\" --no-read &\necho $!\nwait\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  ASSERT_GT(engineProcess.spawn(script), 0);
  ASSERT_TRUE(startReader());
  ASSERT_TRUE(lines.waitForCount(1));
  const pid_t engine = std::stoi(lines.snapshot()[0]);
  ASSERT_GT(engine, 0);
  sendToEngine("quit");
  // Ending only the shell would leave its engine running, so close has to reach the script's child
  // as well.
  engineProcess.close(true, ShortExitWaitMs);
  // The engine is a child of the shell, not of this process, so its reaping is up to others and a
  // zombie counts as ended.
  EXPECT_TRUE(processEnded(engine));
  ::kill(engine, SIGKILL);
}

TEST_F(EngineProcessTest, StuckEngineLosesTheWriteInsteadOfBlockingTheWriter) {
  ASSERT_GT(engineProcess.spawn(fixturePath("ignore_quit") + " --no-read"), 0);
  // Must be set before the write: the fixture never reads, so the pipe fills up and only this
  // timeout lets writeAll return.
  engineProcess.setWriteTimeout(ShortExitWaitMs);
  const std::string flood(1 << 20, 'x');  // far more than a pipe holds
  const auto start = Clock::now();
  EXPECT_FALSE(engineProcess.writeAll(flood));
  EXPECT_LT(msSince(start), 5000);
  EXPECT_TRUE(contains(log(), "S- Engine takes no input, write dropped"));
  engineProcess.close(true, 0);
  // The timeout belongs to the program-wide engine process and would shorten the writes of later
  // tests.
  engineProcess.setWriteTimeout(EngineWriteTimeoutMs);
}

TEST_F(EngineProcessTest, EngineWithoutTerminateHardIsLeftRunning) {
  const pid_t pid = engineProcess.spawn(fixturePath("ignore_quit"));
  ASSERT_GT(pid, 0);
  sendToEngine("quit");
  engineProcess.close(false);
  // Signal 0 sends nothing and only asks whether the process exists.
  EXPECT_EQ(::kill(pid, 0), 0);  // still there, merely released
  ::kill(pid, SIGKILL);
  EXPECT_TRUE(processGone(pid));  // and reaped once it ends
}

}  // namespace
