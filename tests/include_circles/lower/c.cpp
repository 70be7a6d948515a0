// lower/c -> top/a closes the circle top/a -> top/b -> lower/c.
#include "c.h"
#include "top/a.h"
