#pragma once
// The in-memory text screen: 25 rows of 80 cells, each a CP437 character code and a
// colour attribute. Everything the program draws lands here first; the terminal
// presenter only copies it out. Rows and columns count from 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::video {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// Attribute byte: foreground 0-15 in bits 0-3, background 0-7 in bits 4-6, blink in bit 7.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Packs a foreground 0-31 (16-31 blink) and background 0-7 into an attribute byte.
std::uint8_t MakeAttribute(int foreground, int background);

// A saved rectangle of cells, rows r1..r2 and columns c1..c2 inclusive.
struct SavedRect {
  int top = 1, left = 1, bottom = 0, right = 0;
  std::vector<Cell> cells;
};

class TextScreen {
 public:
  TextScreen();

  // Output position and cursor visibility.
  void MoveCursor(int row, int column);
  void MoveCursor(int row, int column, bool visible);
  int CurrentRow() const { return row_; }
  int CurrentColumn() const { return column_ > kColumns ? kColumns : column_; }
  bool CursorVisible() const { return cursor_visible_; }
  void SetCursorVisible(bool visible);

  // Colours for following output. Foreground 0-31 (16-31 blinking), background 0-7.
  void SetTextColours(int foreground);
  void SetTextColours(int foreground, int background);
  int TextForeground() const { return foreground_; }
  int TextBackground() const { return background_; }

  // Writes text at the cursor, advancing it. Output past column 80 wraps to the next
  // row; a line end moves to column 1 of the next row. At the viewport's bottom row
  // the viewport scrolls up one row, the new row taking the current background.
  void PutText(std::string_view text, bool line_end);
  void PutSpaces(int count);

  // Fills the viewport with blanks in the current colours; cursor to its top-left.
  void ClearScreen();

  void SetViewport(int top, int bottom);
  void SetViewportWholeScreen() { SetViewport(1, kRows); }
  int ViewportTop() const { return view_top_; }
  int ViewportBottom() const { return view_bottom_; }

  // which = 0: the character code; which = 1: the attribute byte. 0 outside the screen.
  int ReadCell(int row, int column, int which) const;
  Cell At(int row, int column) const;
  void Set(int row, int column, Cell cell);

  SavedRect SaveRect(int top, int left, int bottom, int right) const;
  void RestoreRect(const SavedRect& saved);
  // Scrolls the rectangle up by `lines` (down when negative); freed rows get blanks
  // with attribute `fill`.
  void ScrollRect(int top, int left, int bottom, int right, int lines, std::uint8_t fill);

  // Takes back everything `saved` holds: every cell, the cursor and its visibility, the
  // colours and the viewport. The generation still moves on, so presenters redraw.
  void Restore(const TextScreen& saved);

  // Bumps on every change of a cell, the cursor or its visibility; presenters compare it.
  std::uint64_t Generation() const { return generation_; }

  // The row's characters as CP437 bytes (80 of them), for tests and diagnostics.
  std::string RowText(int row) const;

 private:
  void NewLine();
  void Touch() { ++generation_; }

  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;  // 81 means "past the last column": the next character wraps
  bool cursor_visible_ = false;
  int foreground_ = 7;
  int background_ = 0;
  int view_top_ = 1;
  int view_bottom_ = kRows;
  std::uint64_t generation_ = 1;
};

}  // namespace gmecm::video
