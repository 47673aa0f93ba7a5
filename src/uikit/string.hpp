#pragma once
// Text measurement that knows the kit's colour codes.

#include <string_view>

namespace gmecm::uikit {

// Length without colour codes: minus 2 per "|", minus 2 more per "|$".
int VisibleLength(std::string_view text);
// Occurrences of `part`, the search resuming one character after each match.
int CountOccurrences(std::string_view text, std::string_view part);

}  // namespace gmecm::uikit
