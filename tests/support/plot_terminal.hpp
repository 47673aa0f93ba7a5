#pragma once
// For the tests that run the real binary's plotter on real terminals: the folder it runs
// in, the picture's place on a screenshot, and a terminal on the test's X server read back
// as text from its log of what the program wrote, with keys typed through the X server.

#include <filesystem>
#include <string>

#include "pictures/picture_presenter.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "support/vterm_screen.hpp"

namespace gmecm::test {

inline constexpr int kPlotFields = 3;

// Settings for the 730 on the virtual ECM's port and a layout of three fields: DEFAULT.PLT,
// which the empty answer to the layout question loads. On the emulator's drive the three
// curves part: the run time rises all along, the speed climbs once the throttle (a step
// from 0 to 100 %) is opened.
void PreparePlotDirectory(const TempDir& dir);

// The picture on the screen: its top left and its size, pixels of the graphics screen
// taken to it as the presenter scales them (nearest pixel).
struct ShownPicture {
  int left = 0, top = 0;
  pictures::PictureSize size;
  // The first screen column and row that show the graphics screen's pixel column x, row y.
  int X(int x) const {
    return left + (x * size.width + video::kGraphicsWidth - 1) / video::kGraphicsWidth;
  }
  int Y(int y) const {
    return top + (y * size.height + video::kGraphicsHeight - 1) / video::kGraphicsHeight;
  }
};

// How many screen pixels of the graphics screen's rectangle [x0, x1) x [y0, y1) have the
// colour.
int CountColour(const RgbPicture& screen, const ShownPicture& shown, int x0, int y0, int x1, int y1,
                video::Rgb colour);

// The share of the picture's area that is the same on both screenshots.
double SameShare(const RgbPicture& a, const RgbPicture& b, const ShownPicture& shown);

// A terminal on the X server `display` that logs what the program writes to it into
// `log`: its screen read back through libvterm, keys typed through the X server.
class LoggedTerminal {
 public:
  LoggedTerminal(std::string display, std::filesystem::path log, int rows, int columns)
      : display_(std::move(display)), log_(std::move(log)), vt_(rows, columns) {}

  bool WaitFor(const std::string& text, int timeout_ms = 10'000);
  // xdotool's words for the keys ("key Return", "type P"), typed into the window under the
  // pointer, which is put on the terminal's (at the screen's top left).
  void Keys(const std::string& keys) const;
  bool Press(const std::string& keys, const std::string& then, int timeout_ms = 10'000);
  const VtermScreen& Vt() const { return vt_; }
  std::string Log() const { return ReadText(log_); }
  // What the program wrote once it has written nothing for half a second.
  std::string QuietLog() const;

 private:
  std::string display_;
  std::filesystem::path log_;
  VtermScreen vt_;
};

}  // namespace gmecm::test
