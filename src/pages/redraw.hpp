#pragma once
// Drawing that leaves the screen alone where it already shows the right thing. The live
// pages draw their whole content on every turn of the acquisition cycle; going through
// these, a turn without a new data pack writes nothing, and one with a new pack writes only
// the figures that moved, so the terminal is sent only those cells.

#include <initializer_list>
#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::pages {

// Shows `text` at `row`, `column` in the kit's current colours. Only the run from the first
// to the last cell that differs is written; nothing at all when the screen already shows it.
// Text beyond column 80 is cut off (no wrap onto the next row).
void PutChanged(uikit::Kit& kit, int row, int column, std::string_view text);

// The values rendered through `picture` and shown as PutChanged does. A faulty picture
// shows nothing and gives an empty text; otherwise the text shown.
std::string PutPictureChanged(uikit::Kit& kit, int row, int column, std::string_view picture,
                              std::initializer_list<float> values);

}  // namespace gmecm::pages
