#pragma once
// Key input for the kit: GetKey with type-ahead, hot keys and mouse clicks, and the
// emulated mouse driver.

#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// Waits for and returns the next key: one character, a zero byte and a scan code, a
// six-character mouse click text, or an empty text after a hot-key utility ran.
std::string GetKey(Kit& kit);
void WaitKey(Kit& kit);
void PushKey(Kit& kit, std::string_view text);
std::string ReadRawKey(Kit& kit);

void MouseInit(Kit& kit);
struct MouseRegisters {
  int ax = 0, bx = 0, cx = 0, dx = 0;
};
// The emulated mouse driver's functions, by their numbers in AX. Positions are in the
// driver's 640 x 200 grid; a number not named here returns the registers as given.
enum class MouseFunction : int {
  kReset = 0,        // ax -1 and bx -1 (two buttons) when a mouse is there, ax 0 when not
  kShow = 1,         // shows the pointer
  kHide = 2,         // hides the pointer
  kSetPosition = 4,  // moves the pointer to cx, dx
  kPressData = 5,    // ax the buttons held; bx presses of button bx since the last call, cx
                     // and dx where the latest one was
  kReleaseData = 6,  // the same for releases
};
MouseRegisters MouseCall(Kit& kit, MouseFunction function, int bx, int cx, int dx);

// " 22 50" for row 12 column 40.
std::string MouseClickText(int row, int column);
// True when the key is a click text; gives its row and column.
bool ReadMouseClick(std::string_view key, int& row, int& column);

}  // namespace gmecm::uikit
