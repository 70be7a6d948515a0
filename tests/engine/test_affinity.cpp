// The hardware threads the engine and the table generator count are those
// the process may run on (taskset, a container's CPU set), not the
// machine's; the search's helper threads each go to a CPU other than the
// main thread's; and the generator makes the directory it writes to.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_child.h"
#include "hardware.h"
#include "tb_fixture.h"

namespace {

// Runs the body with the calling thread (and the children it starts) on
// one CPU only, and puts the old affinity back.
template <class Body>
void onOneCpu(Body body) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  body();
  sched_setaffinity(0, sizeof before, &before);
}

std::string runTool(const std::string& command, int* status) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string printed;
  char chunk[4096];
  for (size_t got; pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
    printed.append(chunk, got);
  *status = pclose(pipe.release());
  return printed;
}

TEST(Affinity, OneAllowedCpuIsOneHardwareThread) {
  onOneCpu([] {
    EXPECT_EQ(usableHardwareThreads(), 1);
    EngineChild engine;
    engine.send("cores 999");
    const auto line = engine.waitForPrefix("cores 999", ReplyTimeoutMs);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "cores 999: the engine may run on 1 hardware threads, using 1");
  });
}

// A new thread starts on its maker's CPU, where the scheduler may leave it
// for much of a short search: the helpers are given the other CPUs the
// process may use, each its own while there are enough.
TEST(Affinity, HelpersGetTheCpusBesideTheMainThreads) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  const int count = CPU_COUNT(&allowed);
  if (count < 2) GTEST_SKIP() << "one CPU";
  for (int helpers : {1, count - 1, 2 * count}) {
    SCOPED_TRACE(helpers);
    std::vector<int> cpus(helpers);
    int current = -1;
    // The CPU the main thread is on when it asks (it may move after).
    do {
      current = sched_getcpu();
      helperCpus(cpus.data(), helpers);
    } while (current != sched_getcpu());
    for (int k = 0; k < helpers; ++k) {
      EXPECT_TRUE(CPU_ISSET(cpus[k], &allowed)) << cpus[k];
      EXPECT_NE(cpus[k], current);
      if (k >= count - 1) {
        EXPECT_EQ(cpus[k], cpus[k - (count - 1)]) << "used again in order";
      }
      for (int j = 0; j < k && k < count - 1; ++j) EXPECT_NE(cpus[j], cpus[k]) << "one each";
    }
  }
  onOneCpu([] {
    int cpu = 7;
    helperCpus(&cpu, 1);
    EXPECT_EQ(cpu, -1) << "no CPU beside the main thread's";
  });
}

// The thread is on the CPU once the call returns, and may run on every CPU
// it could before again; a CPU it may not use and -1 change nothing.
TEST(Affinity, MoveThreadToGoesThereAndKeepsTheAffinity) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int last = CPU_SETSIZE - 1;
  while (last > 0 && !CPU_ISSET(last, &allowed)) --last;
  int forbidden = 0;
  while (forbidden < CPU_SETSIZE && CPU_ISSET(forbidden, &allowed)) ++forbidden;
  struct Case {
    int cpu;
    bool moves;
  };
  const Case cases[] = {{last, true}, {-1, false}, {forbidden, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu);
    int on = -2;
    cpu_set_t after;
    CPU_ZERO(&after);
    std::thread([&] {
      moveThreadTo(c.cpu);
      on = sched_getcpu();
      sched_getaffinity(0, sizeof after, &after);
    }).join();
    if (c.moves) {
      EXPECT_EQ(on, c.cpu);
    }
    EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
  }
}

TEST(Affinity, TableGeneratorCountsItsCpusAndMakesItsDirectory) {
  TbTempDir dir;
  const std::string out = dir.file("fresh/tables");
  onOneCpu([&] {
    int status = 0;
    const std::string printed = runTool(
        "timeout 60 '" + std::string(DW_BINARY_DIR) + "/tools/duskwing-tbgen' --out '" + out + "' knk 2>&1",
        &status);
    EXPECT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find(", 1 threads"), std::string::npos) << printed;
    EXPECT_TRUE(std::filesystem::exists(out + "/knk.nbw")) << printed;
  });
  // a directory that cannot be made is reported
  TbTempDir blocked;
  blocked.writeFile("file", 1);
  int status = 0;
  const std::string printed = runTool("'" + std::string(DW_BINARY_DIR) + "/tools/duskwing-tbgen' --out '" +
                                          blocked.file("file/tables") + "' knk 2>&1",
                                      &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(printed.find("cannot make the directory " + blocked.file("file/tables")), std::string::npos)
      << printed;
}

}  // namespace
