/*
 * Draws frames, shadows and filled rectangles on the screen, and builds centred text boxes that
 * can wait for a key. Drawing goes through PutAt, which clips to the screen, and the frame and
 * fill routines put the caller's colours back when they finish. A prompt opens its window, waits
 * and closes it again, while OpenTextWindow on its own leaves the closing to its caller. A wait
 * for listed keys also takes mouse clicks and turns the choice into a number.
 */
#include "uikit/frame.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/number_text.hpp"
#include "uikit/string.hpp"
#include "uikit/text.hpp"
#include "uikit/window.hpp"
#include "video/text_screen.hpp"

namespace gmecm::uikit {
namespace {

constexpr char kFullBlock = static_cast<char>(219);
constexpr char kUpperHalfBlock = static_cast<char>(223);

struct FrameCharacters {
  char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

// Writes the part of `text` that falls on the screen, starting at row, column.
void PutAt(Kit& kit, int row, int column, std::string_view text) {
  if (row < 1 || row > video::kRows || column > video::kColumns) return;
  // A start left of the screen drops the hidden characters: column -2 cuts three and the rest
  // begins at column 1.
  if (column < 1) {
    const auto cut = static_cast<std::size_t>(1 - column);
    if (cut >= text.size()) return;
    text.remove_prefix(cut);
    column = 1;
  }
  text = text.substr(0, static_cast<std::size_t>(video::kColumns - column + 1));
  kit.screen.MoveCursor(row, column);
  kit.screen.PutText(text, false);
}

// The views point into `text`, which must outlive them. A carriage return ends a line, so "a\r"
// gives one line, "a\r\rb" gives three with an empty one between, and empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t cr = text.find('\r');
    lines.push_back(text.substr(0, cr));
    if (cr == std::string_view::npos) break;
    text.remove_prefix(cr + 1);
  }
  return lines;
}

}  // namespace

