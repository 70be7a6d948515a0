// Word helpers of the protocol lines, shared by the UCI front end, the
// xboard back end and the position transfer.
#pragma once

#include <string>
#include <vector>

// The words of a protocol line (fields separated by white space).
std::vector<std::string> splitWords(const std::string& line);

// Fields separated by any of the delimiters; runs of delimiters separate
// like one and no field is empty.
std::vector<std::string> splitFields(const std::string& text, const char* delimiters);

// Words first..last-1 joined by the separator.
std::string joinWords(const std::vector<std::string>& words, size_t first, size_t last, char separator = ' ');

// Decimal text as UCI and xboard peers write numbers: optional leading
// blanks and sign, then digits up to the first non-digit; no digits gives 0.
// Values beyond the int range are clamped rather than wrapped.
int readDecimal(const std::string& text);

// A word that is nothing but an optional sign and digits.
bool isDecimalWord(const std::string& word);

inline bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
inline bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
