/*
 * Starts a program with its standard input and output on two pipes and lets a test talk to it line
 * by line. The constructor forks and execs; send writes to one pipe, while readLine gathers bytes
 * from the other in pending_, cuts them into lines and records each in lines_. The waiting calls
 * are loops over readLine or running, bounded by a steady-clock deadline. running also reaps the
 * child and stores its exit code, so waitExit and the destructor go through it. A descriptor of -1
 * marks a closed side.
 */
#include "engine_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

constexpr int ExitPollMs = 5;

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string EngineChild::programPath() { return std::string(DW_BINARY_DIR) + "/engine/duskwing"; }

EngineChild::EngineChild(const std::vector<std::string>& arguments, std::string workDir,
                         std::string program) {
  if (workDir.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "duskwing-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    workDir = pattern;
    ownsDir_ = true;
  }
  workDir_ = workDir;
  signal(SIGPIPE, SIG_IGN);  // a dead child must not kill the test
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  if (program.empty()) program = programPath();
  std::vector<char*> argv;
  argv.push_back(program.data());
  // execv wants writable char pointers, so argv points into these copies, which must stay
  // unchanged until the exec.
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a GUI would start it, not with our own setting
    dup2(in[0], 0);
    dup2(out[1], 1);
    // After dup2 the originals must go: a child still holding in[1] would never see end of input
    // on its own stdin.
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    if (chdir(workDir_.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
  // Keeps a later child from inheriting these ends; its copy of the write end would hold this
  // child's input open after closeInput.
  fcntl(toChild_, F_SETFD, FD_CLOEXEC);
  fcntl(fromChild_, F_SETFD, FD_CLOEXEC);
}

EngineChild::~EngineChild() {
  if (running()) {
    kill(pid_, SIGKILL);
    waitExit(ReplyTimeoutMs);
  }
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
  if (ownsDir_) {
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
  }
}

void EngineChild::send(const std::string& line) {
  if (toChild_ < 0) return;
  std::string text = line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  // A pipe may take only part of the text, so the rest is sent in further rounds.
  while (left > 0) {
    ssize_t n = write(toChild_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void EngineChild::closeInput() {
  if (toChild_ >= 0) close(toChild_);
  toChild_ = -1;
}

void EngineChild::closeOutput() {
  if (fromChild_ >= 0) close(fromChild_);
  fromChild_ = -1;
}

std::optional<std::string> EngineChild::readLine(int timeoutMs) {
  long long deadline = nowMs() + timeoutMs;
  for (;;) {
    // Buffered lines come first, so they are still returned after the pipe has closed. One read of
    // "a\nb" gives "a" now and leaves "b" until its newline arrives.
    size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      lines_.push_back(line);
      return line;
    }
    if (fromChild_ < 0) return std::nullopt;
    long long left = deadline - nowMs();
    if (left <= 0) return std::nullopt;
    pollfd fd = {fromChild_, POLLIN, 0};
    int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = read(fromChild_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of output or a read error; an unfinished last line stays in pending_ and is not
    // returned.
    if (n <= 0) {
      close(fromChild_);
      fromChild_ = -1;
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::optional<std::string> EngineChild::waitFor(const std::function<bool(const std::string&)>& match,
                                                int timeoutMs) {
  // One deadline covers all lines, so steady non-matching output cannot extend the wait.
  long long deadline = nowMs() + timeoutMs;
  for (;;) {
    long long left = deadline - nowMs();
    if (left <= 0) return std::nullopt;
    std::optional<std::string> line = readLine(static_cast<int>(left));
    if (!line) return std::nullopt;
    if (match(*line)) return line;
  }
}

std::optional<std::string> EngineChild::waitForPrefix(const std::string& prefix, int timeoutMs) {
  return waitFor([&](const std::string& line) { return line.rfind(prefix, 0) == 0; }, timeoutMs);
}

std::vector<std::string> EngineChild::linesSince(size_t mark) const {
  if (mark >= lines_.size()) return {};
  return std::vector<std::string>(lines_.begin() + static_cast<long>(mark), lines_.end());
}

bool EngineChild::running() {
  // A status can be collected only once, so a stored exit code ends the matter here.
  if (pid_ <= 0 || exitCode_ != -1) return false;
  int status = 0;
  pid_t done = waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    // Death by a signal is reported as the shell does: SIGKILL, 9, gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return done == 0;
}

int EngineChild::waitExit(int timeoutMs) {
  long long deadline = nowMs() + timeoutMs;
  while (running()) {
    if (nowMs() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(ExitPollMs));
  }
  return exitCode_;
}
