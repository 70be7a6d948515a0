#pragma once
// The engine child process on two pipes. The adapter's pipe ends are
// close-on-exec; the child gets the read end of one as standard input and
// the write end of the other as standard output and standard error. It is
// started with fork/exec (nothing passes through a shell) in a new process
// group, in the working directory given by resolveWorkingDirectory.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

inline constexpr std::size_t MaxCommandLineLength = 259;
inline constexpr int EngineExitWaitMs = 5000;       // close(true): wait before terminating
inline constexpr int EngineTerminateWaitMs = 1000;  // after SIGTERM, before SIGKILL
inline constexpr int ProcessPollIntervalMs = 10;
// An engine that has closed its output is ending: the adapter waits this
// long to reap it before it exits itself.
inline constexpr int EngineReapWaitMs = 1000;
// An engine that takes no input for this long loses the rest of the write,
// so that a stuck engine cannot block every writer for ever.
inline constexpr int EngineWriteTimeoutMs = 10000;

// The program and its arguments as found in a command line: words are
// dropped from the end until the remaining words name an existing executable
// file (also with ".exe" appended); the rest, with double quotes grouping
// words, are the arguments. When no prefix names a file the first word is
// the program, looked up on PATH.
struct CommandLine {
  std::string program;                 // path given to exec
  std::vector<std::string> arguments;  // without the program
  bool found = false;                  // program names an existing executable
};
CommandLine splitCommandLine(const std::string& commandLine);

// The directory (ending in "/") of the program the command line names, or
// an empty text when no prefix of it names an existing file.
std::string resolveWorkingDirectory(const std::string& commandLine);

class EngineProcess {
 public:
  EngineProcess();
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Starts the child; answers its process id, 0 on failure.
  pid_t spawn(const std::string& commandLine);
  // With waitForExit: wait up to exitWaitMs for the child, then terminate
  // it and its process group (SIGTERM, then SIGKILL), and close both pipes. In every case the
  // process is released; a child still running is reaped when it ends, so
  // none is left as a zombie.
  void close(bool waitForExit, int exitWaitMs = EngineExitWaitMs);
  // Waits up to timeoutMs for the child the last close released still
  // running, reaping it; true when it is gone.
  bool reapReleased(int timeoutMs);
  void setPriorityClass(int value);
  void setThreadPriority(int value);
  bool isRunning() const { return pid > 0; }

  // The adapter's read end of the engine's output (the engine reader keeps
  // its own duplicate), -1 when none.
  int fromEngine() const;
  int toEngine() const;
  pid_t processId() const { return pid; }
  int priorityClass() const { return enginePriorityClass; }
  int threadPriority() const { return engineThreadPriority; }

  // Writes all bytes to the engine; false (and nothing more) when no engine
  // pipe exists, the engine has closed it, or it took no input for
  // EngineWriteTimeoutMs. After such a time-out later writes wait no more
  // until the engine takes input again.
  bool writeAll(const std::string& bytes);
  void setWriteTimeout(int ms) { writeTimeoutMs = ms; }

 private:
  void applyPriority();

  std::atomic<pid_t> pid{0};
  std::atomic<pid_t> releasedChild{0};  // released by close(false), maybe not yet reaped
  mutable std::mutex pipeLock;          // guards the pipe ends against a concurrent close
  int fromEngineFd = -1;
  int toEngineFd = -1;
  std::atomic<int> enginePriorityClass;
  std::atomic<int> engineThreadPriority;
  bool reportedBrokenPipe = false;
  bool inputStalled = false;
  int writeTimeoutMs = EngineWriteTimeoutMs;
};

// The adapter's one engine.
extern EngineProcess engineProcess;
