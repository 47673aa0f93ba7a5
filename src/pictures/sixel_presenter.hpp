#pragma once
// The graphics screen as a sixel picture (libsixel) at the terminal's top left, scaled to
// the terminal's size (above its last row) when it told its cell size, else 640 x 480
// pixels. Once it is there, a change is sent as the blocks of cells that changed. libsixel
// is the module gmecm-sixel.so (os/module), loaded at the first picture.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture_changes.hpp"
#include "pictures/picture_presenter.hpp"
#include "pictures/picture_scale.hpp"

namespace gmecm::pictures {

// The sixel bytes (DCS ... ST) of the picture at `size`. Throws std::runtime_error when
// libsixel fails or its module cannot be loaded.
std::string EncodeSixel(const video::GraphicsScreen& graphics, PictureSize size);
// The same for colour numbers already at `size`, row by row.
std::string EncodeSixel(std::span<const std::uint8_t> pixels, PictureSize size);

// The module's one entry point: EncodeSixel of colour numbers, or "" and why in `error`
// (no exception crosses between a module and the program: os/module).
using EncodeSixelFunction = std::string (*)(std::span<const std::uint8_t> pixels, PictureSize size,
                                            std::string& error);
inline constexpr const char* kSixelModule = "gmecm-sixel.so";
inline constexpr const char* kEncodeSixelName = "GmecmEncodeSixel";
// Loads the module (once; again finds it loaded) and gives its entry point; throws
// std::runtime_error when it cannot be loaded.
EncodeSixelFunction LoadSixelEncoder();

class SixelPresenter final : public PicturePresenter {
 public:
  // Changes are sent as blocks when `cell` is the terminal's exact cell size.
  explicit SixelPresenter(CellSize cell) : cell_(cell), changes_(cell.exact ? cell : CellSize{}) {}
  bool InTerminal() const override { return true; }
  std::string Show(const video::GraphicsScreen& graphics, CellArea area, bool again) override;
  std::string Hide() override;

 private:
  CellSize cell_;
  PictureChanges changes_;
  std::string Encode(std::span<const std::uint8_t> pixels, PictureSize size);

  EncodeSixelFunction encode_ = nullptr;
};

}  // namespace gmecm::pictures
