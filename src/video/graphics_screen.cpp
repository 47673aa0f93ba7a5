/*
 * Draws pixels, lines and text into one array of colour numbers and, for text, also into an
 * overlay of character cells. Calls that change the image stamp the pixel rows they touched with a
 * new generation number, so a caller can ask later which rows changed. Drawing outside the image
 * is dropped silently. Coming up over the text screen keeps a copy of it, and that copy's presence
 * marks the graphics as shown.
 */
#include "video/graphics_screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace gmecm::video {
namespace {

constexpr std::size_t kPixelCount = std::size_t{kGraphicsWidth} * kGraphicsHeight;
constexpr std::size_t kOverlayCount = std::size_t{kOverlayRows} * kOverlayColumns;

// Line ends beyond this distance from the image are first moved along the line to it, so
// that the stepping below works in 64-bit integers without overflow.
constexpr std::int64_t kReach = std::int64_t{1} << 28;

std::uint8_t ColourNumber(int colour) {
  return static_cast<std::uint8_t>(colour & 15);
}

std::size_t PixelIndex(int x, int y) {
  return static_cast<std::size_t>(y) * kGraphicsWidth + static_cast<std::size_t>(x);
}

std::size_t OverlayIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kOverlayColumns + (column - 1));
}

bool InImage(std::int64_t x, std::int64_t y) {
  return x >= 0 && x < kGraphicsWidth && y >= 0 && y < kGraphicsHeight;
}

// Cuts the segment to the square of kReach around the origin (Liang-Barsky); false when
// it misses the square. Ends already inside are left exactly as they are.
bool PullIn(std::int64_t& x1, std::int64_t& y1, std::int64_t& x2, std::int64_t& y2) {
  const auto inside = [](std::int64_t v) { return v >= -kReach && v <= kReach; };
  if (inside(x1) && inside(y1) && inside(x2) && inside(y2)) return true;
  const double x0 = static_cast<double>(x1), y0 = static_cast<double>(y1);
  const double dx = static_cast<double>(x2 - x1), dy = static_cast<double>(y2 - y1);
  const double reach = static_cast<double>(kReach);
  double t0 = 0.0, t1 = 1.0;
  // Narrows the kept stretch t0..t1 of the line (0 its start, 1 its end) by one side of the
  // square. Negative p means the line comes in through that side, positive that it goes out, zero
  // that it runs parallel. From x = -2^29 to 2^29 along y = 0, the left side raises t0 to 0.25 and
  // the right lowers t1 to 0.75, giving ends at -2^28 and 2^28.
  const auto edge = [&](double p, double q) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  if (!edge(-dx, x0 + reach) || !edge(dx, reach - x0) || !edge(-dy, y0 + reach) ||
      !edge(dy, reach - y0))
    return false;
  const auto at = [](double start, double delta, double t) {
    return static_cast<std::int64_t>(std::llround(start + delta * t));
  };
  const std::int64_t nx1 = at(x0, dx, t0), ny1 = at(y0, dy, t0);
  const std::int64_t nx2 = at(x0, dx, t1), ny2 = at(y0, dy, t1);
  x1 = nx1;
  y1 = ny1;
  x2 = nx2;
  y2 = ny2;
  return true;
}

}  // namespace

// Rows start at generation 1, so a caller that asks with 0 gets every row as changed.
GraphicsScreen::GraphicsScreen()
    : pixels_(kPixelCount), row_generations_(kGraphicsHeight, 1), overlay_(kOverlayCount) {}

void GraphicsScreen::Touch(int top, int bottom) {
  ++generation_;
  // The rows are clamped to the image, but top must not exceed bottom.
  std::fill(row_generations_.begin() + std::clamp(top, 0, kGraphicsHeight),
            row_generations_.begin() + std::clamp(bottom, 0, kGraphicsHeight), generation_);
}

bool GraphicsScreen::RowsChangedSince(int top, int bottom, std::uint64_t generation) const {
  return std::any_of(row_generations_.begin() + std::clamp(top, 0, kGraphicsHeight),
                     row_generations_.begin() + std::clamp(bottom, 0, kGraphicsHeight),
                     [generation](std::uint64_t changed) { return changed > generation; });
}

void GraphicsScreen::Clear(int colour) {
  const std::uint8_t number = ColourNumber(colour);
  std::fill(pixels_.begin(), pixels_.end(), number);
  std::fill(overlay_.begin(), overlay_.end(), OverlayCell{' ', 7, number});
  text_only_ = true;
  Touch(0, kGraphicsHeight);
}

void GraphicsScreen::SetPixel(int x, int y, int colour) {
  if (!InImage(x, y)) return;
  pixels_[PixelIndex(x, y)] = ColourNumber(colour);
  text_only_ = false;
  Touch(y, y + 1);
}

