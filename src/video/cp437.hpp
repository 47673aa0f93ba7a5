#pragma once
// Code page 437, the PC's character set, and its Unicode equivalents. The screen holds
// CP437 codes; the terminal shows them as Unicode, and keys typed as Unicode come back
// as CP437 codes.

#include <cstdint>
#include <optional>

namespace gmecm::video {

// The character a CP437 code shows. Codes 1-31 and 127 give the PC's graphic symbols
// (smileys, arrows, the house) and code 0 a blank, so every code shows one glyph of
// width 1.
char32_t Cp437ToUnicode(std::uint8_t code);

// The CP437 code of a character. Code points below 128 are their own code (control
// characters included); other characters give the code whose glyph they are, or
// nothing when CP437 has no such character.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

}  // namespace gmecm::video

#include <string>
#include <string_view>

namespace gmecm::video {

// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

// Turns UTF-8 text into CP437 bytes; characters CP437 lacks become '?'. Lets the
// program write its block-graphics texts readably in the source.
std::string Cp437FromUtf8(std::string_view utf8);

}  // namespace gmecm::video
