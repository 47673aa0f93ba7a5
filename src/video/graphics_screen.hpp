#pragma once
// The in-memory graphics screen the plotter draws on: 640 x 480 pixels, each a PC colour
// number 0-15, with a text overlay of 30 rows by 80 columns in the 8 x 16 font. Text written
// at a cell is kept as characters (for presenters that show text) and drawn into the pixels
// (for those that show pictures). Pixels count from 0 at the top left; rows and columns of
// the overlay count from 1.
//
// The graphics screen comes up over the text screen and goes away again: the text screen
// object is kept as it was when the graphics came up and is given back whole, cell for cell,
// cursor, colours and viewport, whatever was written to it in between.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "video/font_8x16.hpp"
#include "video/text_screen.hpp"

namespace gmecm::video {

inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 480;
inline constexpr int kOverlayRows = kGraphicsHeight / kGlyphHeight;   // 30
inline constexpr int kOverlayColumns = kGraphicsWidth / kGlyphWidth;  // 80

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The PC's 16 colours as the VGA shows them: 0 black, 1 blue, ... 6 brown, 7 light grey,
// 8 dark grey, ... 14 yellow, 15 white.
inline constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// One character of the overlay: a CP437 code in a foreground and a background colour.
struct OverlayCell {
  std::uint8_t ch = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  friend bool operator==(const OverlayCell&, const OverlayCell&) = default;
};

// Memory for the pixels that comes zeroed from the system (calloc) and is not written over
// when the vector is made: a graphics screen never drawn on (the program's in `gmecm log`)
// costs its address space but not its 300 kB, page by page, until it is drawn on.
template <class T>
struct ZeroedAllocator {
  static_assert(std::is_trivial_v<T>, "zero bytes are the value of what it holds");
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    void* memory = std::calloc(n, sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) { std::free(memory); }
  // A value made without one is calloc's zero, as value-initialising would make it.
  template <class U>
  void construct(U*) {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) = default;
};

class GraphicsScreen {
 public:
  GraphicsScreen();

  // Every pixel to `colour` and every overlay cell to a blank in it.
  void Clear(int colour = 0);

  // Colours are taken modulo 16, as the PC's four colour planes take them. Pixels outside
  // the image are not drawn; reading one gives 0.
  void SetPixel(int x, int y, int colour);
  int Pixel(int x, int y) const;

  // The straight line from (x1, y1) to (x2, y2), both ends included, the part inside the
  // image only. Each step along the longer axis lights one pixel, the other coordinate
  // rounded half away from the end with the smaller coordinate of the longer axis, so the
  // line is the same whichever end it is drawn from. Ends far off the image are fine.
  void DrawLine(int x1, int y1, int x2, int y2, int colour);

  // Writes CP437 text from the cell at row, column on in the two colours: the overlay
  // keeps the characters, and each cell's 8 x 16 pixels take the glyph in the foreground
  // on the background. Text stops at column 80; a row outside 1-30 writes nothing.
  void PutText(int row, int column, std::string_view cp437, int foreground, int background);
  OverlayCell Overlay(int row, int column) const;

  // The pixels row by row, 640 to a row.
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  // Moves on with every change; presenters compare it.
  std::uint64_t Generation() const { return generation_; }
  // Whether a pixel of rows [top, bottom) changed after `generation` (a text change counts
  // for its cells' pixel rows), so that a presenter may redraw only what changed.
  bool RowsChangedSince(int top, int bottom, std::uint64_t generation) const;
  // True while no pixel was set or line drawn since the last Clear: all there is is text.
  bool TextOnly() const { return text_only_; }

  // Brings the graphics screen up over `text`, cleared, keeping a copy of the text screen
  // as it is now. Nothing happens when it is already up.
  void SwitchToGraphics(const TextScreen& text);
  // Gives `text` back the text screen kept when the graphics came up. Nothing happens when
  // the graphics screen is not up.
  void SwitchToText(TextScreen& text);
  bool Shown() const { return saved_text_.has_value(); }

 private:
  // Moves the generation on, pixel rows [top, bottom) changed in it.
  void Touch(int top, int bottom);

  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> pixels_;
  std::vector<std::uint64_t> row_generations_;  // per pixel row, the generation it last changed
  bool text_only_ = true;
  std::vector<OverlayCell> overlay_;
  std::optional<TextScreen> saved_text_;
  std::uint64_t generation_ = 1;
};

}  // namespace gmecm::video
