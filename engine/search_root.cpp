#include "search_root.h"

#include "clock.h"
#include "interface.h"

int searchStartMs = 0;
int iterationDepth = 0;
int rootMoveCount = 0;
int rootMoveIndex = 0;
long long nodeCount = 0;
long long totalNodes = 0;

void printSearchUpdate() {
    output("stat01: %d %lld %d %d %d\n", (getSysMilliSecs() - searchStartMs) / 10, nodeCount,
           iterationDepth, rootMoveCount - rootMoveIndex - 1, rootMoveCount);
}
