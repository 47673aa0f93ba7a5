/*
 * Turns the graphics screen into terminal escape sequences and remembers what was last sent.
 * Pixels become a PNG, the PNG becomes base64 text, and that text is cut into chunks. Show returns
 * an empty string when neither the pixels nor the size in cells changed; Hide clears the
 * remembered state so that the next Show sends the picture again.
 */
#include "platform/kitty_presenter.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/png_image.hpp"

namespace gmecm::platform {
namespace {

constexpr std::size_t kChunk = 4096;  // base64 bytes per escape sequence, as the protocol asks

}  // namespace

std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 |
                                std::uint32_t{bytes[i + 2]};
    for (int shift = 18; shift >= 0; shift -= 6) text += kDigits[(group >> shift) & 63U];
  }
  const std::size_t left = bytes.size() - i;
  // One byte left over gives two digits and "==", two give three digits and "=". The missing bits
  // count as zero: the single byte 0x4D becomes "TQ==".
  if (left > 0) {
    const std::uint32_t group =
        std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0U);
    text += kDigits[(group >> 18) & 63U];
    text += kDigits[(group >> 12) & 63U];
    text += left > 1 ? kDigits[(group >> 6) & 63U] : '=';
    text += '=';
  }
  return text;
}

std::string KittyPicture(const GraphicsScreen& graphics, int columns, int rows) {
  const PngBytes png = EncodePng(graphics);
  if (!png.error.empty()) throw std::runtime_error("cannot make the picture: " + png.error);
  const std::string payload = Base64(png.bytes);
  // Image 1, placement 1: sending them again replaces them. No answers (q=2), and the
  // cursor stays where it is (C=1), so that nothing scrolls.
  std::string first = "a=T,f=100,t=d,i=1,p=1,q=2,C=1";
  if (columns > 0 && rows > 0)
    first += ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows);
  std::string bytes;
  bytes.reserve(payload.size() + payload.size() / kChunk * 16 + 64);
  // The test for 0 sends one sequence even when the payload is empty. A payload of 8192 bytes
  // makes exactly two chunks: the second already reaches the end and carries m=0.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
    const bool last = at + kChunk >= payload.size();
    bytes += "\x1b_G";
    if (at == 0) bytes += first + ",";
    bytes += last ? "m=0;" : "m=1;";
    bytes.append(payload, at, kChunk);
    bytes += "\x1b\\";
  }
  return bytes;
}

std::string_view KittyDelete() {
  return "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
}

std::string KittyPresenter::Show(const GraphicsScreen& graphics, CellArea area, bool again) {
  int columns = 0, rows = 0;
  if (cell_.width > 0 && cell_.height > 0) {
    const PictureSize size = FitPicture(area, cell_.width, cell_.height);
    // A picture smaller than a cell would divide to 0, which KittyPicture takes as "no cell size
    // given", hence at least 1.
    columns = std::max(1, size.width / cell_.width);
    rows = std::max(1, size.height / cell_.height);
  }
  const std::span<const std::uint8_t> pixels = graphics.Pixels();
  if (!again && columns == shown_columns_ && rows == shown_rows_ &&
      std::equal(pixels.begin(), pixels.end(), shown_.begin(), shown_.end()))
    return {};
  std::string bytes = "\x1b[H" + KittyPicture(graphics, columns, rows);
  // Stored only after KittyPicture has returned: if it throws, the old state stays and the next
  // Show tries again.
  shown_.assign(pixels.begin(), pixels.end());
  shown_columns_ = columns;
  shown_rows_ = rows;
  return bytes;
}

std::string KittyPresenter::Hide() {
  shown_.clear();
  // Show computes 0 or more, so -1 matches no size.
  shown_columns_ = shown_rows_ = -1;
  return std::string(KittyDelete());
}

}  // namespace gmecm::platform
