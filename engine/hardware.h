#pragma once
// What the machine gives this process.

// The hardware threads the process may run on: those of its CPU affinity
// (taskset, a container's CPU set), not all of the machine's; at least 1.
int usableHardwareThreads();

// CPUs for `count` helper threads of the calling thread: the CPUs it may run
// on other than the one it runs on now, in order, used again from the first
// when there are fewer; -1 each where nothing is known.
void helperCpus(int* cpus, int count);
// Moves the calling thread onto `cpu` at once, then lets it run on every
// CPU it could before again (the scheduler may move it later as it likes);
// does nothing for -1 or a CPU the thread may not use.
void moveThreadTo(int cpu);