void DrawFrame(Kit& kit, Rect frame, WindowStyle style, int shadow_background) {
  if (style == WindowStyle::kNone) return;
  EnsureWindowStack(kit);
  const auto [top, left, bottom, right] = frame;
  const int fg = kit.foreground;
  const int bg = kit.background;
  const int shadow = kit.KitColours[role::I];

  // Any other style draws the shadow only.
  const bool lines = style == WindowStyle::kSingle || style == WindowStyle::kDouble;
  const FrameCharacters c = style == WindowStyle::kDouble
                                ? FrameCharacters{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'}
                                : FrameCharacters{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
  const int inner = right - left - 1;
  const auto frame_colours = [&] { SetColour(kit, 15, bg); };
  // The blocks take the foreground colour; `shadow_background` shows in the lower half of the half
  // blocks.
  const auto shadow_colours = [&] { SetColour(kit, shadow, shadow_background); };

  frame_colours();
  if (lines) PutAt(kit, top, left, c.top_left + Repeat(inner, c.horizontal) + c.top_right);
  for (int row = top + 1; row < bottom; ++row) {
    // Needed on each row, because the shadow cell of the row before changed the colours.
    frame_colours();
    if (lines) {
      PutAt(kit, row, left, std::string_view(&c.vertical, 1));
      PutAt(kit, row, right, std::string_view(&c.vertical, 1));
    }
    shadow_colours();
    PutAt(kit, row, right + 1, std::string(1, kFullBlock));
  }
  frame_colours();
  if (lines) PutAt(kit, bottom, left, c.bottom_left + Repeat(inner, c.horizontal) + c.bottom_right);
  shadow_colours();
  PutAt(kit, bottom, right + 1, std::string(1, kFullBlock));
  // The bottom shadow starts two columns in and ends under the side shadow: a frame on columns 10
  // to 70 gets 60 half blocks, on columns 12 to 71.
  PutAt(kit, bottom + 1, left + 2, Repeat(right - left, kUpperHalfBlock));
  SetColour(kit, fg, bg);
}

void FillArea(Kit& kit, Rect area, std::string_view character, int foreground, int background) {
  const int fg = kit.foreground;
  const int bg = kit.background;
  SetColour(kit, foreground, background);
  const std::string row_text =
      Repeat(area.right - area.left + 1, character.empty() ? ' ' : character[0]);
  for (int row = area.top; row <= area.bottom; ++row) PutAt(kit, row, area.left, row_text);
  SetColour(kit, fg, bg);
}

void OpenTextWindow(Kit& kit, std::string_view text, int foreground, int background) {
  const std::vector<std::string_view> lines = SplitLines(text);
  const int s = static_cast<int>(lines.size());
  int w = 0;
  for (std::string_view line : lines) w = std::max(w, VisibleLength(line));

  // The box is four rows and four columns larger than the text, for the frame and a blank on each
  // side. Three lines give rows 9 to 15, four give 9 to 16; the odd and even cases below keep that
  // margin exact.
  const int top = IntPart((20 - s) / 2.0) + 1;
  const int left = IntPart((76 - w) / 2.0) + 1;
  const int bottom = (s % 2 != 0 ? 24 : 25) - top;
  const int right = (w % 2 != 0 ? 80 : 81) - left;
  OpenWindow(kit, {top, left, bottom, right}, WindowStyle::kDouble, foreground, background);

  const auto next_line = [&kit] {
    // Must come before the locate, which reads the row the cursor has moved to.
    WindowNewLine(kit);
    WindowLocate(kit, kit.windows.entries[static_cast<std::size_t>(kit.windows.count)].CursorRow,
                 2);
  };
  next_line();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    WindowWrite(kit, lines[i]);
    // SplitLines gives no extra line for a trailing carriage return, so the cursor is moved to
    // that empty line here.
    const bool ended_by_cr = i + 1 < lines.size() || text.ends_with('\r');
    if (ended_by_cr) next_line();
  }
}

int PromptBox(Kit& kit, std::string_view text, int foreground, int background,
              std::string_view keys) {
  OpenTextWindow(kit, text, foreground, background);
  const int was_shown = CursorOff(kit);
  int result = 0;
  if (keys.empty()) {
    WaitKey(kit);
  } else {
    result = WaitForKeyIn(kit, keys);
  }
  CloseWindow(kit);
  // The cursor comes back only if it was on before the box.
  if (was_shown == 1) CursorOn(kit);
  return result;
}

void WaitMessage(Kit& kit, std::string_view text, int foreground, int background) {
  PromptBox(kit, text, foreground, background, "");
}

int WaitForKeyIn(Kit& kit, std::string_view keys) {
  std::string accepted = "\x1b";
  accepted += keys;
  for (;;) {
    std::string key = GetKey(kit);
    int row = 0;
    int column = 0;
    if (ReadMouseClick(key, row, column)) {
      const int attr = kit.screen.ReadCell(row, column, 1);
      // Walks left over cells of the same attribute to the start of the clicked button, so a click
      // anywhere on its label counts.
      int first = column;
      while (first > 1 && kit.screen.ReadCell(row, first - 1, 1) == attr) --first;
      const int c1 = kit.screen.ReadCell(row, first, 0);
      const int c2 = kit.screen.ReadCell(row, first + 1, 0);
      // Character codes added: "F1" is 70 + 49 = 119. This returns whether or not `keys` lists the
      // button.
      if (c1 == 'F' && c2 >= '1' && c2 <= '6') return c1 + c2;
      key = std::string(1, static_cast<char>(kit.screen.ReadCell(row, column, 0)));
    }
    // An empty key is found at the first place, like Esc.
    const std::size_t found = accepted.find(key);
    if (found == std::string::npos) continue;
    // Zero bytes before the match are not counted, so a key of a zero and a code takes one
    // position: with A, zero-and-code, B listed, B is found at 4 and gives 3.
    const auto zeros =
        std::count(accepted.begin(), accepted.begin() + static_cast<long>(found), '\0');
    return static_cast<int>(found) - static_cast<int>(zeros);
  }
}

}  // namespace gmecm::uikit
