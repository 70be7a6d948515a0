#pragma once
// The engine's name and version tag; the tag also names the settings and
// learn files.
inline constexpr const char* EngineName = "Duskwing";
inline constexpr const char* VersionTag = "C10_x64_QX";
