#pragma once
// The search's score scale, which the tablebase probes map their values
// onto: centipawns for the side to move, within the full window.

constexpr int SearchWindow = 32000;        // full window; a capturable king scores this
constexpr int MatedScore = -29999;         // mated at the root's children; + ply / 2 below
constexpr int MateScoreThreshold = 20000;  // |score| at or above this is a mate score
