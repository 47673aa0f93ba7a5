#pragma once
// Text for the live pages, written only where it changes: a page that redraws its lines on
// every step leaves the screen untouched (and the terminal quiet) while nothing changes.

#include <initializer_list>
#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::pages {

// Writes `text` at (row, column) in the current colours, as PutText would, unless the
// screen already shows exactly that text in those colours there. Returns true when it
// wrote.
bool PutChanged(uikit::Kit& kit, int row, int column, std::string_view text, bool line_end = false);

// `text` cut so that, written from `column`, it ends in column 80 at the latest: for
// names and labels from a form file, which must not run on into the next row.
std::string_view WithinRow(int column, std::string_view text);

// The values rendered through `picture`, written as PutChanged writes them. A faulty
// picture writes nothing and gives an empty text; otherwise the text rendered.
std::string PutPictureChanged(uikit::Kit& kit, int row, int column, std::string_view picture,
                              std::initializer_list<float> values);

}  // namespace gmecm::pages
