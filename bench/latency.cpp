// Reply latency of the duskwing program over its pipes, as a GUI or a
// tournament manager sees it: ping -> pong, and a move -> the engine's
// reply less the time the engine says its search used, while the engine is
// idle, while it ponders and while it searches. Prints the median and the
// worst of each series (1000 samples unless a count is given).
//
//   bench-latency [SAMPLES [ENGINE]]
//
// Run it on cores of its own (taskset -c 6-7 ...): the figures are the
// engine's wake-up and poll delays, which a busy machine hides.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine_child.h"

namespace {

constexpr int DefaultSamples = 1000;
constexpr int LongWaitMs = 60000;
// "Time      : Time Alloc: N Clock Ticks Used (in Thousands): USED "
constexpr const char* UsedField = "Clock Ticks Used (in Thousands): ";

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench-latency: %s\n", what);
  std::exit(1);
}

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool isThinkingLine(const std::string& line) {
  // depth, score, centiseconds, nodes: four numbers, then the moves
  int depth = 0, score = 0, centis = 0;
  long long nodes = 0;
  return std::sscanf(line.c_str(), "%d %d %d %lld", &depth, &score, &centis, &nodes) == 4;
}

struct Series {
  const char* name;
  std::vector<double> ms;
};

void report(Series& s) {
  std::sort(s.ms.begin(), s.ms.end());
  const double median = s.ms[s.ms.size() / 2];
  std::printf("%-34s median %7.3f ms   worst %8.3f ms   (%zu samples)\n", s.name, median, s.ms.back(),
              s.ms.size());
  std::fflush(stdout);
}

class Bench {
 public:
  explicit Bench(const std::string& program) : engine_({}, "", program) {
    engine_.send("xboard");
    engine_.send("protover 2");
    if (!engine_.waitForPrefix("feature done=1", LongWaitMs)) fail("no handshake");
  }

  void send(const std::string& line) { engine_.send(line); }

  std::string waitPrefix(const char* prefix) {
    auto line = engine_.waitForPrefix(prefix, LongWaitMs);
    if (!line) fail(prefix);
    return *line;
  }

  void sync() {
    send("ping 999999");
    waitPrefix("pong 999999");
  }

  // ping N -> pong N.
  double ping() {
    const std::string number = std::to_string(++pings_);
    const double sent = nowMs();
    send("ping " + number);
    waitPrefix(("pong " + number).c_str());
    return nowMs() - sent;
  }

  // Our move -> the engine's move, less the milliseconds its search says
  // it used (0 when it played without a search).
  double move(const std::string& text) {
    const double sent = nowMs();
    send(text);
    double used = 0;
    for (;;) {
      std::string line = waitPrefix("");
      if (const char* field = std::strstr(line.c_str(), UsedField))
        used = std::atof(field + std::strlen(UsedField));
      if (startsWith(line, "move ")) break;
    }
    return nowMs() - sent - used;
  }

  // "?" during the engine's own search -> its move.
  double moveNow() {
    send("post");
    send("st 30");
    send("go");
    if (!engine_.waitFor(isThinkingLine, LongWaitMs)) fail("no thinking line");
    const double sent = nowMs();
    send("?");
    waitPrefix("move ");
    const double ms = nowMs() - sent;
    send("force");
    send("undo");
    sync();
    return ms;
  }

  void waitThinking() {
    if (!engine_.waitFor(isThinkingLine, LongWaitMs)) fail("no thinking line");
  }

 private:
  EngineChild engine_;
  int pings_ = 0;
};

// The engine answers 1. e4 with a quick search; each sample plays 2. Nf3
// against its reply and takes both moves back, so that the engine is again
// idle (or pondering) on our move.
void moveSeries(Bench& bench, Series& s, int samples) {
  bench.send("new");
  bench.send("sd 2");
  bench.move("e2e4");
  for (int i = 0; i < samples; ++i) {
    s.ms.push_back(bench.move("g1f3"));
    bench.send("remove");
    bench.sync();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : DefaultSamples;
  const std::string program = argc > 2 ? argv[2] : EngineChild::programPath();
  Bench bench(program);

  bench.send("easy");
  bench.send("new");
  bench.send("force");
  bench.sync();
  Series idlePing{"idle: ping -> pong", {}};
  for (int i = 0; i < samples; ++i) idlePing.ms.push_back(bench.ping());
  report(idlePing);

  Series idleMove{"idle: move -> reply", {}};
  moveSeries(bench, idleMove, samples);
  report(idleMove);

  // Pondering on our move after 1. e4 and its reply.
  bench.send("hard");
  Series ponderMove{"pondering: move -> reply", {}};
  moveSeries(bench, ponderMove, samples);
  report(ponderMove);
  Series ponderPing{"pondering: ping -> pong", {}};
  for (int i = 0; i < samples; ++i) ponderPing.ms.push_back(bench.ping());
  report(ponderPing);
  bench.send("easy");
  bench.send("force");
  bench.sync();

  // An analysis is a search that never ends by itself.
  bench.send("new");
  bench.send("level 40 5 0");  // no depth limit
  bench.send("post");
  bench.send("analyze");
  bench.waitThinking();
  Series searchPing{"searching: ping -> pong", {}};
  for (int i = 0; i < samples; ++i) searchPing.ms.push_back(bench.ping());
  report(searchPing);
  bench.send("exit");
  bench.send("new");
  bench.send("force");
  bench.sync();

  Series searchMove{"searching: ? -> move", {}};
  for (int i = 0; i < samples; ++i) searchMove.ms.push_back(bench.moveNow());
  report(searchMove);
  bench.send("quit");
  return 0;
}
