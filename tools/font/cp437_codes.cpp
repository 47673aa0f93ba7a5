// Prints the program's CP437 table, one line per code: the code and the Unicode character
// it shows, both in hexadecimal. tools/font/make_font.py reads it to pick the font's glyphs,
// so the font and the terminal show each code as the same character.

#include <cstdio>

#include "video/cp437.hpp"

int main() {
  for (unsigned code = 0; code < 256; ++code) {
    const auto character = gmecm::video::Cp437ToUnicode(static_cast<std::uint8_t>(code));
    if (std::printf("%02X %04X\n", code, static_cast<unsigned>(character)) < 0) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
