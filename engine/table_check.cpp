#include "table_check.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

constexpr int CheckBudgetMs = 2000;  // the child stops sampling after this
constexpr int CheckWaitMs = 4000;    // and is given up on after this
constexpr char FileMark = '\x01';    // starts the child's own lines naming a file

// What the child said: its file lines and whatever the library printed.
struct ChildReport {
  std::string lastFile;      // the file being probed at the end
  std::string complainedOn;  // the file being probed when the library first printed
};

ChildReport readReport(const std::string& said) {
  ChildReport report;
  size_t start = 0;
  while (start < said.size()) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == FileMark) {
      report.lastFile = line.substr(1);
    } else if (!line.empty() && report.complainedOn.empty()) {
      report.complainedOn = report.lastFile.empty() ? std::string("a table file") : report.lastFile;
    }
  }
  return report;
}

[[noreturn]] void sampleInChild(const TableSampler& sample, int report) {
  // a child that dies on a damaged file leaves no core file behind
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // what the library prints goes to the parent, never to the GUI
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(report, 1);
  dup2(report, 2);
  const auto start = std::chrono::steady_clock::now();
  sample([&](const std::string& file) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(CheckBudgetMs)) _exit(0);
    // the file being probed, for the message should this be the end
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string line = FileMark + file + "\n";
    if (write(report, line.data(), line.size()) < 0) _exit(0);
  });
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(0);
}

}  // namespace

std::vector<std::string> splitTablePaths(const std::string& text) {
  std::vector<std::string> dirs;
  std::string dir;
  for (char c : text + ';') {
    if (c == ';' || c == ':') {
      const size_t first = dir.find_first_not_of(" \t");
      if (first != std::string::npos)
        dirs.push_back(dir.substr(first, dir.find_last_not_of(" \t") - first + 1));
      dir.clear();
    } else {
      dir += c;
    }
  }
  return dirs;
}

std::string damagedTableFile(const TableSampler& sample, bool outputIsFailure) {
  int report[2];
  if (pipe(report) != 0) return "";
  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return "";
  }
  if (child == 0) {
    close(report[0]);
    sampleInChild(sample, report[1]);
  }
  close(report[1]);
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  std::string said;
  auto readSaid = [&] {
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
  };
  int status = 0;
  bool ended = false;
  const auto start = std::chrono::steady_clock::now();
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(CheckWaitMs)) {
    readSaid();
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    // slow disks: what was sampled is all the check can say
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    status = 0;
  }
  readSaid();
  close(report[0]);
  const ChildReport heard = readReport(said);
  // the child ends with 0 unless it failed (a sanitizer's handler exits
  // with a code of its own instead of dying by the signal)
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return heard.lastFile.empty() ? std::string("a table file") : heard.lastFile;
  return outputIsFailure ? heard.complainedOn : "";
}
