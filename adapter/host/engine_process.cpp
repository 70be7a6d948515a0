#include "host/engine_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>

#include "host/log_file.h"
#include "host/priority.h"
#include "host/text_helpers.h"

EngineProcess engineProcess;

namespace {

constexpr const char* ExeSuffix = ".exe";

bool isExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& path) {
  return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ExeSuffix) == 0;
}

std::string currentDirectory() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The full path of a candidate, or empty when it would exceed the limit.
std::string fullPathOf(const std::string& candidate) {
  if (candidate.empty()) return {};
  std::string full = candidate[0] == '/' ? candidate : currentDirectory() + "/" + candidate;
  return full.size() > MaxCommandLineLength ? std::string() : full;
}

// The existing executable a candidate names, as given or with ".exe" appended.
std::string existingProgram(const std::string& candidate) {
  const std::string full = fullPathOf(candidate);
  if (full.empty()) return {};
  if (isExecutableFile(full)) return full;
  if (endsWithExe(full)) return {};
  const std::string withExe = full + ExeSuffix;
  if (withExe.size() > MaxCommandLineLength) return {};
  return isExecutableFile(withExe) ? withExe : std::string();
}

// Words with double quotes grouping; the quotes are removed.
std::vector<std::string> splitArguments(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && static_cast<unsigned char>(c) <= ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Index of the last character at or below a space, or npos.
std::size_t lastBlank(const std::string& text) {
  for (std::size_t i = text.size(); i-- > 0;)
    if (static_cast<unsigned char>(text[i]) <= ' ') return i;
  return std::string::npos;
}

struct ProgramPrefix {
  std::string path;  // existing program, empty when none
  std::string rest;  // text after the program
};

ProgramPrefix findProgramPrefix(const std::string& commandLine) {
  const std::string line = trimText(commandLine);
  if (!line.empty() && line[0] == '"') {
    // A quoted program path ends at its closing quote.
    const std::size_t close = line.find('"', 1);
    const std::string quoted = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    const std::string rest = close == std::string::npos ? std::string() : line.substr(close + 1);
    return {existingProgram(quoted), rest};
  }
  std::string candidate = line;
  while (!candidate.empty()) {
    const std::string found = existingProgram(candidate);
    if (!found.empty()) return {found, line.substr(candidate.size())};
    const std::size_t cut = lastBlank(candidate);
    if (cut == std::string::npos) break;
    candidate = trimText(candidate.substr(0, cut));
  }
  return {};
}

std::string searchPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate =
        (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Polls for the child's end for up to timeoutMs; true when it was reaped.
bool waitForChild(pid_t child, int timeoutMs) {
  for (int waited = 0;; waited += ProcessPollIntervalMs) {
    const pid_t done = ::waitpid(child, nullptr, WNOHANG);
    if (done == child || (done < 0 && errno == ECHILD)) return true;
    if (waited >= timeoutMs) return false;
    sleepMs(ProcessPollIntervalMs);
  }
}

// Polls for the child's end for up to timeoutMs without reaping it, so that
// its id, and with it the id of its process group, stays taken.
bool childHasEnded(pid_t child, int timeoutMs) {
  for (int waited = 0;; waited += ProcessPollIntervalMs) {
    siginfo_t info{};
    const int result = ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((result == 0 && info.si_pid == child) || (result < 0 && errno == ECHILD)) return true;
    if (waited >= timeoutMs) return false;
    sleepMs(ProcessPollIntervalMs);
  }
}

// The child leads its own process group (setsid), which holds whatever it
// started. Only while the child is unreaped, as here, do the ids name it.
void signalEngine(pid_t child, int signal) {
  ::kill(-child, signal);
  ::kill(child, signal);
}

void closeDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

CommandLine splitCommandLine(const std::string& commandLine) {
  CommandLine result;
  const ProgramPrefix prefix = findProgramPrefix(commandLine);
  if (!prefix.path.empty()) {
    result.program = prefix.path;
    result.arguments = splitArguments(prefix.rest);
    result.found = true;
    return result;
  }
  std::vector<std::string> words = splitArguments(commandLine);
  if (words.empty()) return result;
  result.program = searchPath(words[0]);
  result.found = !result.program.empty();
  if (!result.found) result.program = words[0];
  result.arguments.assign(words.begin() + 1, words.end());
  return result;
}

std::string resolveWorkingDirectory(const std::string& commandLine) {
  const std::string program = findProgramPrefix(commandLine).path;
  if (program.empty()) return {};
  // The directory the path names, as written: a link to an engine runs in
  // the link's directory.
  const std::string full = std::filesystem::path(program).lexically_normal().string();
  return full.substr(0, full.rfind('/') + 1);
}

EngineProcess::EngineProcess()
    : enginePriorityClass(readAdapterPriorityClass()), engineThreadPriority(readAdapterThreadPriority()) {}

EngineProcess::~EngineProcess() = default;

int EngineProcess::fromEngine() const {
  std::lock_guard<std::mutex> guard(pipeLock);
  return fromEngineFd;
}

int EngineProcess::toEngine() const {
  std::lock_guard<std::mutex> guard(pipeLock);
  return toEngineFd;
}

pid_t EngineProcess::spawn(const std::string& commandLine) {
  if (isRunning()) return 0;
  if (commandLine.size() > MaxCommandLineLength) {
    logLine("Command line too long (" + std::to_string(commandLine.size()) + " characters, at most " +
                std::to_string(MaxCommandLineLength) + ")",
            TagEngineNote);
    return 0;
  }
  // A write to an engine that has gone must fail with EPIPE, not end the adapter.
  std::signal(SIGPIPE, SIG_IGN);

  const CommandLine command = splitCommandLine(commandLine);
  if (!command.found) return 0;
  const std::string workingDirectory = resolveWorkingDirectory(commandLine);

  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int nice = niceFor(enginePriorityClass, engineThreadPriority);

  int output[2];   // pipe A: child's output
  int input[2];    // pipe B: child's input
  int failure[2];  // reports a failed exec
  if (::pipe2(output, O_CLOEXEC) != 0) return 0;
  if (::pipe2(input, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return 0;
  }
  if (::pipe2(failure, O_CLOEXEC) != 0) {
    for (int fd : {output[0], output[1], input[0], input[1]}) ::close(fd);
    return 0;
  }

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::setsid();
    if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) {
      // the adapter's directory then
    }
    ::setpriority(PRIO_PROCESS, 0, nice);
    struct sigaction defaultAction;
    std::memset(&defaultAction, 0, sizeof defaultAction);
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    ::sigaction(SIGINT, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(command.program.c_str(), argv.data());
    const int error = errno;
    ssize_t ignored = ::write(failure[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }

  ::close(output[1]);
  ::close(input[0]);
  ::close(failure[1]);
  if (child < 0) {
    ::close(output[0]);
    ::close(input[1]);
    ::close(failure[0]);
    return 0;
  }
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(failure[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(failure[0]);
  if (got > 0) {
    ::waitpid(child, nullptr, 0);
    ::close(output[0]);
    ::close(input[1]);
    return 0;
  }

  {
    std::lock_guard<std::mutex> guard(pipeLock);
    fromEngineFd = output[0];
    toEngineFd = input[1];
    // Only our end: the child's end of the pipe is a separate open file.
    ::fcntl(toEngineFd, F_SETFL, ::fcntl(toEngineFd, F_GETFL) | O_NONBLOCK);
    reportedBrokenPipe = false;
    inputStalled = false;
  }
  pid = child;
  return child;
}

void EngineProcess::close(bool waitForExit, int exitWaitMs) {
  const pid_t child = pid;
  bool reaped = child <= 0;
  if (child > 0 && waitForExit) {
    if (!childHasEnded(child, exitWaitMs)) {
      // The whole process group: an engine behind a wrapper script is
      // the script's child and would outlive it.
      signalEngine(child, SIGTERM);
      childHasEnded(child, EngineTerminateWaitMs);
      signalEngine(child, SIGKILL);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  }
  if (!reaped && waitForChild(child, 0)) reaped = true;
  if (!reaped) {
    // Released without waiting: reap it whenever it ends, so that no
    // zombie is left; if the adapter ends first, init adopts it.
    releasedChild = child;
    std::thread([child] {
      while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  {
    std::lock_guard<std::mutex> guard(pipeLock);
    if (waitForExit) {
      closeDescriptor(toEngineFd);
      closeDescriptor(fromEngineFd);
    }
    // Without waiting the pipe ends stay open until the adapter ends.
    toEngineFd = -1;
    fromEngineFd = -1;
  }
  pid = 0;
}

bool EngineProcess::reapReleased(int timeoutMs) {
  const pid_t child = releasedChild.exchange(0);
  // the reaper thread may have been first: the child is gone then too
  return child <= 0 || waitForChild(child, timeoutMs);
}

void EngineProcess::applyPriority() {
  const pid_t child = pid;
  if (child <= 0) return;
  // The class applies to every thread of the engine, the level on top of
  // it to its main thread; refusals are ignored.
  const int classNice = niceFor(enginePriorityClass, ThreadPriorityNormal);
  const std::string taskDir = "/proc/" + std::to_string(child) + "/task";
  PrioritySystem& system = prioritySystem();
  if (DIR* dir = ::opendir(taskDir.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const int task = std::atoi(entry->d_name);
      if (task > 0 && task != child) system.writeNice(task, classNice);
    }
    ::closedir(dir);
  }
  system.writeNice(child, niceFor(enginePriorityClass, engineThreadPriority));
}

void EngineProcess::setPriorityClass(int value) {
  enginePriorityClass = value;
  applyPriority();
}

void EngineProcess::setThreadPriority(int value) {
  engineThreadPriority = value;
  applyPriority();
}

bool EngineProcess::writeAll(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(pipeLock);
  if (toEngineFd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(toEngineFd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{toEngineFd, POLLOUT, 0};
      int ready;
      // one time-out per stall: a stuck engine must not hold up every
      // later command (the GUI's isready and quit among them)
      do {
        ready = ::poll(&writable, 1, inputStalled ? 0 : writeTimeoutMs);
      } while (ready < 0 && errno == EINTR);
      if (ready > 0) continue;
      if (!inputStalled) logLine("Engine takes no input, write dropped", TagEngineNote);
      inputStalled = true;
      return false;
    }
    if (!reportedBrokenPipe) {
      reportedBrokenPipe = true;
      logLine(std::string("Engine input closed (") + std::strerror(errno) + "), writes dropped",
              TagEngineNote);
    }
    return false;
  }
  inputStalled = false;
  return true;
}
