#pragma once
// A small matcher for engine output lines (std::regex draws false warnings
// from g++ 12 under the sanitizers). In a pattern:
//   #  one or more digits
//   %  one space, digit or minus sign (a character of a fixed-width number)
//   @  a move in coordinate form, e2e4 or e7e8Q
//   ?  any one character
//   *  any run of characters, also none
// Every other character stands for itself.
#include <cctype>
#include <string>

inline bool matchesPattern(const char* text, const char* pattern) {
  auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
  auto isRank = [](char c) { return c >= '1' && c <= '8'; };
  switch (*pattern) {
    case '\0': return *text == '\0';
    case '*':
      for (const char* t = text;; ++t) {
        if (matchesPattern(t, pattern + 1)) return true;
        if (*t == '\0') return false;
      }
    case '#':
      if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
      while (std::isdigit(static_cast<unsigned char>(*text))) {
        ++text;
        if (matchesPattern(text, pattern + 1)) return true;
      }
      return false;
    case '%':
      return (*text == ' ' || *text == '-' || std::isdigit(static_cast<unsigned char>(*text))) &&
             matchesPattern(text + 1, pattern + 1);
    case '@':
      if (!(isFile(text[0]) && isRank(text[1]) && isFile(text[2]) && isRank(text[3]))) return false;
      if (text[4] == 'Q' || text[4] == 'R' || text[4] == 'B' || text[4] == 'N')
        if (matchesPattern(text + 5, pattern + 1)) return true;
      return matchesPattern(text + 4, pattern + 1);
    case '?': return *text != '\0' && matchesPattern(text + 1, pattern + 1);
    default: return *text == *pattern && matchesPattern(text + 1, pattern + 1);
  }
}

inline bool matchesPattern(const std::string& text, const char* pattern) {
  return matchesPattern(text.c_str(), pattern);
}

// A thinking line: depth, score, centiseconds and nodes in their columns,
// then the variation.
inline bool isThinkingLine(const std::string& line) {
  return matchesPattern(line, "%%#  %%%%%#  %%%%# %%%%%%%# *");
}

// Where the variation of a thinking line begins.
constexpr size_t ThinkingVariationColumn = 28;
