/*
 * Asks the Linux scheduler which CPUs the calling thread may use, to count them, share them out
 * among helper threads and move a thread onto one.
 */
#include "hardware.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int usableHardwareThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
  const unsigned machine = std::thread::hardware_concurrency();
  return machine == 0 ? 1 : static_cast<int>(machine);
}

void helperCpus(int* cpus, int count) {
  std::fill(cpus, cpus + count, -1);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  const int current = sched_getcpu();
  int others[CPU_SETSIZE];
  int found = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed) && cpu != current) others[found++] = cpu;
  if (found == 0) return;
  // With CPUs 1 and 2 in others and a count of 5, the helpers get 1, 2, 1, 2, 1.
  for (int k = 0; k < count; ++k) cpus[k] = others[k % found];
}

void moveThreadTo(int cpu) {
  if (cpu < 0 || cpu >= CPU_SETSIZE) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed)) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  // The saved mask is put back only after the narrowing succeeded; a refused one has changed
  // nothing.
  if (sched_setaffinity(0, sizeof one, &one) == 0) sched_setaffinity(0, sizeof allowed, &allowed);
}