int GraphicsScreen::Pixel(int x, int y) const {
  return InImage(x, y) ? pixels_[PixelIndex(x, y)] : 0;
}

void GraphicsScreen::DrawLine(int x1, int y1, int x2, int y2, int colour) {
  std::int64_t ax = x1, ay = y1, bx = x2, by = y2;
  if (!PullIn(ax, ay, bx, by)) return;
  // Step along the longer ("major") axis from its smaller end.
  const bool steep = std::abs(by - ay) > std::abs(bx - ax);
  std::int64_t major0 = steep ? ay : ax, minor0 = steep ? ax : ay;
  std::int64_t major1 = steep ? by : bx, minor1 = steep ? bx : by;
  if (major1 < major0) {
    std::swap(major0, major1);
    std::swap(minor0, minor1);
  }
  const std::int64_t steps = major1 - major0;
  const std::int64_t rise = std::abs(minor1 - minor0);
  const std::int64_t direction = minor1 >= minor0 ? 1 : -1;
  const std::int64_t major_size = steep ? kGraphicsHeight : kGraphicsWidth;
  const std::uint8_t number = ColourNumber(colour);
  bool drawn = false;
  std::int64_t top = kGraphicsHeight, bottom = 0;  // the pixel rows drawn
  // Walks just the part of the major axis inside the image, but i still counts from major0, so
  // clipping does not shift the rounding.
  for (std::int64_t major = std::max<std::int64_t>(major0, 0),
                    last = std::min<std::int64_t>(major1, major_size - 1);
       major <= last; ++major) {
    // From (0, 0) to (4, 2) the y values are 0, 1, 1, 2, 2. After PullIn, i and rise are at most
    // 2^29, so 2 * i * rise stays within 2^59.
    const std::int64_t i = major - major0;
    // minor0 + i x rise / steps in whole pixels, halves away from the start.
    const std::int64_t minor =
        steps == 0 ? minor0 : minor0 + direction * ((2 * i * rise + steps) / (2 * steps));
    const std::int64_t x = steep ? minor : major, y = steep ? major : minor;
    // Not a break: a slanted line may enter the image further along.
    if (!InImage(x, y)) continue;
    pixels_[PixelIndex(static_cast<int>(x), static_cast<int>(y))] = number;
    drawn = true;
    top = std::min(top, y);
    bottom = std::max(bottom, y + 1);
  }
  // A line wholly off the image leaves the generation and text_only_ alone.
  if (!drawn) return;
  text_only_ = false;
  Touch(static_cast<int>(top), static_cast<int>(bottom));
}

void GraphicsScreen::PutText(int row, int column, std::string_view cp437, int foreground,
                             int background) {
  if (row < 1 || row > kOverlayRows) return;
  const std::uint8_t fore = ColourNumber(foreground), back = ColourNumber(background);
  for (const char c : cp437) {
    if (column > kOverlayColumns) break;
    // Columns left of the image use up characters without drawing: "ABC" at column -1 shows only
    // C, in column 1.
    if (column >= 1) {
      const auto code = static_cast<std::uint8_t>(c);
      overlay_[OverlayIndex(row, column)] = OverlayCell{code, fore, back};
      const Glyph8x16& glyph = kFont8x16[code];
      const int left = (column - 1) * kGlyphWidth, top = (row - 1) * kGlyphHeight;
      for (int y = 0; y < kGlyphHeight; ++y) {
        const unsigned bits = glyph[static_cast<std::size_t>(y)];
        // Shifting by x brings pixel x to bit 7: bits 0xC0 light the two leftmost pixels.
        for (int x = 0; x < kGlyphWidth; ++x)
          pixels_[PixelIndex(left + x, top + y)] = ((bits << x) & 0x80U) != 0 ? fore : back;
      }
    }
    ++column;
  }
  // text_only_ stays as it is, since the overlay holds the same text.
  Touch((row - 1) * kGlyphHeight, row * kGlyphHeight);
}

OverlayCell GraphicsScreen::Overlay(int row, int column) const {
  if (row < 1 || row > kOverlayRows || column < 1 || column > kOverlayColumns) return {};
  return overlay_[OverlayIndex(row, column)];
}

void GraphicsScreen::SwitchToGraphics(const TextScreen& text) {
  if (Shown()) return;
  // This copy also makes Shown() true, so a second call can't replace it with a later text screen.
  saved_text_.emplace(text);
  Clear();
}

void GraphicsScreen::SwitchToText(TextScreen& text) {
  if (!Shown()) return;
  text.Restore(*saved_text_);
  saved_text_.reset();
  // No pixel changed, but the new generation tells a comparing presenter that the display did.
  Touch(0, kGraphicsHeight);
}

}  // namespace gmecm::video
