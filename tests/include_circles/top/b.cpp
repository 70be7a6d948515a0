// top/b -> lower/c
#include "b.h"
#include "lower/c.h"
