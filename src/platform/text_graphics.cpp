/*
 * Renders the graphics screen as a grid of text cells for terminals without pictures. Bands map
 * pixel rows to terminal rows; each cell first becomes a braille character whose dots mark pixels
 * that differ from the overlay background. The overlay's own characters are written afterwards and
 * replace the braille, so the two passes must keep their order. Terminal and overlay positions
 * count from 1, pixels and dots from 0.
 */
#include "platform/text_graphics.hpp"

#include <array>

#include "platform/cp437.hpp"

namespace gmecm::platform {
namespace {

constexpr int kTallRows = kOverlayRows;  // 30
constexpr int kShortRows = 25;
constexpr int kDotRowsPerCell = 4;
constexpr int kDotColumnsPerCell = 2;
constexpr int kDotWidth = kGlyphWidth / kDotColumnsPerCell;  // 4 pixels

// The braille dot bits, by dot column and dot row (U+2800 + the sum of the lit ones).
constexpr std::array<std::array<unsigned, kDotRowsPerCell>, kDotColumnsPerCell> kDotBits = {{
    {0x01, 0x02, 0x04, 0x40},
    {0x08, 0x10, 0x20, 0x80},
}};

// A run of pixel rows drawn on a run of terminal rows.
struct Band {
  int first_pixel_row, pixel_rows;
  int first_terminal_row, terminal_rows;
};

// The pixel rows [first, last) a dot row of the band covers; dot counts from 0.
std::pair<int, int> DotPixelRows(const Band& band, int dot) {
  // Multiplying before dividing spreads the remainder, and each dot ends where the next begins, so
  // no pixel row is lost or counted twice. With 272 pixel rows on 10 terminal rows there are 40
  // dot rows: dot 0 covers rows 0 to 5, dot 1 covers 6 to 12.
  const int dots = band.terminal_rows * kDotRowsPerCell;
  return {band.first_pixel_row + dot * band.pixel_rows / dots,
          band.first_pixel_row + (dot + 1) * band.pixel_rows / dots};
}

bool IsBlank(std::uint8_t ch) {
  // These codes leave no visible mark, so DrawAsText keeps the braille cell under them.
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

std::uint8_t Attribute(int foreground, int background) {
  // The foreground takes the low four bits and the background the next three. Foreground 14 on
  // background 1 gives 0x1E, and so does background 9, whose high bit is dropped.
  return static_cast<std::uint8_t>((foreground & 15) | ((background & 7) << 4));
}

// The most frequent colour among counts (the lower number on a tie); -1 when all are 0.
int Commonest(const std::array<int, 16>& counts) {
  int best = -1;
  for (int colour = 0; colour < 16; ++colour)
    if (counts[static_cast<std::size_t>(colour)] > 0 &&
        (best < 0 ||
         counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]))
      best = colour;
  return best;
}

// The overlay background under a pixel.
int BackgroundAt(const GraphicsScreen& graphics, int x, int y) {
  return graphics.Overlay(y / kGlyphHeight + 1, x / kGlyphWidth + 1).background;
}

TextCell BrailleCell(const GraphicsScreen& graphics, const Band& band, int terminal_row,
                     int column) {
  std::array<int, 16> dot_colours{};
  unsigned bits = 0;
  for (int dot_column = 0; dot_column < kDotColumnsPerCell; ++dot_column) {
    const int left = (column - 1) * kGlyphWidth + dot_column * kDotWidth;
    for (int dot_row = 0; dot_row < kDotRowsPerCell; ++dot_row) {
      const int dot = (terminal_row - band.first_terminal_row) * kDotRowsPerCell + dot_row;
      const auto [top, bottom] = DotPixelRows(band, dot);
      std::array<int, 16> counts{};
      for (int y = top; y < bottom; ++y) {
        // One lookup serves the whole pixel run, because a dot lies within a single overlay
        // column.
        const int background = BackgroundAt(graphics, left, y);
        for (int x = left; x < left + kDotWidth; ++x) {
          const int pixel = graphics.Pixel(x, y);
          if (pixel != background) ++counts[static_cast<std::size_t>(pixel)];
        }
      }
      const int colour = Commonest(counts);
      // A single differing pixel is enough to light the dot, so thin lines do not vanish.
      if (colour < 0) continue;
      bits |= kDotBits[static_cast<std::size_t>(dot_column)][static_cast<std::size_t>(dot_row)];
      // Each lit dot has one vote, however many pixels it holds, because a text cell has only one
      // foreground. Five dots of colour 4 and three of colour 2 make all eight colour 4.
      ++dot_colours[static_cast<std::size_t>(colour)];
    }
  }
  const int top_pixel_row =
      DotPixelRows(band, (terminal_row - band.first_terminal_row) * kDotRowsPerCell).first;
  // The cell has one background too, taken at its top left pixel even when its lower dots reach
  // into another overlay row.
  const int background = BackgroundAt(graphics, (column - 1) * kGlyphWidth, top_pixel_row);
  if (bits == 0) return TextCell{U' ', Attribute(7, background)};
  // Lit dots at the top left and bottom right add 0x01 and 0x80, giving U+2881.
  return TextCell{kBrailleBlank + bits, Attribute(Commonest(dot_colours), background)};
}

}  // namespace

TextPicture::TextPicture(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

TextCell TextPicture::At(int row, int column) const {
  // Positions outside the grid read as a default cell here and are ignored by Set, so neither
  // touches memory beyond the cells.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return {};
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void TextPicture::Set(int row, int column, TextCell cell) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))] = cell;
}

