#pragma once
// Text for the live pages, written only where it changes: a page that redraws its lines on
// every step leaves the screen untouched (and the terminal quiet) while nothing changes.

#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::pages {

// Writes `text` at (row, column) in the current colours, as PutText would, unless the
// screen already shows exactly that text in those colours there. Returns true when it
// wrote.
bool PutChanged(uikit::Kit& kit, int row, int column, std::string_view text, bool line_end = false);

}  // namespace gmecm::pages
