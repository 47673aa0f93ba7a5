#pragma once
// The graphics screen's font: one 8 x 16 glyph for each CP437 code, generated at build time
// from the Terminus font (third_party/terminus/OFL.txt) by tools/font/make_font.py through
// the CP437 table of video/cp437.

#include <array>
#include <cstdint>

namespace gmecm::video {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// The rows from the top; in each row byte the leftmost pixel is bit 7.
using Glyph8x16 = std::array<std::uint8_t, kGlyphHeight>;

extern const std::array<Glyph8x16, 256> kFont8x16;

}  // namespace gmecm::video
