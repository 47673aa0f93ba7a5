#pragma once
// Text from outside the program (a file's bytes, a name the user or a folder gave) made safe
// to quote in a message: control characters, bytes that are not UTF-8 and the C1 controls
// as "\xNN", so that an escape sequence in a log, form or layout file, or in a file's name,
// never reaches the terminal (a window title, a screen clear) or breaks a message's lines.
// Every message that quotes such text, on stderr or in a box, goes through Printable.

#include <cstddef>
#include <string>
#include <string_view>

namespace gmecm::util {

// "\x1b" for the byte 0x1B.
inline void AppendEscapedByte(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// The length of the UTF-8 sequence at the start of `text` when it is a whole, shortest
// sequence of a character that is not a C1 control (U+0080-U+009F); 0 otherwise.
inline std::size_t PrintableUtf8Length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (at(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1 = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || c1 || code > 0x10FFFF) return 0;
  return length;
}

// What Printable does with the bytes 0x80-0xFF.
enum class HighBytes {
  kUtf8,       // for a terminal: whole UTF-8 characters stay, C1 controls and stray bytes go
  kAsTheyAre,  // for the program's own text screen, where each byte is a CP437 character
};

// `text` with every control character (0x00-0x1F, 0x7F) written as "\xNN", and with kUtf8
// also every C1 control and byte that is not part of a whole UTF-8 character. The
// characters in `kept` (a message's own line ends: "\n" on stderr, "\r" in a box) stay as
// they are.
inline std::string Printable(std::string_view text, std::string_view kept = {},
                             HighBytes high = HighBytes::kUtf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++i;
    } else if (byte < 0x80 && kept.find(static_cast<char>(byte)) != std::string_view::npos) {
      out += static_cast<char>(byte);
      ++i;
    } else if (byte >= 0x80 && high == HighBytes::kAsTheyAre) {
      out += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = byte >= 0x80 ? PrintableUtf8Length(text.substr(i)) : 0;
               length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      AppendEscapedByte(out, byte);
      ++i;
    }
  }
  return out;
}

}  // namespace gmecm::util
