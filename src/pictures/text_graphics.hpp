#pragma once
// The graphics screen as terminal text, for terminals that show no pictures (tmux, the
// Linux console, ssh): the pixels as Unicode braille cells of 2 x 4 dots, the overlay's
// characters as themselves.
//
// On a terminal of 30 rows or more each of the 30 overlay rows is one terminal row, and a
// braille dot stands for 4 x 4 pixels. On a shorter terminal (25 rows) the curve area, the
// pixel rows 0-271 under overlay rows 1-17, is squeezed into terminal rows 1-12 (a dot is
// then 4 pixels wide and 5 or 6 high), and overlay rows 18-30 are drawn on rows 13-25; a
// character of overlay rows 1-17 lands on the terminal row its top pixel row falls in.
//
// A cell shows the overlay's character when the overlay holds one there (not a blank),
// else the dots of its pixels: a dot is lit when one of its pixels differs from the cell's
// overlay background, takes the colour most of those pixels have, and the cell takes the
// colour most of its lit dots have (the lower colour number on a tie).
//
// A screen of text alone (GraphicsScreen::TextOnly: the plotter's help and layout editor)
// is not squeezed on a short terminal: its overlay rows are terminal rows. Of the rows it
// has too many, the blank ones go first, from the bottom up; then, from the bottom up, a
// row whose text fits beside that of the row just above (no column with a character in
// both, the same background where neither has one) shares that row's terminal row; then
// the rows at the top go, as on a terminal that scrolls, so that a question at the bottom
// and what is typed there show. So the layout editor's 25 values, the fields selected and
// its question all show on 25 rows.

#include <cstdint>
#include <vector>

#include "video/graphics_screen.hpp"

namespace gmecm::pictures {

inline constexpr int kCurveAreaOverlayRows = 17;
inline constexpr int kShortTerminalCurveRows = 12;
inline constexpr char32_t kBrailleBlank = 0x2800;

// A terminal cell: a Unicode character and a PC attribute byte (foreground 0-15,
// background 0-7 in bits 4-6; no blink).
struct TextCell {
  char32_t ch = U' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

class TextPicture {
 public:
  TextPicture(int rows, int columns);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Rows and columns count from 1; outside the picture a blank.
  TextCell At(int row, int column) const;
  void Set(int row, int column, TextCell cell);

 private:
  int rows_, columns_;
  std::vector<TextCell> cells_;
};

// The rows the picture takes on a terminal of `terminal_rows`: 30 from 30 rows on, else 25.
int TextPictureRows(int terminal_rows);

// A run of pixel rows drawn on a run of terminal rows.
struct TextBand {
  int first_pixel_row, pixel_rows;
  int first_terminal_row, terminal_rows;
  friend bool operator==(const TextBand&, const TextBand&) = default;
};

// The graphics screen drawn for a terminal of `terminal_rows` rows (25 or more): a picture
// of TextPictureRows(terminal_rows) rows by 80 columns.
TextPicture DrawAsText(const video::GraphicsScreen& graphics, int terminal_rows);

// DrawAsText kept up to date: each Draw converts again only the terminal rows whose pixels
// changed since the last one (GraphicsScreen::RowsChangedSince), the whole picture when the
// screen, the terminal's rows or the layout of rows changed. The picture is the same as
// DrawAsText's.
class TextGraphics {
 public:
  const TextPicture& Draw(const video::GraphicsScreen& graphics, int terminal_rows);
  // The next Draw converts the whole picture.
  void Forget();

 private:
  const video::GraphicsScreen* screen_ = nullptr;
  std::uint64_t generation_ = 0;
  std::vector<TextBand> bands_;
  TextPicture picture_{0, 0};
};

}  // namespace gmecm::pictures
