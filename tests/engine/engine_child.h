#pragma once
// Runs the duskwing program as a child process on pipes for protocol tests.
// Every wait has a time-out, so a test whose engine hangs fails instead of
// hanging; the destructor kills a child that is still running.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class EngineChild {
 public:
  // Starts the engine with the arguments in a fresh temporary working
  // directory (or in `workDir` when given), so that no settings or learn
  // file of another test is seen. `program` replaces the built engine
  // (an installed copy, say).
  explicit EngineChild(const std::vector<std::string>& arguments = {}, std::string workDir = "",
                       std::string program = "");
  ~EngineChild();
  EngineChild(const EngineChild&) = delete;
  EngineChild& operator=(const EngineChild&) = delete;

  static std::string programPath();

  void send(const std::string& line);  // writes line + "\n"
  void closeInput();
  void closeOutput();  // stops reading: the child's writes then fail

  // Next output line (without its newline), or nothing after timeoutMs.
  std::optional<std::string> readLine(int timeoutMs);
  // Reads lines until one satisfies `match`; every line read is kept in
  // transcript(). Returns that line, or nothing after timeoutMs.
  std::optional<std::string> waitFor(const std::function<bool(const std::string&)>& match, int timeoutMs);
  std::optional<std::string> waitForPrefix(const std::string& prefix, int timeoutMs);
  // Lines read so far, in order.
  const std::vector<std::string>& transcript() const { return lines_; }
  // Lines read since the mark.
  std::vector<std::string> linesSince(size_t mark) const;

  // Exit code, or -1 if the child has not ended within timeoutMs.
  int waitExit(int timeoutMs);
  bool running();
  const std::string& workDir() const { return workDir_; }

 private:
  int pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int exitCode_ = -1;
  bool ownsDir_ = false;
  std::string workDir_;
  std::string pending_;
  std::vector<std::string> lines_;
};

// Default time-out for a reply that should come at once.
constexpr int ReplyTimeoutMs = 5000;
