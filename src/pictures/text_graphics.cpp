#include "pictures/text_graphics.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "video/cp437.hpp"

namespace gmecm::pictures {
namespace {

constexpr int kTallRows = video::kOverlayRows;  // 30
constexpr int kShortRows = 25;
constexpr int kDotRowsPerCell = 4;
constexpr int kDotColumnsPerCell = 2;
constexpr int kDotWidth = video::kGlyphWidth / kDotColumnsPerCell;  // 4 pixels

// The braille dot bits, by dot column and dot row (U+2800 + the sum of the lit ones).
constexpr std::array<std::array<unsigned, kDotRowsPerCell>, kDotColumnsPerCell> kDotBits = {{
    {0x01, 0x02, 0x04, 0x40},
    {0x08, 0x10, 0x20, 0x80},
}};

using Band = TextBand;

// The pixel rows [first, last) a dot row of the band covers; dot counts from 0.
std::pair<int, int> DotPixelRows(const Band& band, int dot) {
  const int dots = band.terminal_rows * kDotRowsPerCell;
  return {band.first_pixel_row + dot * band.pixel_rows / dots,
          band.first_pixel_row + (dot + 1) * band.pixel_rows / dots};
}

bool IsBlank(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xFF;
}

std::uint8_t Attribute(int foreground, int background) {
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
int BackgroundAt(const video::GraphicsScreen& graphics, int x, int y) {
  return graphics.Overlay(y / video::kGlyphHeight + 1, x / video::kGlyphWidth + 1).background;
}

TextCell BrailleCell(const video::GraphicsScreen& graphics, const Band& band, int terminal_row,
                     int column) {
  std::array<int, 16> dot_colours{};
  unsigned bits = 0;
  for (int dot_column = 0; dot_column < kDotColumnsPerCell; ++dot_column) {
    const int left = (column - 1) * video::kGlyphWidth + dot_column * kDotWidth;
    for (int dot_row = 0; dot_row < kDotRowsPerCell; ++dot_row) {
      const int dot = (terminal_row - band.first_terminal_row) * kDotRowsPerCell + dot_row;
      const auto [top, bottom] = DotPixelRows(band, dot);
      std::array<int, 16> counts{};
      for (int y = top; y < bottom; ++y) {
        const int background = BackgroundAt(graphics, left, y);
        for (int x = left; x < left + kDotWidth; ++x) {
          const int pixel = graphics.Pixel(x, y);
          if (pixel != background) ++counts[static_cast<std::size_t>(pixel)];
        }
      }
      const int colour = Commonest(counts);
      if (colour < 0) continue;
      bits |= kDotBits[static_cast<std::size_t>(dot_column)][static_cast<std::size_t>(dot_row)];
      ++dot_colours[static_cast<std::size_t>(colour)];
    }
  }
  const int top_pixel_row =
      DotPixelRows(band, (terminal_row - band.first_terminal_row) * kDotRowsPerCell).first;
  const int background = BackgroundAt(graphics, (column - 1) * video::kGlyphWidth, top_pixel_row);
  if (bits == 0) return TextCell{U' ', Attribute(7, background)};
  return TextCell{kBrailleBlank + bits, Attribute(Commonest(dot_colours), background)};
}

// The terminal row an overlay row of the band has its characters on.
int TerminalRowOf(const Band& band, int overlay_row) {
  const int offset = (overlay_row - 1) * video::kGlyphHeight - band.first_pixel_row;
  return band.first_terminal_row + offset * band.terminal_rows / band.pixel_rows;
}

// The overlay rows whose top pixel row lies in the band.
std::pair<int, int> OverlayRows(const Band& band) {
  return {band.first_pixel_row / video::kGlyphHeight + 1,
          (band.first_pixel_row + band.pixel_rows) / video::kGlyphHeight};
}

// The pixel rows [top, bottom) a terminal row of the band is drawn from: its dots' and
// those of the overlay rows whose characters it shows.
std::pair<int, int> RowPixels(const Band& band, int terminal_row) {
  const int dot = (terminal_row - band.first_terminal_row) * kDotRowsPerCell;
  int top = DotPixelRows(band, dot).first;
  int bottom = DotPixelRows(band, dot + kDotRowsPerCell - 1).second;
  const auto [first, last] = OverlayRows(band);
  for (int overlay_row = first; overlay_row <= last; ++overlay_row) {
    if (TerminalRowOf(band, overlay_row) != terminal_row) continue;
    top = std::min(top, (overlay_row - 1) * video::kGlyphHeight);
    bottom = std::max(bottom, overlay_row * video::kGlyphHeight);
  }
  return {top, bottom};
}

// One terminal row: the dots, then the overlay's characters on it; where several overlay
// rows share the row, the upper one's character wins (it is written last).
void DrawRow(const video::GraphicsScreen& graphics, const Band& band, int row,
             TextPicture& picture) {
  for (int column = 1; column <= video::kOverlayColumns; ++column)
    picture.Set(row, column, BrailleCell(graphics, band, row, column));
  const auto [first, last] = OverlayRows(band);
  for (int overlay_row = last; overlay_row >= first; --overlay_row) {
    if (TerminalRowOf(band, overlay_row) != row) continue;
    for (int column = 1; column <= video::kOverlayColumns; ++column) {
      const video::OverlayCell cell = graphics.Overlay(overlay_row, column);
      if (IsBlank(cell.ch)) continue;
      picture.Set(
          row, column,
          TextCell{video::Cp437ToUnicode(cell.ch), Attribute(cell.foreground, cell.background)});
    }
  }
}

// An overlay row that shows nothing but its background: blank characters all on one colour.
bool BlankRow(const video::GraphicsScreen& graphics, int overlay_row) {
  const int background = graphics.Overlay(overlay_row, 1).background;
  for (int column = 1; column <= video::kOverlayColumns; ++column) {
    const video::OverlayCell cell = graphics.Overlay(overlay_row, column);
    if (!IsBlank(cell.ch) || cell.background != background) return false;
  }
  return true;
}

// Whether the text of `lower` fits beside that of `upper` on one row: no column holds a
// character in both, and where neither does, both have the same background.
bool FitsBeside(const video::GraphicsScreen& graphics, int upper, int lower) {
  for (int column = 1; column <= video::kOverlayColumns; ++column) {
    const video::OverlayCell above = graphics.Overlay(upper, column);
    const video::OverlayCell below = graphics.Overlay(lower, column);
    const bool blank_above = IsBlank(above.ch), blank_below = IsBlank(below.ch);
    if (!blank_above && !blank_below) return false;
    if (blank_above && blank_below && above.background != below.background) return false;
  }
  return true;
}

// A run of overlay rows a text-only screen shows on one terminal row.
struct RowGroup {
  int first, count;
};

// The overlay rows a text-only screen shows on `rows` terminal rows, top to bottom: of
// those it has too many, blank rows go first from the bottom up; then, from the bottom up,
// a row whose text fits beside that of the row just above shares its terminal row; then the
// rows at the top go, as a terminal scrolls, so that a question at the bottom and what is
// typed there show.
std::vector<RowGroup> KeptRows(const video::GraphicsScreen& graphics, int rows) {
  std::vector<bool> keep(video::kOverlayRows + 1, true);
  int surplus = video::kOverlayRows - rows;
  for (int row = video::kOverlayRows; row >= 1 && surplus > 0; --row) {
    if (!BlankRow(graphics, row)) continue;
    keep[static_cast<std::size_t>(row)] = false;
    --surplus;
  }
  std::vector<RowGroup> groups;
  for (int row = 1; row <= video::kOverlayRows; ++row)
    if (keep[static_cast<std::size_t>(row)]) groups.push_back({row, 1});
  for (std::size_t i = groups.size(); i-- > 1 && surplus > 0;) {
    RowGroup& upper = groups[i - 1];
    const RowGroup& lower = groups[i];
    if (upper.first + upper.count != lower.first || lower.count != 1 ||
        !FitsBeside(graphics, upper.first + upper.count - 1, lower.first))
      continue;
    upper.count += lower.count;
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(i));
    --surplus;
  }
  if (surplus > 0) groups.erase(groups.begin(), groups.begin() + surplus);
  return groups;
}

// How the pixel rows are laid on a picture of `rows` terminal rows.
std::vector<Band> Layout(const video::GraphicsScreen& graphics, int rows) {
  constexpr int kCurvePixelRows = kCurveAreaOverlayRows * video::kGlyphHeight;  // 272
  std::vector<Band> bands;
  if (rows == kTallRows) {
    bands.push_back({0, video::kGraphicsHeight, 1, kTallRows});
  } else if (graphics.TextOnly()) {
    int terminal_row = 1;
    for (const RowGroup& group : KeptRows(graphics, rows))
      bands.push_back({(group.first - 1) * video::kGlyphHeight, group.count * video::kGlyphHeight,
                       terminal_row++, 1});
  } else {
    bands.push_back({0, kCurvePixelRows, 1, kShortTerminalCurveRows});
    bands.push_back({kCurvePixelRows, video::kGraphicsHeight - kCurvePixelRows,
                     kShortTerminalCurveRows + 1, kShortRows - kShortTerminalCurveRows});
  }
  return bands;
}

}  // namespace

TextPicture::TextPicture(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

TextCell TextPicture::At(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return {};
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

void TextPicture::Set(int row, int column, TextCell cell) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))] = cell;
}

