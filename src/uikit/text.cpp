/*
 * Cuts, searches, trims and builds byte strings, turning 1-based positions into the 0-based
 * offsets of the standard library. Counts are clamped first, because substr throws on an offset
 * past the end. No state is kept between calls.
 */
#include "uikit/text.hpp"

#include <algorithm>

namespace gmecm::uikit {

namespace {

std::size_t Count(std::string_view s, int n) {
  return n < 1 ? 0 : std::min(s.size(), static_cast<std::size_t>(n));
}

std::size_t Length(int n) {
  return static_cast<std::size_t>(std::clamp(n, 0, kMaxTextLength));
}

}  // namespace

std::string Left(std::string_view s, int n) {
  return std::string(s.substr(0, Count(s, n)));
}

std::string Right(std::string_view s, int n) {
  // A count of 0 gives the offset s.size(), which substr accepts and answers with empty text.
  return std::string(s.substr(s.size() - Count(s, n)));
}

std::string Mid(std::string_view s, int start) {
  const auto from = static_cast<std::size_t>(std::max(start, 1) - 1);
  return from < s.size() ? std::string(s.substr(from)) : std::string();
}

std::string Mid(std::string_view s, int start, int len) {
  // Mid("abcdef", 3, 2) takes "cdef" first, then its first two characters, "cd".
  return Left(Mid(s, start), len);
}

int InStr(std::string_view s, std::string_view find) {
  return InStr(1, s, find);
}

int InStr(int start, std::string_view s, std::string_view find) {
  const auto from = static_cast<std::size_t>(std::max(start, 1) - 1);
  // Tested before the search, so even an empty find gives 0 here.
  if (s.empty() || from >= s.size()) return 0;
  const std::size_t at = s.find(find, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale; bytes from 128 up stay.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LTrim(std::string_view s) {
  return std::string(LTrimView(s));
}

std::string RTrim(std::string_view s) {
  return std::string(RTrimView(s));
}

std::string Trim(std::string_view s) {
  return std::string(TrimView(s));
}

std::string Spaces(int n) {
  return std::string(Length(n), ' ');
}

std::string Repeat(int n, int code) {
  // Code 321 keeps its low byte 65 and gives "A".
  return std::string(Length(n), static_cast<char>(static_cast<unsigned char>(code & 0xFF)));
}

}  // namespace gmecm::uikit
