#pragma once
// What the machine gives this process.

// The hardware threads the process may run on: those of its CPU affinity
// (taskset, a container's CPU set), not all of the machine's; at least 1.
int usableHardwareThreads();
