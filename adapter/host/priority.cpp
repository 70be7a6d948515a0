/*
 * Translates priority classes and thread levels to nice values and back, and reads or writes them
 * through a replaceable PrioritySystem. At start-up takeOverLaunchPriority stores the inherited
 * priority in adapterConfig, returns the adapter to normal and records the nice value it ended at.
 * Later readPriorityChangeSinceLaunch compares the current value with that record, so the
 * take-over has to run first. The adapter functions work on task 0, the calling thread, so they
 * belong on one and the same thread.
 */
#include "host/priority.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/adapter_config.h"
#include "host/log_file.h"

namespace {

// Nice values of the classes; a class sets the nice of the whole engine.
constexpr int NiceRealtime = -10;
constexpr int NiceHigh = -5;
constexpr int NiceAboveNormal = -2;
constexpr int NiceNormal = 0;
constexpr int NiceBelowNormal = 5;
constexpr int NiceIdle = 19;
constexpr int NiceMin = -20;
constexpr int NiceMax = 19;
// How far the thread levels one and two steps from normal move the nice value.
constexpr int NiceOneLevel = 2;
constexpr int NiceTwoLevels = 4;

class LinuxPrioritySystem : public PrioritySystem {
 public:
  bool readNice(int task, int& nice) override {
    // A result of -1 is a valid nice value as well as getpriority's error mark, so errno is
    // cleared first and tells the two apart.
    errno = 0;
    const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(task));
    if (value == -1 && errno != 0) return false;
    nice = value;
    return true;
  }
  bool writeNice(int task, int nice) override {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(task), nice) == 0;
  }
  int currentTask() override { return static_cast<int>(::syscall(SYS_gettid)); }
};

PrioritySystem& linuxPrioritySystem() {
  static LinuxPrioritySystem system;
  return system;
}

PrioritySystem* installedPrioritySystem = nullptr;

}  // namespace

PrioritySystem& prioritySystem() {
  return installedPrioritySystem ? *installedPrioritySystem : linuxPrioritySystem();
}

// The pointer is kept but not owned: the object must live until another one is installed.
void setPrioritySystem(PrioritySystem* system) { installedPrioritySystem = system; }

int niceOfPriorityClass(int priorityClass) {
  switch (priorityClass) {
    case PriorityClassIdle: return NiceIdle;
    case PriorityClassBelowNormal: return NiceBelowNormal;
    case PriorityClassAboveNormal: return NiceAboveNormal;
    case PriorityClassHigh: return NiceHigh;
    case PriorityClassRealtime: return NiceRealtime;
    default: return NiceNormal;
  }
}

// Thread levels shift the nice value inside the class; idle and time
// critical go to the ends of the range.
int niceOffsetOfThreadPriority(int threadPriority) {
  switch (threadPriority) {
    case ThreadPriorityIdle: return NiceMax - NiceMin;
    case ThreadPriorityLowest: return NiceTwoLevels;
    case ThreadPriorityBelowNormal: return NiceOneLevel;
    case ThreadPriorityNormal: return 0;
    case ThreadPriorityAboveNormal: return -NiceOneLevel;
    case ThreadPriorityHighest: return -NiceTwoLevels;
    case ThreadPriorityTimeCritical: return NiceMin - NiceMax;
    // An unnamed level moves the value two steps per level, so 3 gives -6; the result stays within
    // -39..39, the full width of the range.
    default: return std::clamp(-NiceOneLevel * threadPriority, NiceMin - NiceMax, NiceMax - NiceMin);
  }
}

int niceFor(int priorityClass, int threadPriority) {
  // The sum can leave the range: realtime (-10) with time critical (-39) gives -49 and is cut to
  // -20.
  return std::clamp(niceOfPriorityClass(priorityClass) + niceOffsetOfThreadPriority(threadPriority), NiceMin,
                    NiceMax);
}

// Apart from realtime, a class reaches from its own nice value up to the next class's, so 3 is
// still normal and -1 is above normal. Everything below -5 is realtime.
int priorityClassOfNice(int nice) {
  if (nice >= NiceIdle) return PriorityClassIdle;
  if (nice >= NiceBelowNormal) return PriorityClassBelowNormal;
  if (nice >= NiceNormal) return PriorityClassNormal;
  if (nice >= NiceAboveNormal) return PriorityClassAboveNormal;
  if (nice >= NiceHigh) return PriorityClassHigh;
  return PriorityClassRealtime;
}

// Idle and time critical are never answered, only the five levels between them. Nice 7 in the
// below normal class (5) has offset 2 and gives below normal; nice -14 in the realtime class (-10)
// has offset -4 and gives highest.
int threadPriorityOfNice(int nice, int priorityClass) {
  const int offset = nice - niceOfPriorityClass(priorityClass);
  if (offset >= NiceTwoLevels) return ThreadPriorityLowest;
  if (offset >= NiceOneLevel) return ThreadPriorityBelowNormal;
  if (offset <= -NiceTwoLevels) return ThreadPriorityHighest;
  if (offset <= -NiceOneLevel) return ThreadPriorityAboveNormal;
  return ThreadPriorityNormal;
}

