#pragma once
// The priority classes and thread levels the adapter speaks in (host/priority.h
// maps them to nice values); the settings hold them too.

// Priority classes.
inline constexpr int PriorityClassNormal = 32;
inline constexpr int PriorityClassIdle = 64;
inline constexpr int PriorityClassHigh = 128;
inline constexpr int PriorityClassRealtime = 256;
inline constexpr int PriorityClassBelowNormal = 16384;
inline constexpr int PriorityClassAboveNormal = 32768;

// Thread priority levels.
inline constexpr int ThreadPriorityIdle = -15;
inline constexpr int ThreadPriorityLowest = -2;
inline constexpr int ThreadPriorityBelowNormal = -1;
inline constexpr int ThreadPriorityNormal = 0;
inline constexpr int ThreadPriorityAboveNormal = 1;
inline constexpr int ThreadPriorityHighest = 2;
inline constexpr int ThreadPriorityTimeCritical = 15;
