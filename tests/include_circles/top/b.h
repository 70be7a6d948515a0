/* Declares b() and includes nothing; the circle's next step lies in b.cpp. */
int b();