namespace {

int adapterNice() {
  int nice = NiceNormal;
  // When LinuxPrioritySystem cannot read the value, nice keeps its preset and the adapter counts
  // as normal.
  prioritySystem().readNice(0, nice);
  return nice;
}

// The adapter's nice value is split into a class and a thread level; the
// last class set keeps the thread level's share apart.
int adapterClassNiceBase = NiceNormal;

// Where the adapter sits after start-up. Without privileges a lowered
// adapter cannot get back to normal; that leftover is the launch priority,
// already taken over, and no new change by the GUI.
int adapterSettledNice = NiceNormal;

}  // namespace

int readAdapterPriorityClass() { return priorityClassOfNice(adapterNice()); }

int readAdapterThreadPriority() {
  const int nice = adapterNice();
  return threadPriorityOfNice(nice, priorityClassOfNice(nice));
}

void setAdapterPriorityClass(int priorityClass) {
  adapterClassNiceBase = niceOfPriorityClass(priorityClass);
  // Writes the bare class value, which drops a thread level set earlier; setAdapterThreadPriority
  // has to come after this call.
  prioritySystem().writeNice(0, adapterClassNiceBase);
}

void setAdapterThreadPriority(int threadPriority) {
  // Counts from the stored class value, not from the current nice value, so repeated calls do not
  // add up: with base 5, below normal gives 7 each time.
  const int nice =
      std::clamp(adapterClassNiceBase + niceOffsetOfThreadPriority(threadPriority), NiceMin, NiceMax);
  prioritySystem().writeNice(0, nice);
}

void applyThreadPriorityToCurrentThread(int threadPriority) {
  if (threadPriority == ThreadPriorityNormal) return;  // new threads inherit the process's value
  PrioritySystem& system = prioritySystem();
  int base = NiceNormal;
  // The base is the value the thread has now, so a second call on the same thread would add the
  // offset again.
  system.readNice(0, base);
  system.writeNice(system.currentTask(),
                   std::clamp(base + niceOffsetOfThreadPriority(threadPriority), NiceMin, NiceMax));
}

void takeOverLaunchPriority() {
  // Both are read before the first write, which would change the value they are derived from. A
  // launch nice of 7 splits into class below normal (5) and level below normal (2).
  const int launchClass = readAdapterPriorityClass();
  const int launchThread = readAdapterThreadPriority();
  adapterConfig.requestedPriorityClass = launchClass;
  adapterConfig.Priority = launchThread;
  adapterClassNiceBase = niceOfPriorityClass(launchClass);
  if (launchClass != PriorityClassNormal) setAdapterPriorityClass(PriorityClassNormal);
  if (launchThread != ThreadPriorityNormal) setAdapterThreadPriority(ThreadPriorityNormal);
  // Read back because the writes may be refused: after a launch at 7 this is 0 if they worked and
  // still 7 if not.
  adapterSettledNice = adapterNice();
}

void readPriorityChangeSinceLaunch(int& priorityClass, int& threadPriority) {
  const int nice = adapterNice();
  const bool changed = nice != adapterSettledNice;
  // The class is assigned first because the level is measured from it. Settled at 0 and now at 5,
  // the answer is class below normal with level normal.
  priorityClass = changed ? priorityClassOfNice(nice) : PriorityClassNormal;
  threadPriority = changed ? threadPriorityOfNice(nice, priorityClass) : ThreadPriorityNormal;
}

std::string priorityClassText(int value) {
  std::string text = "Priority class set to ";
  switch (value) {
    case PriorityClassNormal: text += "normal"; break;
    case PriorityClassIdle: text += "idle"; break;
    case PriorityClassHigh: text += "high"; break;
    case PriorityClassRealtime: text += "realtime"; break;
    // A class without a word of its own appears as its number, such as 16384.
    default: text += std::to_string(value); break;
  }
  return text + "\n";
}

std::string threadPriorityText(int value) {
  std::string text = "Thread priority set to ";
  switch (value) {
    case ThreadPriorityNormal: text += "normal"; break;
    case ThreadPriorityAboveNormal: text += "above normal"; break;
    case ThreadPriorityHighest: text += "highest"; break;
    case ThreadPriorityTimeCritical: text += "time critical"; break;
    case ThreadPriorityIdle: text += "idle"; break;
    case ThreadPriorityLowest: text += "lowest"; break;
    case ThreadPriorityBelowNormal: text += "below normal"; break;
    default: text += std::to_string(value); break;
  }
  return text + "\n";
}

void logPriorityClass(int value) { logLine(priorityClassText(value), TagEngineNote); }
void logThreadPriority(int value) { logLine(threadPriorityText(value), TagEngineNote); }
