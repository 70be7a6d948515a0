/* Declares c() and includes nothing, so the path through this header stops here. */
int c();
