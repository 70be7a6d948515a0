/*
 * Follows a priority from the adapter to its engine. takeOverLaunchPriority and followPriority
 * read the adapter's nice value through a PrioritySystem and combine it with the Priority setting;
 * engineProcess keeps the resulting class and thread level and turns them into one nice value for
 * a running child. The fixture replaces the system with a table, so tests can play the GUI by
 * writing an entry and then calling followPriority. The tests outside the fixture check a real
 * child's nice value, the mapping in both directions and the log texts.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/log_file.h"
#include "host/priority.h"
#include "host/priority_follow.h"
#include "host/reader_threads.h"
#include "host/send.h"
#include "host_test_support.h"

namespace {

using namespace hosttest;

// Nice values kept in a table instead of the system's, so that any change,
// also one that would need privileges, can be decided and checked.
class FakePrioritySystem : public PrioritySystem {
 public:
  bool readNice(int task, int& nice) override {
    // Task 0 means the caller and shares the entry of SelfTask. A task not seen before gets the
    // entry 0, which is normal priority.
    nice = nices[task == 0 ? SelfTask : task];
    return true;
  }
  bool writeNice(int task, int nice) override {
    // A refused write leaves the table as it was, so the adapter goes on reading its old value.
    if (refuseWrites) return false;
    nices[task == 0 ? SelfTask : task] = nice;
    return true;
  }
  int currentTask() override { return SelfTask; }

  // A spawned engine can't collide with this key, as process 1 is always the system's init.
  static constexpr int SelfTask = 1;
  std::map<int, int> nices;
  bool refuseWrites = false;
};

class PriorityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    here = std::make_unique<CurrentDirectory>(dir.path);
    // The fake has to be in place before the levels are set below, so that they go to the table.
    setPrioritySystem(&system);
    adapterConfig.reset();
    priorityFollowEnabled = true;
    // The engine process is program-wide and may carry levels from an earlier test. Resetting them
    // before logging starts keeps them out of the entries that countInLog counts.
    engineProcess.setPriorityClass(PriorityClassNormal);
    engineProcess.setThreadPriority(ThreadPriorityNormal);
    setLogging(true);
  }
  void TearDown() override {
    setLogging(false);
    // The pointer refers to a member of this fixture and must be withdrawn before the fixture is
    // destroyed.
    setPrioritySystem(nullptr);
    engineProcess.setPriorityClass(PriorityClassNormal);
    engineProcess.setThreadPriority(ThreadPriorityNormal);
    adapterConfig.reset();
    here.reset();
  }
  std::string log() const { return readFile(dir.file(DefaultLogFileName)); }
  // Counts hits rather than lines, and resumes one character after the last hit.
  int countInLog(const std::string& text) const {
    const std::string all = log();
    int count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

  TempDir dir;
  std::unique_ptr<CurrentDirectory> here;
  FakePrioritySystem system;
};

TEST_F(PriorityTest, LaunchPriorityIsKeptForTheEngineAndTheAdapterRunsNormal) {
  system.nices[FakePrioritySystem::SelfTask] = 5;  // started below normal
  takeOverLaunchPriority();
  EXPECT_EQ(adapterConfig.requestedPriorityClass, PriorityClassBelowNormal);
  EXPECT_EQ(adapterConfig.Priority, ThreadPriorityNormal);
  // The adapter has lifted itself from 5 back to 0; only requestedPriorityClass still remembers
  // the lower start.
  EXPECT_EQ(system.nices[FakePrioritySystem::SelfTask], 0);

  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassBelowNormal);
  // This class has no name in the log texts, so its number is written.
  EXPECT_NE(log().find("S- Priority class set to 16384\r\n"), std::string::npos) << log();
  followPriority();  // nothing new
  EXPECT_EQ(countInLog("Priority class set to"), 1);
}

TEST_F(PriorityTest, ARefusedChangeIsIgnored) {
  // 7 is 5 for the class below normal plus 2 for the thread level below normal, and both parts are
  // taken over.
  system.nices[FakePrioritySystem::SelfTask] = 7;
  system.refuseWrites = true;  // unprivileged: no way back up
  takeOverLaunchPriority();
  EXPECT_EQ(adapterConfig.requestedPriorityClass, PriorityClassBelowNormal);
  EXPECT_EQ(adapterConfig.Priority, ThreadPriorityBelowNormal);
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassBelowNormal);
  EXPECT_EQ(engineProcess.threadPriority(), ThreadPriorityBelowNormal);

  // the level the adapter could not leave is no new GUI change: a
  // setoption of Priority still reaches the engine
  adapterConfig.Priority = ThreadPriorityIdle;
  followPriority();
  EXPECT_EQ(engineProcess.threadPriority(), ThreadPriorityIdle);
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassBelowNormal);

  // while a later lowering by the GUI is still taken over
  system.nices[FakePrioritySystem::SelfTask] = 19;
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassIdle);
}

TEST_F(PriorityTest, PrioritySettingReachesTheEngineAtTheNextFollowUp) {
  system.nices[FakePrioritySystem::SelfTask] = 0;
  adapterConfig.Priority = ThreadPriorityIdle;  // setoption Priority Low
  followPriority();
  EXPECT_EQ(engineProcess.threadPriority(), ThreadPriorityIdle);
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassNormal);
  EXPECT_NE(log().find("S- Thread priority set to idle\r\n"), std::string::npos) << log();
  // The setting changes the thread level alone; no class entry may appear beside it.
  EXPECT_EQ(countInLog("Priority class set to"), 0);
}

TEST_F(PriorityTest, LoweringIsTakenOverAndNotUndoneByARestore) {
  system.nices[FakePrioritySystem::SelfTask] = 19;  // the GUI lowers the adapter to idle
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassIdle);
  // Only the way down is followed. Going from 19 back to 0 leaves the engine idle and adds no
  // second entry.
  system.nices[FakePrioritySystem::SelfTask] = 0;  // and restores it
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassIdle);
  EXPECT_EQ(countInLog("S- Priority class set to idle\r\n"), 1);
}

TEST_F(PriorityTest, NoFollowingWhileIdleOrWhileTheEngineStartsOrStops) {
  system.nices[FakePrioritySystem::SelfTask] = 5;
  // RunIdle keeps the request from the engine but not from being recorded, which is why it can
  // take effect at the end of this test.
  adapterConfig.RunIdle = true;
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassNormal);
  EXPECT_EQ(adapterConfig.requestedPriorityClass, PriorityClassBelowNormal);  // still remembered

  adapterConfig.RunIdle = false;
  priorityFollowEnabled = false;
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassNormal);
  // "set to" occurs in both the class and the thread text, so this rules out either kind of
  // change.
  EXPECT_EQ(countInLog("set to"), 0);

  priorityFollowEnabled = true;
  followPriority();
  EXPECT_EQ(engineProcess.priorityClass(), PriorityClassBelowNormal);
}

TEST_F(PriorityTest, RunningEngineGetsTheMappedNiceValues) {
  ASSERT_GT(engineProcess.spawn(fixturePath("ignore_quit")), 0);
  // The child's process id is its key in the table, so the values checked here are what would have
  // been set on the system.
  const int child = engineProcess.processId();
  engineProcess.setPriorityClass(PriorityClassBelowNormal);
  EXPECT_EQ(system.nices[child], 5);
  engineProcess.setThreadPriority(ThreadPriorityBelowNormal);
  EXPECT_EQ(system.nices[child], 7);
  engineProcess.setPriorityClass(PriorityClassIdle);
  // Idle alone is already 19, the top of the nice range, so the lower thread level can't add its
  // 2.
  EXPECT_EQ(system.nices[child], 19);
  engineProcess.close(true, 0);
}

TEST(PriorityMapping, TheChildStartsAtItsGivenClass) {
  // Raising a nice value needs no privileges, so this runs on the real system.
  engineProcess.setPriorityClass(PriorityClassIdle);
  ASSERT_GT(engineProcess.spawn(fixturePath("echo_engine")), 0);
  LineCollector lines;
  LineReaderThread reader;
  reader.setSource(engineProcess.fromEngine(),
                   [&](const std::string& line, std::intptr_t) { return lines.add(line); });
  ASSERT_TRUE(reader.start());
  // The fixture reports the nice value it really runs at, not the one the adapter recorded.
  sendToEngine("nice");
  EXPECT_TRUE(lines.waitForCount(1));
  EXPECT_EQ(lines.snapshot(), (std::vector<std::string>{"19"}));
  sendToEngine("quit");
  engineProcess.close(true);
  reader.stop();
  // The class outlives the engine and would apply to the next one started in this process.
  engineProcess.setPriorityClass(PriorityClassNormal);
}

TEST(PriorityMapping, ClassesAndLevelsMapToNiceAndBack) {
  EXPECT_EQ(niceFor(PriorityClassNormal, ThreadPriorityNormal), 0);
  EXPECT_EQ(niceFor(PriorityClassBelowNormal, ThreadPriorityNormal), 5);
  EXPECT_EQ(niceFor(PriorityClassIdle, ThreadPriorityNormal), 19);
  EXPECT_EQ(niceFor(PriorityClassHigh, ThreadPriorityNormal), -5);
  // A nice value doesn't identify its pair: 19 comes from the idle class with a normal thread and
  // from the normal class with an idle thread.
  EXPECT_EQ(niceFor(PriorityClassNormal, ThreadPriorityIdle), 19);
  EXPECT_EQ(niceFor(PriorityClassRealtime, ThreadPriorityTimeCritical), -20);
  // The way back assumes a normal thread level, so it works only while the six classes have six
  // different nice values.
  for (int cls : {PriorityClassNormal, PriorityClassBelowNormal, PriorityClassIdle, PriorityClassHigh,
                  PriorityClassAboveNormal, PriorityClassRealtime})
    EXPECT_EQ(priorityClassOfNice(niceOfPriorityClass(cls)), cls) << cls;
  // The class must be given: 7 less the 5 of that class leaves 2, the thread level below normal.
  EXPECT_EQ(threadPriorityOfNice(7, PriorityClassBelowNormal), ThreadPriorityBelowNormal);
}

TEST(PriorityText, NamesKnownValuesAndWritesOthersInDecimal) {
  const std::pair<int, const char*> classes[] = {{32, "normal"},    {64, "idle"},     {128, "high"},
                                                 {256, "realtime"}, {16384, "16384"}, {32768, "32768"}};
  for (const auto& [value, name] : classes)
    EXPECT_EQ(priorityClassText(value), std::string("Priority class set to ") + name + "\n");
  const std::pair<int, const char*> levels[] = {
      {0, "normal"}, {1, "above normal"}, {2, "highest"},       {15, "time critical"},
      {-15, "idle"}, {-2, "lowest"},      {-1, "below normal"}, {3, "3"}};
  for (const auto& [value, name] : levels)
    EXPECT_EQ(threadPriorityText(value), std::string("Thread priority set to ") + name + "\n");
}

}  // namespace
