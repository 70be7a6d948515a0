#pragma once
// Text helpers shared by every part of the adapter: trimming, word and field
// splitting of protocol lines, and backslash escapes of configured commands.

#include <string>
#include <string_view>

// The whitespace set trimmed by trimText and used by fieldOf by default.
inline constexpr std::string_view WhitespaceChars = " \t\n\r\v\f";

// Removes leading and trailing whitespace.
std::string trimText(std::string_view text);

// The n-th field (from 1) of the text; fields are maximal runs of characters
// not in delimiters, so runs of delimiters separate like one. Empty beyond
// the last field.
std::string fieldOf(std::string_view text, int n, std::string_view delimiters = WhitespaceChars);

// Resolves C-style backslash escapes (\n, \t, \", \\, \x41, \101 ...). An
// unknown escape keeps its backslash; a lone "\x" stays as it is.
std::string unescapeText(std::string_view text);
