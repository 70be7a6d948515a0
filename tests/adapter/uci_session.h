// A UCI test driver: runs parlex as a child process in a scratch directory
// with a configuration file, talks to it over pipes with hard timeouts, and
// reads what the scripted engine recorded. Nothing here can hang a test: a
// child still running at the end is killed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace session {

inline std::string binaryPath(const std::string& relative) {
  return std::string(DW_BINARY_DIR) + "/" + relative;
}
inline std::string parlexPath() { return binaryPath("adapter/parlex"); }
inline std::string scriptedEnginePath() { return binaryPath("tests/adapter/fixture-scripted_engine"); }

// Upper bounds for lines that must come; generous, since a loaded machine
// can hold a process back for seconds and a passing run never waits them out.
inline constexpr int DefaultTimeoutMs = 20000;

class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/parlex-test-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path = made ? made : "";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path.empty() && !std::getenv("PARLEX_KEEP_TEST_DIRS")) std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  void write(const std::string& name, const std::string& text) const { std::ofstream(file(name)) << text; }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string path;
};

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One running parlex.
class UciSession {
 public:
  UciSession() = default;

  // The configuration file text is written as Parlex.eng in the scratch
  // directory, which is also parlex's working directory. PATH may be
  // replaced for the child (to find a stand-in for the help viewer).
  void start(const std::string& config, const std::string& pathVariable = "") {
    dir.write("Parlex.eng", config);
    startProgram(parlexPath(), pathVariable);
  }

  // Any program, talked to the same way (the engine alone, for instance).
  void startProgram(const std::string& program, const std::string& pathVariable = "") {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      ::close(toChild[0]);
      ::close(toChild[1]);
      ::close(fromChild[0]);
      ::close(fromChild[1]);
      if (::chdir(dir.path.c_str()) != 0) ::_exit(127);
      if (!pathVariable.empty()) ::setenv("PATH", pathVariable.c_str(), 1);
      if (launchNice != 0) ::setpriority(PRIO_PROCESS, 0, launchNice);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
  }

  ~UciSession() {
    if (input >= 0) ::close(input);
    if (pid > 0 && !waitForExit(2000)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (output >= 0) ::close(output);
  }

  UciSession(const UciSession&) = delete;
  UciSession& operator=(const UciSession&) = delete;

  void send(const std::string& line) {
    std::string text = line + "\n";
    if (::write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "write failed";
  }

  // The GUI goes away without quit: parlex sees the end of its input.
  void closeInput() {
    if (input >= 0) ::close(input);
    input = -1;
  }

  // The next line from parlex, or nothing after the timeout or at its end.
  std::optional<std::string> readLine(int timeoutMs = DefaultTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t end = pending.find('\n');
      if (end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        received.push_back(line);
        return line;
      }
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      if (left <= 0) return std::nullopt;
      pollfd p{output, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  // Reads lines until one satisfies the test; fails the test on timeout.
  std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& test,
                                     int timeoutMs = DefaultTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      if (left <= 0) break;
      std::optional<std::string> line = readLine(left);
      if (!line) break;
      if (test(*line)) return line;
    }
    ADD_FAILURE() << "no expected line from parlex within " << timeoutMs << " ms";
    return std::nullopt;
  }
  std::optional<std::string> waitForPrefix(const std::string& prefix, int timeoutMs = DefaultTimeoutMs) {
    return waitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeoutMs);
  }

  // Lines up to the given one (inclusive), e.g. the whole uci answer.
  std::vector<std::string> collectUntil(const std::string& last, int timeoutMs = DefaultTimeoutMs) {
    size_t first = received.size();
    waitFor([&](const std::string& line) { return line == last; }, timeoutMs);
    return std::vector<std::string>(received.begin() + static_cast<long>(first), received.end());
  }

  // No line at all for this long (the reading stops at the first line).
  bool silentFor(int ms) { return !readLine(ms).has_value(); }

  pid_t processId() const { return pid; }

  bool waitForExit(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || done < 0) {
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  ScratchDirectory dir;
  std::vector<std::string> received;
  // The nice value the program starts with, as a GUI may give it (0: as the test).
  int launchNice = 0;

 private:
  pid_t pid = -1;
  int input = -1;
  int output = -1;
  std::string pending;
};

// What the scripted engine recorded, once a line satisfying the test is
// among it (or after the timeout).
inline std::vector<std::string> waitForRecord(
    const ScratchDirectory& dir, const std::string& file,
    const std::function<bool(const std::vector<std::string>&)>& test, int timeoutMs = DefaultTimeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::vector<std::string> lines = linesOf(dir.read(file));
    if (test(lines)) return lines;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the record " << dir.file(file) << " lacks the expected lines; it holds "
                    << lines.size();
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

inline bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// parlex with the scripted engine announcing the given features on
// protover; the engine records every line it gets.
class FeatureSession {
 public:
  static constexpr const char* RecordFile = "record.txt";

  void start(const std::string& features, const std::string& options) {
    uci.dir.write("script.txt", "on protover => feature " + features + " done=1\n");
    uci.start("[OPTIONS]\nProgram=" + scriptedEnginePath() + " " + uci.dir.file(RecordFile) + " " +
              uci.dir.file("script.txt") + "\nInitTime=0\n" + options);
  }
  // The option lines of the answer to uci.
  std::vector<std::string> options() {
    uci.send("uci");
    std::vector<std::string> lines;
    for (const std::string& line : uci.collectUntil("uciok"))
      if (line.rfind("option ", 0) == 0) lines.push_back(line);
    return lines;
  }
  void ready() {
    uci.send("isready");
    ASSERT_TRUE(uci.waitFor([](const std::string& l) { return l == "readyok"; }, DefaultTimeoutMs));
  }
  std::vector<std::string> recordWith(const std::string& line) {
    return waitForRecord(uci.dir, RecordFile,
                         [&](const std::vector<std::string>& lines) { return contains(lines, line); });
  }

  UciSession uci;
};

}  // namespace session
