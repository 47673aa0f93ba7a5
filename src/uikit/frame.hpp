#pragma once
// Frames with shadows, filled rectangles and the boxes built on windows.

#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// A rectangle of screen cells, its corners included: rows top..bottom, columns left..right.
struct Rect {
  int top = 1, left = 1, bottom = 1, right = 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// How a frame (and the window it belongs to) is drawn: no frame and no shadow, a single or
// a double line with its shadow, or the shadow alone.
enum class WindowStyle : int { kNone = 0, kSingle = 1, kDouble = 2, kShadowOnly = 3 };

// The frame on the rectangle's edge, in white on the current background, and its shadow in
// role I on `shadow_background`; the inside is not touched.
void DrawFrame(Kit& kit, Rect frame, WindowStyle style, int shadow_background);
// Fills the rectangle with the first character of `character`; current colours kept.
void FillArea(Kit& kit, Rect area, std::string_view character, int foreground, int background);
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
