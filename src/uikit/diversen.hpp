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
MouseRegisters MouseCall(Kit& kit, int ax, int bx, int cx, int dx);

// " 22 50" for row 12 column 40.
std::string MouseClickText(int row, int column);
// True when the key is a click text; gives its row and column.
bool ReadMouseClick(std::string_view key, int& row, int& column);

}  // namespace gmecm::uikit
