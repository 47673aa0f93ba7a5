#pragma once
// The window stack: up to four windows opened over the screen and closed in reverse
// order, each giving back exactly what was under it; text with in-line colour codes.

#include <string_view>

#include "uikit/frame.hpp"
#include "uikit/kit.hpp"

namespace gmecm::uikit {

// Sets the stack up on first use: entry 0 is the whole screen, its colours those of the
// top-left cell. Every operation of the stack calls it.
void EnsureWindowStack(Kit& kit);

// Returns the new window's number 1-4, or 0 when four are open (nothing drawn).
// Equal colours draw the window 7 on 0 and are written back so.
// The window stands on `frame` (its text area inside the frame's lines when it has any).
int OpenWindow(Kit& kit, Rect frame, WindowStyle style, int& foreground, int& background);
// 0 when no window is open; otherwise closes the top window and returns non-zero.
int CloseWindow(Kit& kit);
int WindowCount(Kit& kit);
void WindowLocate(Kit& kit, int row, int column);
void WindowNewLine(Kit& kit);
void WindowWrite(Kit& kit, std::string_view text);
void GetWindowColours(Kit& kit, int& foreground, int& background);
void SetWindowColours(Kit& kit, int foreground, int background);
// Each returns the previous value: -1 on, 0 off.
int ScrollOff(Kit& kit);
int ScrollOn(Kit& kit);
int ColourLockOn(Kit& kit);
int ColourLockOff(Kit& kit);

}  // namespace gmecm::uikit
