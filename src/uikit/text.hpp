#pragma once
// The text helpers every screen uses. Texts are CP437 bytes; positions count from 1.
// Counts and positions out of range are clamped, never an error.

#include <string>
#include <string_view>

namespace gmecm::uikit {

// The longest text Spaces and Repeat make.
inline constexpr int kMaxTextLength = 32767;

// The first n characters (all of them when n is larger, none when n < 1).
std::string Left(std::string_view s, int n);
// The last n characters.
std::string Right(std::string_view s, int n);
// From position start (1-based; below 1 counts as 1) to the end, or at most len
// characters. Empty when start lies past the end or len < 1.
std::string Mid(std::string_view s, int start);
std::string Mid(std::string_view s, int start, int len);

// Position (1-based) of the first occurrence of find in s at or after start (below 1
// counts as 1); 0 when absent. An empty find is found at start, unless s is empty or
// start lies past its end.
int InStr(std::string_view s, std::string_view find);
int InStr(int start, std::string_view s, std::string_view find);

// Letters a-z become A-Z; every other byte stays.
std::string UpperCase(std::string_view s);
// The trimming set: without leading (LTrim), trailing (RTrim) or either (Trim) blanks.
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);
std::string Trim(std::string_view s);
// The same as views into `s`, without the leading or trailing characters that are in
// `strip` (blanks unless told): for text read in bulk, where no copy is wanted.
constexpr std::string_view LTrimView(std::string_view s, std::string_view strip = " ") {
  while (!s.empty() && strip.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  return s;
}
constexpr std::string_view RTrimView(std::string_view s, std::string_view strip = " ") {
  while (!s.empty() && strip.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}
constexpr std::string_view TrimView(std::string_view s, std::string_view strip = " ") {
  return RTrimView(LTrimView(s, strip), strip);
}
// n blanks; n copies of the character with the given code (its low 8 bits). n is clamped
// to 0..kMaxTextLength.
std::string Spaces(int n);
std::string Repeat(int n, int code);

}  // namespace gmecm::uikit
