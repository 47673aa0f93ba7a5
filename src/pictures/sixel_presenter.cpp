#include "pictures/sixel_presenter.hpp"

#include <stdexcept>

#include "os/module.hpp"

namespace gmecm::pictures {

EncodeSixelFunction LoadSixelEncoder() {
  return reinterpret_cast<EncodeSixelFunction>(os::ModuleEntry(kSixelModule, kEncodeSixelName));
}

std::string EncodeSixel(const video::GraphicsScreen& graphics, PictureSize size) {
  return EncodeSixel(ScalePixels(graphics, size), size);
}

namespace {

std::string EncodeWith(EncodeSixelFunction encode, std::span<const std::uint8_t> pixels,
                       PictureSize size) {
  std::string error;
  std::string bytes = encode(pixels, size, error);
  if (!error.empty()) throw std::runtime_error(error);
  return bytes;
}

}  // namespace

std::string EncodeSixel(std::span<const std::uint8_t> pixels, PictureSize size) {
  return EncodeWith(LoadSixelEncoder(), pixels, size);
}

std::string SixelPresenter::Encode(std::span<const std::uint8_t> pixels, PictureSize size) {
  // libsixel's module is loaded at the first picture, not when the presenter is chosen.
  if (encode_ == nullptr) encode_ = LoadSixelEncoder();
  return EncodeWith(encode_, pixels, size);
}

std::string SixelPresenter::Show(const video::GraphicsScreen& graphics, CellArea area, bool again) {
  const PictureSize size = SixelPictureSize(area, cell_);
  const PictureChanges::Update update = changes_.Next(ScalePixels(graphics, size), size, again);
  if (update.whole) return "\x1b[H" + Encode(changes_.Shown(), size);  // at the top left
  // Each changed block as a picture of its own at its cell; the terminal draws it over
  // the one it has. The cursor it moves to the row under a block stays within the picture.
  std::string bytes;
  for (const PictureBlock& block : update.blocks) {
    bytes += CursorToBlock(block);
    bytes += Encode(BlockPixels(changes_.Shown(), size, block), {block.width, block.height});
  }
  return bytes;
}

std::string SixelPresenter::Hide() {
  // The terminal clears the screen under the picture when it draws the text again.
  changes_.Forget();
  return {};
}

}  // namespace gmecm::pictures
