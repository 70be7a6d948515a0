// The hardware threads the engine and the table generator count are those
// the process may run on (taskset, a container's CPU set), not the
// machine's; and the generator makes the directory it writes to.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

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
  for (size_t got; pipe && (got = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) printed.append(chunk, got);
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

TEST(Affinity, TableGeneratorCountsItsCpusAndMakesItsDirectory) {
  TbTempDir dir;
  const std::string out = dir.file("fresh/tables");
  onOneCpu([&] {
    int status = 0;
    const std::string printed = runTool("timeout 60 '" + std::string(DW_BINARY_DIR) +
                                            "/tools/duskwing-tbgen' --out '" + out + "' knk 2>&1",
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
  EXPECT_NE(printed.find("cannot make the directory " + blocked.file("file/tables")), std::string::npos) << printed;
}

}  // namespace
