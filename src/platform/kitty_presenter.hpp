#pragma once
// The graphics screen through the kitty graphics protocol: the picture sent as a PNG file
// in base64 chunks as image 1 at the terminal's top left, scaled by the terminal to the
// cells that fit it; sent again, replacing it, when it changed, and deleted when the
// graphics screen goes down.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/picture_presenter.hpp"

namespace gmecm::platform {

// Standard base64 with padding.
std::string Base64(std::span<const std::uint8_t> bytes);

// The escape sequences that transmit and place the picture, taking `columns` x `rows`
// cells (0 x 0: the picture's own size in pixels). Throws std::runtime_error when the
// picture cannot be made.
std::string KittyPicture(const GraphicsScreen& graphics, int columns, int rows);
// The sequence that deletes the picture.
std::string_view KittyDelete();

class KittyPresenter final : public PicturePresenter {
 public:
  explicit KittyPresenter(CellSize cell) : cell_(cell) {}
  bool InTerminal() const override { return true; }
  std::string Show(const GraphicsScreen& graphics, CellArea area, bool again) override;
  std::string Hide() override;

 private:
  CellSize cell_;
  std::vector<std::uint8_t> shown_;  // the pixels last sent
  int shown_columns_ = -1, shown_rows_ = -1;
};

}  // namespace gmecm::platform
