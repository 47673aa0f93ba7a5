#pragma once
// MenuSelect: a framed, shadowed list of items centred on the screen with a prompt line
// under it; the user picks one item with the arrows and Enter, a hot letter or a click.

#include <span>
#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// The item that shows as a blank line and that the arrows step over.
inline constexpr char kMenuSeparator = '\x1C';

// `items[0]` is not shown; the items shown are 1, 2, ... up to the first empty one or
// the last index (`items.size() - 1`, the array's upper bound). `hot_letters[k - 1]`
// selects index k, but only when the text is exactly as long as the upper bound;
// otherwise the space bar alone selects 1. Letters match regardless of case.
// `foreground` and `background` are the box colours, written back as OpenWindow adjusts
// them. Returns the chosen index, which may be a separator or lie beyond the shown items.
int MenuSelect(Kit& kit, std::span<const std::string> items, std::string_view hot_letters,
               std::string_view prompt, int& foreground, int& background);

}  // namespace gmecm::uikit
