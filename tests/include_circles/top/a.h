// top/a -> top/b (beside it) and lower/d (from the root); <vector> is no unit.
#include <vector>

#include "b.h"
#include "lower/d.h"
