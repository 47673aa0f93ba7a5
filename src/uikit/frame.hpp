#pragma once
// Frames with shadows, filled rectangles and the boxes built on windows.

#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// Style 0 none, 1 single line, 2 double line; the shadow in role I on `shadow_background`.
void DrawFrame(Kit& kit, int top, int left, int bottom, int right, int style,
               int shadow_background);
// Fills the rectangle with the first character of `character`; current colours kept.
void FillArea(Kit& kit, int top, int left, int bottom, int right, std::string_view character,
              int foreground, int background);
// A double-framed window centred for the lines (separated by carriage returns), left open.
void OpenTextWindow(Kit& kit, std::string_view text, int foreground, int background);
// Shows the text and waits: any key (result 0) when `keys` is empty, else WaitForKeyIn.
int PromptBox(Kit& kit, std::string_view text, int foreground, int background,
              std::string_view keys);
void WaitMessage(Kit& kit, std::string_view text, int foreground, int background);
// Esc gives 0, a listed key its position from 1, a click on an "F1".."F6" footer button
// 119-124; other keys are ignored.
int WaitForKeyIn(Kit& kit, std::string_view keys);

}  // namespace gmecm::uikit
