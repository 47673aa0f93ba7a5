// The picker of the characters 128-255 that the field editor opens with Tab.

#include <string>

#include "keys/key_decoder.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {
namespace {

// Codes 128-255 in order: 8 rows of 16.
const std::string& PickerCharacters() {
  // The static is filled on the first call and shared afterwards. The counter is an int because a
  // char could not count past 255 to end the loop.
  static const std::string characters = [] {
    std::string text;
    for (int code = 128; code <= 255; ++code) text.push_back(static_cast<char>(code));
    return text;
  }();
  return characters;
}

}  // namespace

// Returns the chosen character as a one-character text, or an empty text after Esc or F1.
// Scrolling and the cursor are switched off while the box is open.
std::string PickCharacter(Kit& kit, int foreground, int background) {
  const int scroll_was = ScrollOff(kit);
  const int cursor_was_on = CursorOff(kit);

  // The box is 10 rows by 18 columns and opens just below and right of the cursor when it fits:
  // row 10, column 20 gives rows 11-20 and columns 21-38. Otherwise it opens at row 8, column 29.
  int top = 8, left = 29;
  const int row = kit.screen.CurrentRow(), column = kit.screen.CurrentColumn();
  if (row < 14 && column < 53) {
    top = row + 1;
    left = column + 1;
  }
  int fg = foreground, bg = background;
  OpenWindow(kit, {top, left, top + 9, left + 17}, WindowStyle::kSingle, fg, bg);
  const std::string& characters = PickerCharacters();
  for (int k = 0; k < 8; ++k) {
    WindowLocate(kit, k + 1, 1);
    WindowWrite(kit, std::string_view(characters).substr(static_cast<std::size_t>(16 * k), 16));
  }

  // The current character as a row 0-7 and column 0-15.
  int r = 0, c = 0;
  // Draws the cell at r, c, in swapped colours when it is the current one, and then puts the
  // window's colours back.
  auto draw = [&](bool current) {
    if (current) SetWindowColours(kit, bg, fg);
    WindowLocate(kit, r + 1, c + 1);
    WindowWrite(kit, std::string(1, characters[static_cast<std::size_t>(16 * r + c)]));
    if (current) SetWindowColours(kit, fg, bg);
  };
  draw(true);

  std::string picked;
  for (;;) {
    const std::string key = GetKey(kit);
    if (key.empty()) continue;  // a hot-key utility ran
    int click_row = 0, click_column = 0;
    if (ReadMouseClick(key, click_row, click_column)) {
      // The characters fill rows top+1..top+8 and columns left+1..left+16.
      const int pr = click_row - top - 1, pc = click_column - left - 1;
      // With top 11 and left 21, a click at row 13, column 25 gives pr 1 and pc 3, so index 19,
      // code 147. A click outside the characters is ignored.
      if (pr >= 0 && pr < 8 && pc >= 0 && pc < 16) {
        picked = characters.substr(static_cast<std::size_t>(16 * pr + pc), 1);
        break;
      }
      continue;
    }
    if (key == "\r") {
      picked = characters.substr(static_cast<std::size_t>(16 * r + c), 1);
      break;
    }
    if (key == "\x1B" || key == keys::ExtendedKey(keys::scan::kF1)) break;
    int next_r = r, next_c = c;
    if (key == keys::ExtendedKey(keys::scan::kLeft)) {
      // Adding 15 steps left without a negative remainder: column 0 goes to 15.
      next_c = (c + 15) % 16;
    } else if (key == keys::ExtendedKey(keys::scan::kRight)) {
      next_c = (c + 1) % 16;
    } else if (key == keys::ExtendedKey(keys::scan::kUp)) {
      next_r = (r + 7) % 8;
    } else if (key == keys::ExtendedKey(keys::scan::kDown)) {
      next_r = (r + 1) % 8;
    } else {
      kit.speaker.Beep();
      continue;
    }
    // The old cell must be redrawn before r and c change, because draw reads them.
    draw(false);
    r = next_r;
    c = next_c;
    draw(true);
  }

  CloseWindow(kit);
  if (cursor_was_on == 1) CursorOn(kit);
  if (scroll_was != 0) ScrollOn(kit);
  return picked;
}

}  // namespace gmecm::uikit
