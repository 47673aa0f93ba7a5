/*
 * Measures text that carries in-line colour codes by counting the bars in it.
 */
#include "uikit/string.hpp"

namespace gmecm::uikit {

// "a|$V1b" is 6 characters, less 2 and 2 more: 2 are shown.
int VisibleLength(std::string_view text) {
  return static_cast<int>(text.size()) - 2 * CountOccurrences(text, "|") -
         2 * CountOccurrences(text, "|$");
}

int CountOccurrences(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace gmecm::uikit
