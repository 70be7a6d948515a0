#include "host/priority_follow.h"

#include "host/adapter_config.h"
#include "host/adapter_state.h"
#include "host/engine_process.h"
#include "host/priority.h"

void followPriority() {
  // 1.-3. a GUI's lowering is taken over; the adapter's own return to
  // normal does not undo it.
  int currentClass = PriorityClassNormal;
  int currentThread = ThreadPriorityNormal;
  readPriorityChangeSinceLaunch(currentClass, currentThread);
  if (currentClass != PriorityClassNormal) adapterConfig.requestedPriorityClass = currentClass;
  const int classToApply = adapterConfig.requestedPriorityClass;
  if (currentThread != ThreadPriorityNormal) adapterConfig.Priority = currentThread;

  // 4. not while the engine is being started or stopped, nor when idle.
  if (!priorityFollowEnabled || adapterConfig.RunIdle) return;

  // 5.-6.
  if (classToApply != engineProcess.priorityClass()) {
    engineProcess.setPriorityClass(classToApply);
    logPriorityClass(classToApply);
    if (adapterConfig.RunIdle) return;
  }
  const int threadToApply = adapterConfig.Priority;
  if (threadToApply != engineProcess.threadPriority()) {
    engineProcess.setThreadPriority(threadToApply);
    logThreadPriority(threadToApply);
  }
}