int TextPictureRows(int terminal_rows) {
  return terminal_rows >= kTallRows ? kTallRows : kShortRows;
}

TextPicture DrawAsText(const video::GraphicsScreen& graphics, int terminal_rows) {
  TextGraphics text;
  return text.Draw(graphics, terminal_rows);
}

const TextPicture& TextGraphics::Draw(const video::GraphicsScreen& graphics, int terminal_rows) {
  const int rows = TextPictureRows(terminal_rows);
  std::vector<Band> bands = Layout(graphics, rows);
  const bool whole = screen_ != &graphics || picture_.Rows() != rows || bands != bands_;
  if (whole) {
    picture_ = TextPicture(rows, video::kOverlayColumns);
    bands_ = std::move(bands);
  }
  for (const Band& band : bands_)
    for (int row = band.first_terminal_row; row < band.first_terminal_row + band.terminal_rows;
         ++row) {
      const auto [top, bottom] = RowPixels(band, row);
      if (whole || graphics.RowsChangedSince(top, bottom, generation_))
        DrawRow(graphics, band, row, picture_);
    }
  screen_ = &graphics;
  generation_ = graphics.Generation();
  return picture_;
}

void TextGraphics::Forget() {
  screen_ = nullptr;
}

}  // namespace gmecm::pictures
