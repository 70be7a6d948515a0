#pragma once
// Helpers of the host tests: temporary directories, collecting the lines a
// reader delivers, and the paths of the fixture programs.

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace hosttest {

inline constexpr auto LineWait = std::chrono::seconds(5);

inline std::string fixturePath(const std::string& name) {
  return std::string(DW_BINARY_DIR) + "/tests/adapter/fixture-" + name;
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  explicit TempDir(const std::string& label = "parlex") {
    std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Runs the test body with the current directory set to a directory.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& dir) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous); }

 private:
  std::filesystem::path previous;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The log text with each entry's time ("12.034: ") replaced by "@ ", so that
// whole texts can be compared; a line lacking its CR LF is marked "<no CR LF>".
inline std::string maskLogTimes(const std::string& text) {
  std::string masked;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos || line.empty() || line.back() != '\r') {
      masked += line + "<no CR LF>";
      continue;
    }
    std::size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    const bool timed = i > 0 && line.size() >= i + 6 && line[i] == '.' &&
                       std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 2])) &&
                       std::isdigit(static_cast<unsigned char>(line[i + 3])) &&
                       line.compare(i + 4, 2, ": ") == 0;
    masked += timed ? "@ " + line.substr(i + 6) : line;
    masked += '\n';
  }
  return masked;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Collects the lines a reader hands over, for waiting on them.
class LineCollector {
 public:
  bool add(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
    changed.notify_all();
    return true;
  }
  // Waits until the collected lines number at least count.
  bool waitForCount(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, LineWait, [&] { return lines.size() >= count; });
  }
  bool waitForLine(const std::string& wanted) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, LineWait, [&] {
      for (const std::string& line : lines)
        if (line == wanted) return true;
      return false;
    });
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return lines;
  }

 private:
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
};

}  // namespace hosttest
