/*
 * Holds the text screen as an array of character-and-attribute cells and does cursor, colour,
 * scrolling and rectangle work on it in memory. Writing goes through PutText, which takes the
 * current colours, wraps after the last column through NewLine and so scrolls the viewport's rows
 * when needed. Rows and columns count from 1, and positions off the screen are clamped or ignored.
 */
#include "video/text_screen.hpp"

#include <algorithm>

namespace gmecm::video {
namespace {

int Clamp(int v, int lo, int hi) {
  return std::max(lo, std::min(hi, v));
}
std::size_t Index(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}
bool OnScreen(int row, int column) {
  return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

}  // namespace

std::uint8_t MakeAttribute(int foreground, int background) {
  const int fg = foreground & 15;
  // Blink is 16 in a colour number but bit 7 of the attribute: 30 on 1 gives 14 | 16 | 128 = 158.
  const int blink = (foreground & 16) ? 128 : 0;
  const int bg = background & 7;
  return static_cast<std::uint8_t>(fg | (bg << 4) | blink);
}

TextScreen::TextScreen() : cells_(static_cast<std::size_t>(kRows * kColumns)) {}

void TextScreen::MoveCursor(int row, int column) {
  row_ = Clamp(row, 1, kRows);
  column_ = Clamp(column, 1, kColumns);
  Touch();
}

void TextScreen::MoveCursor(int row, int column, bool visible) {
  MoveCursor(row, column);
  SetCursorVisible(visible);
}

void TextScreen::SetCursorVisible(bool visible) {
  if (cursor_visible_ != visible) {
    cursor_visible_ = visible;
    Touch();
  }
}

void TextScreen::SetTextColours(int foreground) {
  foreground_ = Clamp(foreground, 0, 31);
}

void TextScreen::SetTextColours(int foreground, int background) {
  // The foreground is clamped but the background masked: 40 becomes 31, while 9 becomes 1.
  foreground_ = Clamp(foreground, 0, 31);
  background_ = background & 7;
}

void TextScreen::NewLine() {
  column_ = 1;
  // Scrolls only from the viewport's bottom row. Elsewhere the cursor moves down, and on the
  // screen's last row outside the viewport it stays on that row.
  if (row_ == view_bottom_) {
    ScrollRect(view_top_, 1, view_bottom_, kColumns, 1, MakeAttribute(foreground_, background_));
  } else if (row_ < kRows) {
    ++row_;
  }
}

void TextScreen::PutText(std::string_view text, bool line_end) {
  const std::uint8_t attr = MakeAttribute(foreground_, background_);
  for (char c : text) {
    // The wrap waits for the next character, so column_ may rest one past the last column. A text
    // that just fills the bottom row therefore doesn't scroll, and with line_end it moves down
    // once, not twice.
    if (column_ > kColumns) NewLine();
    cells_[Index(row_, column_)] = Cell{static_cast<std::uint8_t>(c), attr};
    ++column_;
  }
  if (line_end) NewLine();
  Touch();
}

void TextScreen::PutSpaces(int count) {
  if (count > 0) PutText(std::string(static_cast<std::size_t>(count), ' '), false);
}

void TextScreen::ClearScreen() {
  const Cell blank{' ', MakeAttribute(foreground_, background_)};
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(Index(view_top_, 1)),
            cells_.begin() + static_cast<std::ptrdiff_t>(Index(view_bottom_, kColumns) + 1), blank);
  row_ = view_top_;
  column_ = 1;
  Touch();
}

void TextScreen::SetViewport(int top, int bottom) {
  top = Clamp(top, 1, kRows);
  bottom = Clamp(bottom, 1, kRows);
  if (top > bottom) std::swap(top, bottom);
  // The cursor isn't moved into the new range, so it can stand outside it.
  view_top_ = top;
  view_bottom_ = bottom;
  row_ = Clamp(row_, 1, kRows);
}

int TextScreen::ReadCell(int row, int column, int which) const {
  if (!OnScreen(row, column)) return 0;
  const Cell& c = cells_[Index(row, column)];
  return which == 0 ? c.ch : c.attr;
}

Cell TextScreen::At(int row, int column) const {
  return OnScreen(row, column) ? cells_[Index(row, column)] : Cell{};
}

void TextScreen::Set(int row, int column, Cell cell) {
  if (!OnScreen(row, column)) return;
  cells_[Index(row, column)] = cell;
  Touch();
}

SavedRect TextScreen::SaveRect(int top, int left, int bottom, int right) const {
  SavedRect saved;
  // The clamped corners are stored, so RestoreRect can index the cells without checking them.
  saved.top = Clamp(top, 1, kRows);
  saved.left = Clamp(left, 1, kColumns);
  saved.bottom = Clamp(bottom, 1, kRows);
  saved.right = Clamp(right, 1, kColumns);
  for (int r = saved.top; r <= saved.bottom; ++r)
    for (int c = saved.left; c <= saved.right; ++c) saved.cells.push_back(cells_[Index(r, c)]);
  return saved;
}

void TextScreen::RestoreRect(const SavedRect& saved) {
  std::size_t i = 0;
  for (int r = saved.top; r <= saved.bottom; ++r)
    for (int c = saved.left; c <= saved.right && i < saved.cells.size(); ++c)
      cells_[Index(r, c)] = saved.cells[i++];
  Touch();
}

void TextScreen::ScrollRect(int top, int left, int bottom, int right, int lines,
                            std::uint8_t fill) {
  top = Clamp(top, 1, kRows);
  bottom = Clamp(bottom, 1, kRows);
  left = Clamp(left, 1, kColumns);
  right = Clamp(right, 1, kColumns);
  if (top > bottom || left > right || lines == 0) return;
  const int height = bottom - top + 1;
  const Cell blank{' ', fill};
  if (lines >= height || -lines >= height) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) cells_[Index(r, c)] = blank;
  } else if (lines > 0) {
    // Top to bottom, so each source row is read before it is overwritten: rows 3-7 up by 2 put row
    // 5 in row 3 and blank rows 6 and 7. Scrolling down needs the opposite order.
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c)
        cells_[Index(r, c)] = r + lines <= bottom ? cells_[Index(r + lines, c)] : blank;
  } else {
    for (int r = bottom; r >= top; --r)
      for (int c = left; c <= right; ++c)
        cells_[Index(r, c)] = r + lines >= top ? cells_[Index(r + lines, c)] : blank;
  }
  Touch();
}

void TextScreen::Restore(const TextScreen& saved) {
  // The assignment brings the saved, possibly older, generation with it. Keeping the larger stops
  // the number going back, which could hide the change from a caller comparing it.
  const std::uint64_t generation = std::max(generation_, saved.generation_);
  *this = saved;
  generation_ = generation;
  Touch();
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  // A bad row gives an empty text; a good one gives kColumns raw CP437 bytes, trailing blanks
  // included.
  if (row < 1 || row > kRows) return text;
  for (int c = 1; c <= kColumns; ++c) text.push_back(static_cast<char>(cells_[Index(row, c)].ch));
  return text;
}

}  // namespace gmecm::video
