#include "pictures/picture_presenter.hpp"

#include <algorithm>

#include <stdexcept>

#include "pictures/kitty_presenter.hpp"
#include "pictures/window_loader.hpp"
#if GMECM_HAS_SIXEL
#include "pictures/sixel_presenter.hpp"
#endif

namespace gmecm::pictures {

PictureSize FitPicture(CellArea area, int cell_width, int cell_height) {
  if (cell_width <= 0 || cell_height <= 0) return {};
  const int width = std::max(1, area.columns * cell_width);
  const int height = std::max(1, area.rows * cell_height);
  // The larger of the two sizes the shape allows within the area.
  if (width * video::kGraphicsHeight <= height * video::kGraphicsWidth)
    return {width, std::max(1, width * video::kGraphicsHeight / video::kGraphicsWidth)};
  return {std::max(1, height * video::kGraphicsWidth / video::kGraphicsHeight), height};
}

CellSize CellSizeOf(const TerminalGraphics& terminal, CellArea area) {
  if (terminal.cell_width > 0 && terminal.cell_height > 0)
    return {terminal.cell_width, terminal.cell_height};
  if (terminal.area_width > 0 && terminal.area_height > 0 && area.columns > 0 && area.rows > 0) {
    const int width = terminal.area_width / area.columns;
    const int height = terminal.area_height / area.rows;
    // What is left over beside whole cells is the terminal's padding (xterm counts its
    // border of 2 pixels on each side) as long as it is less than a cell; more means cells
    // of a fraction of a pixel, which a picture placed at a cell would miss.
    const bool exact = width > 0 && height > 0 &&
                       terminal.area_width - width * area.columns < width &&
                       terminal.area_height - height * area.rows < height;
    return {width, height, exact};
  }
  return {};
}

std::unique_ptr<PicturePresenter> MakePicturePresenter(GraphicsMode mode,
                                                       const TerminalGraphics& terminal,
                                                       CellArea area) {
  switch (mode) {
    case GraphicsMode::kSixel:
#if GMECM_HAS_SIXEL
      return std::make_unique<SixelPresenter>(CellSizeOf(terminal, area));
#else
      throw std::runtime_error("this gmecm was built without sixel pictures (libsixel)");
#endif
    case GraphicsMode::kKitty:
      return std::make_unique<KittyPresenter>(CellSizeOf(terminal, area));
    case GraphicsMode::kWindow:
      return LoadWindowPresenter();
    case GraphicsMode::kAuto:
    case GraphicsMode::kText:
      break;
  }
  return nullptr;
}

}  // namespace gmecm::pictures
