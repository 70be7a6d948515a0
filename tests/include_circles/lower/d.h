// Reached from the circle, but reaches nothing back: not in it.
int d();
