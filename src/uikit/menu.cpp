/*
 * Sizes a box from the item and prompt widths, opens it as a window, then loops on GetKey until
 * Enter, a click on an item, a hot letter or the space bar settles the choice. An arrow only moves
 * the highlight, and a key with no meaning here beeps. The loop has no cancel key, so an index is
 * always what comes back. The cursor and the colour lock are put back as they were found.
 */
#include "uikit/menu.hpp"

#include <algorithm>
#include <cmath>

#include "keys/key_decoder.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/frame.hpp"
#include "uikit/string.hpp"
#include "uikit/window.hpp"
#include "util/one_based.hpp"

namespace gmecm::uikit {
namespace {

// The integer part of v / 2, rounded toward minus infinity as the layout wants it.
int HalfDown(int v) {
  // Plain integer division would give -1 for -3; this gives -2, which arises when a text is 83
  // columns wide.
  return static_cast<int>(std::floor(v / 2.0));
}

char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the box and its parts stand, in screen coordinates.
struct MenuLayout {
  int n = 0;             // items shown
  int indent = 1;        // blanks before each item
  Rect box{0, 0, 0, 0};  // the frame
  int prompt_blanks = 0;
};

MenuLayout Layout(std::span<const std::string> items, int n, std::string_view prompt) {
  MenuLayout m;
  m.n = n;
  int w = 0;
  for (int k = 1; k <= n; ++k) w = std::max(w, VisibleLength(util::At(items, k)));
  const int p = VisibleLength(prompt);
  if (p > w) {
    // A prompt of 20 over items of 15 gives an indent of 2, and the box then takes the prompt's
    // width.
    m.indent = HalfDown(p - w);
    w = p;
  }
  // With n = 5 the frame runs from row 9 to 17, leaving rows 10-14 for the items, 15 empty and 16
  // for the prompt.
  m.box.top = HalfDown(25 - n) - 1;
  m.box.bottom = m.box.top + n + 3;
  m.box.left = HalfDown(80 - w) - 3;
  m.box.right = m.box.left + w + 3;
  m.prompt_blanks = HalfDown(m.box.right - m.box.left - p);
  return m;
}

}  // namespace

int MenuSelect(Kit& kit, std::span<const std::string> items, std::string_view hot_letters,
               std::string_view prompt, int& foreground, int& background) {
  const int upper = items.empty() ? 0 : static_cast<int>(items.size()) - 1;
  // Any index outside 1..upper reads as empty text, so callers may probe 0 or n + 1 without a
  // bounds check.
  auto item = [&](int k) -> std::string_view {
    return k >= 1 && k <= upper ? std::string_view(util::At(items, k)) : "";
  };
  auto is_separator = [&](int k) { return item(k).size() == 1 && item(k)[0] == kMenuSeparator; };
  // A separator shows as a blank line.
  auto shown = [&](int k) { return is_separator(k) ? std::string_view() : item(k); };

  int n = 0;
  while (n < upper && !item(n + 1).empty()) ++n;
  const MenuLayout m = Layout(items, n, prompt);
  const bool letters_on = static_cast<int>(hot_letters.size()) == upper;

  const int cursor_was_on = CursorOff(kit);
  OpenWindow(kit, m.box, WindowStyle::kSingle, foreground, background);
  // Read after OpenWindow, which may have changed the background.
  const int highlight_fg = background;
  const int highlight_bg = kit.KitColours[role::C];

  for (int k = 1; k <= n; ++k) {
    WindowLocate(kit, k, 1);
    WindowWrite(kit, std::string(static_cast<std::size_t>(m.indent), ' ') + std::string(shown(k)));
  }
  WindowLocate(kit, n + 2, 1);
  WindowWrite(kit, std::string(static_cast<std::size_t>(std::max(0, m.prompt_blanks)), ' ') +
                       std::string(prompt));

  auto draw = [&](int k, bool highlighted) {
    if (highlighted) SetWindowColours(kit, highlight_fg, highlight_bg);
    WindowLocate(kit, k, m.indent + 1);
    WindowWrite(kit, shown(k));
    if (highlighted) SetWindowColours(kit, foreground, background);
  };

  int index = 1;
  {
    const int lock_was = ColourLockOn(kit);
    draw(index, true);
    // Released only if it was off before, so a lock the caller holds survives.
    if (lock_was == 0) ColourLockOff(kit);
  }

  for (;;) {
    const std::string key = GetKey(kit);
    if (key.empty()) continue;  // a hot-key utility ran
    const int previous = index;
    bool done = false;
    int row = 0, column = 0;
    if (ReadMouseClick(key, row, column)) {
      const Rect& b = m.box;
      // The rows that pass are top + 1 to top + n, so the index stays within 1..n; a separator's
      // row can be picked too.
      if (b.top < row && row < b.bottom - 2 && b.left + 2 < column && column < b.right - 2) {
        index = row - b.top;
        done = true;
      }
    } else if (key.size() == 2 && key[0] == '\0') {
      const int code = static_cast<unsigned char>(key[1]);
      if (code == keys::scan::kDown) {
        index = index + 1 > n ? 1 : index + 1;
        if (is_separator(index)) index = index + 1 > n ? 1 : index + 1;
      } else if (code == keys::scan::kUp) {
        // From item 1 this reaches 0, which is no separator, and the last test then wraps it to n.
        index -= 1;
        if (is_separator(index)) index -= 1;
        if (index < 1) index = n;
      } else {
        kit.speaker.Beep();
      }
    } else if (key == "\r") {
      done = true;
    } else if (key.size() == 1) {
      if (letters_on) {
        const char wanted = UpperLetter(key[0]);
        // The first match wins, and its position may lie beyond n.
        for (std::size_t k = 0; k < hot_letters.size(); ++k) {
          if (UpperLetter(hot_letters[k]) == wanted) {
            index = static_cast<int>(k) + 1;
            done = true;
            break;
          }
        }
      } else if (key == " ") {
        index = 1;
        done = true;
      }
      if (!done) kit.speaker.Beep();
    }
    if (done) break;
    if (index != previous) {
      draw(previous, false);
      draw(index, true);
    }
  }

  CloseWindow(kit);
  if (cursor_was_on == 1) CursorOn(kit);
  if (kit.MousePresent != 0) MouseCall(kit, MouseFunction::kHide, 0, 0, 0);
  // Runs after the window is closed, so the box's area ends up blank and the caller has to redraw
  // what belongs there.
  FillArea(kit, m.box, " ", kit.foreground, kit.background);
  return index;
}

}  // namespace gmecm::uikit
