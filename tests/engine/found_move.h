#pragma once
// The statistics block that ends a search of the engine program: the move
// found with its score, and the tablebase probes and hits.
#include <cstdio>
#include <string>

#include "engine_child.h"

struct FoundMove {
  std::string move;
  int score = 0;
  int probes = -1;
  int hits = -1;
};

// Starts a search of `setboardFen` ("PLACEMENT SIDE CASTLING EP ..."), reads
// its statistics block and the move, and puts the engine into force mode.
// An empty move when no "Found move: " line came within timeoutMs.
inline FoundMove searchOnce(EngineChild& engine, const std::string& setboardFen, int timeoutMs) {
  engine.send("setboard " + setboardFen);
  engine.send("go");
  FoundMove found;
  const auto line = engine.waitForPrefix("Found move: ", timeoutMs);
  if (!line) return found;
  char move[32] = {};
  std::sscanf(line->c_str(), "Found move: %31s %d", move, &found.score);
  found.move = move;
  const auto egtb = engine.waitForPrefix("EGTB", ReplyTimeoutMs);
  if (egtb) std::sscanf(egtb->c_str(), "EGTB      : TBProbes: %d TBHits: %d", &found.probes, &found.hits);
  engine.waitForPrefix("move ", ReplyTimeoutMs);
  engine.send("force");
  return found;
}
