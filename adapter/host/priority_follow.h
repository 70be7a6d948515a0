#pragma once
// The periodic priority follow-up: a priority the GUI gives the adapter
// after start-up is taken over into the settings and passed on to the
// engine.

// The follow-up runs whenever the main routine's wait times out.
inline constexpr int PriorityFollowIntervalMs = 5000;

void followPriority();
