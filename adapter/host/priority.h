#pragma once
// Priority control: the priority the GUI gives the adapter is passed on to
// the engine. The adapter speaks in priority classes and thread levels; on
// Linux both map to nice values (the class to the process, the level as an
// offset for the engine's main thread). The system calls sit behind
// PrioritySystem so that the decisions can be tested without privileges.

#include <string>

#include "host/priority_levels.h"

// The operating-system side: read and change the nice value of a task
// (0 = the calling thread). Answers false when the system refuses.
class PrioritySystem {
 public:
  virtual ~PrioritySystem() = default;
  virtual bool readNice(int task, int& nice) = 0;
  virtual bool writeNice(int task, int nice) = 0;
  // The thread id of the calling thread.
  virtual int currentTask() = 0;
};

// The system in use; tests install a fake (nullptr restores the real one).
PrioritySystem& prioritySystem();
void setPrioritySystem(PrioritySystem* system);

// Mapping between classes / levels and nice values.
int niceOfPriorityClass(int priorityClass);
int niceOffsetOfThreadPriority(int threadPriority);
int niceFor(int priorityClass, int threadPriority);  // clamped to -20..19
int priorityClassOfNice(int nice);
int threadPriorityOfNice(int nice, int priorityClass);

// The adapter's own process class and main-thread level, read and set
// through the system; failures are ignored.
int readAdapterPriorityClass();
int readAdapterThreadPriority();
void setAdapterPriorityClass(int priorityClass);
void setAdapterThreadPriority(int threadPriority);
// Applies a thread level to the calling thread (used by the threads' start).
void applyThreadPriorityToCurrentThread(int threadPriority);

// Main routine step 3: remember the GUI's priority and run the adapter at normal.
void takeOverLaunchPriority();
// The class and level the GUI has given the adapter since it settled after
// start-up; both normal when nothing changed (the adapter's own return to
// normal is no change). The follow-up (host/priority_follow.h) passes them on.
void readPriorityChangeSinceLaunch(int& priorityClass, int& threadPriority);

// "Priority class set to ..." / "Thread priority set to ..." with tag "S-".
std::string priorityClassText(int value);
std::string threadPriorityText(int value);
void logPriorityClass(int value);
void logThreadPriority(int value);
