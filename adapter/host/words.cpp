/*
 * Splits protocol lines into words, joins ranges of words and reads decimal numbers. Word
 * splitting is field splitting with a fixed blank set, which number reading also uses to skip
 * leading blanks. Text without digits reads as 0, so a caller that must tell it from a real zero
 * needs the strict digit test as well.
 */
#include "host/words.h"

#include <climits>
#include <cstring>

namespace {

const char* const WordSeparators = " \t\n\r\v\f";

// strchr also finds the set's terminating zero, so without the first test a NUL in the text would
// count as a separator.
bool isSeparator(char c) { return c != '\0' && std::strchr(WordSeparators, c) != nullptr; }

}  // namespace

std::vector<std::string> splitFields(const std::string& text, const char* delimiters) {
  std::vector<std::string> fields;
  auto isDelimiter = [&](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isDelimiter(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !isDelimiter(text[i])) ++i;
    if (i > start) fields.push_back(text.substr(start, i - start));
  }
  return fields;
}

std::vector<std::string> splitWords(const std::string& line) { return splitFields(line, WordSeparators); }

std::string joinWords(const std::vector<std::string>& words, size_t first, size_t last, char separator) {
  std::string joined;
  for (size_t i = first; i < last && i < words.size(); ++i) {
    if (i > first) joined += separator;
    joined += words[i];
  }
  return joined;
}

int readDecimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isSeparator(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication from overflowing; the extra one
    // above INT_MAX lets -2147483648 be read exactly.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

bool isDecimalWord(const std::string& word) {
  size_t i = (!word.empty() && (word[0] == '-' || word[0] == '+')) ? 1 : 0;
  if (i >= word.size()) return false;
  for (; i < word.size(); ++i)
    if (word[i] < '0' || word[i] > '9') return false;
  return true;
}