int TextPictureRows(int terminal_rows) {
  // Any height below 30 gets the 25-row picture, even one below 25.
  return terminal_rows >= kTallRows ? kTallRows : kShortRows;
}

TextPicture DrawAsText(const GraphicsScreen& graphics, int terminal_rows) {
  const int rows = TextPictureRows(terminal_rows);
  TextPicture picture(rows, kOverlayColumns);
  constexpr int kCurvePixelRows = kCurveAreaOverlayRows * kGlyphHeight;  // 272
  std::vector<Band> bands;
  if (rows == kTallRows) {
    bands.push_back({0, kGraphicsHeight, 1, kTallRows});
  } else {
    // The two bands have scales of their own. They must meet without a gap or overlap in both
    // pixel rows and terminal rows, or part of the picture would be lost or overwritten.
    bands.push_back({0, kCurvePixelRows, 1, kShortTerminalCurveRows});
    bands.push_back({kCurvePixelRows, kGraphicsHeight - kCurvePixelRows,
                     kShortTerminalCurveRows + 1, kShortRows - kShortTerminalCurveRows});
  }
  for (const Band& band : bands)
    for (int row = band.first_terminal_row; row < band.first_terminal_row + band.terminal_rows;
         ++row)
      for (int column = 1; column <= kOverlayColumns; ++column)
        picture.Set(row, column, BrailleCell(graphics, band, row, column));

  // The overlay's characters, each on the terminal row its top pixel row falls in; where
  // several overlay rows share a terminal row, the upper one's character wins (it is
  // written last).
  for (const Band& band : bands) {
    // Both ends are inclusive overlay rows; this relies on the bands starting and ending on glyph
    // boundaries.
    const int first = band.first_pixel_row / kGlyphHeight + 1;
    const int last = (band.first_pixel_row + band.pixel_rows) / kGlyphHeight;
    for (int overlay_row = last; overlay_row >= first; --overlay_row) {
      const int offset = (overlay_row - 1) * kGlyphHeight - band.first_pixel_row;
      // The division rounds down: with ten overlay rows on five terminal rows, overlay rows 1 and
      // 2 both land on the band's first row.
      const int row = band.first_terminal_row + offset * band.terminal_rows / band.pixel_rows;
      for (int column = 1; column <= kOverlayColumns; ++column) {
        const OverlayCell cell = graphics.Overlay(overlay_row, column);
        if (IsBlank(cell.ch)) continue;
        picture.Set(row, column,
                    TextCell{Cp437ToUnicode(cell.ch), Attribute(cell.foreground, cell.background)});
      }
    }
  }
  return picture;
}

}  // namespace gmecm::platform
