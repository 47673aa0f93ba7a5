#pragma once
// The graphics screen through the kitty graphics protocol: the picture, scaled to the
// terminal's size when it told its cell size, sent as a PNG file in base64 chunks as image
// 1 at the terminal's top left. A change goes as the blocks of cells that changed, each an
// image placed over it; a large change, or one after many blocks, sends the picture again
// and deletes the blocks. Everything is deleted when the graphics screen goes down.

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture_changes.hpp"
#include "pictures/picture_presenter.hpp"

namespace gmecm::pictures {

// Standard base64 with padding.
std::string Base64(std::span<const std::uint8_t> bytes);

// The escape sequences that transmit `image` (colour numbers at `size`, row by row, as a
// PNG file) and place it at the cursor at its own size in pixels, at height `z` over the
// text. Throws std::runtime_error when the picture cannot be made.
std::string KittyPicture(std::span<const std::uint8_t> pixels, PictureSize size, int image, int z);
// The sequence that deletes an image and its data.
std::string KittyDelete(int image);

// The picture's size on a terminal of `area` with cells of `cell`: as large as fits, else
// 640 x 480 pixels.
PictureSize KittyPictureSize(CellArea area, CellSize cell);

class KittyPresenter final : public PicturePresenter {
 public:
  // The picture is image 1; changes are sent as blocks, images 2 on, when `cell` is the
  // terminal's exact cell size.
  static constexpr int kPictureImage = 1;

  explicit KittyPresenter(CellSize cell) : cell_(cell), changes_(cell.exact ? cell : CellSize{}) {}
  bool InTerminal() const override { return true; }
  std::string Show(const video::GraphicsScreen& graphics, CellArea area, bool again) override;
  std::string Hide() override;

 private:
  std::string DeleteBlocks();

  CellSize cell_;
  PictureChanges changes_;
  int next_block_ = kPictureImage + 1;
};

}  // namespace gmecm::pictures
