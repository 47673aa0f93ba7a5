#pragma once
// Presenters that show the graphics screen as a picture: in the terminal itself (sixel,
// the kitty graphics protocol) or in a window of its own. The terminal (terminal/terminal)
// keeps the one it was given at start and hands it the graphics screen while that is up;
// without one, or beside a window, it shows the braille text of pictures/text_graphics.

#include <deque>
#include <memory>
#include <string>

#include "keys/key_decoder.hpp"
#include "pictures/graphics_query.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::pictures {

// The terminal's size in character cells.
struct CellArea {
  int rows = 25;
  int columns = 80;
};

class PicturePresenter {
 public:
  virtual ~PicturePresenter() = default;

  // True when the picture goes into the terminal, which then shows nothing else while the
  // graphics screen is up; false for a window, beside which the terminal shows the text.
  virtual bool InTerminal() const = 0;

  // Shows the picture when it differs from the one shown last, or always when `again`
  // (the terminal was cleared or resized). Returns the bytes for the terminal.
  virtual std::string Show(const video::GraphicsScreen& graphics, CellArea area, bool again) = 0;

  // The graphics screen went down: takes the picture away. Returns the bytes for the
  // terminal.
  virtual std::string Hide() = 0;

  // Input of the presenter's own (a window's keys). A descriptor that becomes readable
  // when there may be some (-1: none), the longest the terminal may sleep without looking
  // (-1: no limit), and the keys, put at the end of `events` in the form the key decoder
  // gives them.
  virtual int WakeFd() const { return -1; }
  virtual int MaxSleepMs() const { return -1; }
  virtual void TakeInput(std::deque<keys::InputEvent>& /*events*/) {}
};

// The picture's size in pixels on a terminal whose cells are `cell_width` x `cell_height`
// pixels: the 640 x 480 picture made as large as fits the terminal's `area` with its shape
// kept (at least 1 x 1). Without a known cell size, 640 x 480.
struct PictureSize {
  int width = video::kGraphicsWidth;
  int height = video::kGraphicsHeight;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
PictureSize FitPicture(CellArea area, int cell_width, int cell_height);

// One cell's size in pixels from what the terminal said (its cell size, else its text
// area over `area`); 0 x 0 when it said neither. Not `exact` when it came from a text area
// that leaves more than a cell beside the cells: they may be a fraction of a pixel larger,
// and a picture placed at a cell would then be a little off.
struct CellSize {
  int width = 0;
  int height = 0;
  bool exact = true;
};
CellSize CellSizeOf(const TerminalGraphics& terminal, CellArea area);

// The presenter for a mode chosen at start; null for text. A window that cannot be opened
// throws std::runtime_error with the reason.
std::unique_ptr<PicturePresenter> MakePicturePresenter(GraphicsMode mode,
                                                       const TerminalGraphics& terminal,
                                                       CellArea area);

}  // namespace gmecm::pictures
