#include "pictures/kitty_presenter.hpp"

#include <stdexcept>

#include "pictures/picture_scale.hpp"
#include "pictures/png_image.hpp"

namespace gmecm::pictures {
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

std::string KittyPicture(std::span<const std::uint8_t> pixels, PictureSize size, int image, int z) {
  const PngBytes png = EncodePng(pixels, size.width, size.height);
  if (!png.error.empty()) throw std::runtime_error("cannot make the picture: " + png.error);
  const std::string payload = Base64(png.bytes);
  // Placement 1 of the image: sending it again replaces it. No answers (q=2), and the
  // cursor stays where it is (C=1), so that nothing scrolls. Shown at its own size in
  // pixels, z over those before it.
  const std::string first =
      "a=T,f=100,t=d,i=" + std::to_string(image) + ",p=1,q=2,C=1,z=" + std::to_string(z);
  std::string bytes;
  bytes.reserve(payload.size() + payload.size() / kChunk * 16 + 64);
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

std::string KittyDelete(int image) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(image) + ",q=2\x1b\\";
}

PictureSize KittyPictureSize(CellArea area, CellSize cell) {
  return FitPicture(area, cell.width, cell.height);
}

std::string KittyPresenter::Show(const video::GraphicsScreen& graphics, CellArea area, bool again) {
  const PictureSize size = KittyPictureSize(area, cell_);
  const PictureChanges::Update update = changes_.Next(ScalePixels(graphics, size), size, again);
  std::string bytes;
  if (update.whole) {
    bytes = "\x1b[H" + KittyPicture(changes_.Shown(), size, kPictureImage, 0);
    bytes += DeleteBlocks();
    return bytes;
  }
  // Each changed block as an image of its own at its cell, over the picture and the blocks
  // before it; all of them go when the whole picture is sent again.
  for (const PictureBlock& block : update.blocks) {
    bytes += CursorToBlock(block);
    bytes += KittyPicture(BlockPixels(changes_.Shown(), size, block), {block.width, block.height},
                          next_block_, next_block_ - kPictureImage);
    ++next_block_;
  }
  return bytes;
}

std::string KittyPresenter::DeleteBlocks() {
  std::string bytes;
  for (int image = kPictureImage + 1; image < next_block_; ++image) bytes += KittyDelete(image);
  next_block_ = kPictureImage + 1;
  return bytes;
}

std::string KittyPresenter::Hide() {
  changes_.Forget();
  return KittyDelete(kPictureImage) + DeleteBlocks();
}

}  // namespace gmecm::pictures
